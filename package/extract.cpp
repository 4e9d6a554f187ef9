#include "package/extract.h"

#include <algorithm>

#include "package/file_names.h"
#include "platform/error.h"
#include "platform/text.h"

namespace zd {

std::vector<PackageEntry> PackageDirectory;
std::vector<EntryState> EntryStates;

namespace {

std::string PadName(std::string_view name) {
    std::string out(name.substr(0, kNameSize));
    out.resize(kNameSize, ' ');
    return out;
}

bool Matches(const std::string& entryName, std::string_view memberName) {
    return LowerAscii(TrimBlanks(entryName)).find(LowerAscii(memberName)) != std::string::npos;
}

[[noreturn]] void Damaged(const std::string& archivePath, const std::string& what) {
    throw Error("The package archive '" + archivePath + "' is damaged: " + what);
}

// Everything that can fail before the destination changes: record fields,
// the data area's length, the names the extraction will use as paths, the
// keystream range and targets in the way. Runs the selection on a copy of
// the names, so the real pass makes the same choices.
void CheckBeforeWriting(Ports& ports, const std::string& archivePath, std::int64_t dataAreaLength,
                        std::span<const FileSetRow> rows, const std::string& destination) {
    // Nothing is written through a link: not into a destination folder that
    // is one.
    if (ports.fs.IsLink(destination)) {
        throw Error("Cannot write into '" + destination + "': it is a link to another place");
    }
    std::int64_t announced = 0;
    for (std::size_t i = 0; i < PackageDirectory.size(); ++i) {
        const auto& e = PackageDirectory[i];
        const std::string where = "entry " + std::to_string(i) + " \"" + TrimBlanks(e.Name) + "\"";
        if (e.ChunkSize <= 0) Damaged(archivePath, where + " has chunk size " + std::to_string(e.ChunkSize));
        if (e.Size < 0) Damaged(archivePath, where + " has size " + std::to_string(e.Size));
        announced += ChunkCountOf(e.Size, e.ChunkSize) * e.ChunkSize;
    }
    if (announced > dataAreaLength) {
        Damaged(archivePath, "its data area ends after " + std::to_string(dataAreaLength) + " bytes, before the " +
                                 std::to_string(announced) + " bytes of chunks its directory announces");
    }
    for (const auto& row : rows) {
        for (const auto name : {row.tempName, row.finalName}) {
            if (TrimBlanks(name).empty()) continue;
            if (auto why = WhyNotPlainFileName(TrimBlanks(name))) {
                throw Error("The file set names \"" + std::string(name) + "\", which is not a plain file name: " + *why);
            }
        }
    }
    for (std::size_t i = 0; i < PackageDirectory.size(); ++i) {
        const auto& e = PackageDirectory[i];
        std::string name = e.Name;
        bool selected = false;
        for (const auto& row : rows) {
            if (!Matches(name, row.memberName)) continue;
            selected = true;
            if (!row.tempName.empty()) name = PadName(row.tempName);
            // The old file of each name the pass will test is deleted, so
            // every one of them must be plain.
            const std::string trimmed = TrimBlanks(name);
            if (auto why = WhyNotPlainFileName(trimmed)) {
                Damaged(archivePath, "entry " + std::to_string(i) + " is stored as \"" + TrimBlanks(e.Name) +
                                         "\", which is not a plain file name: " + *why);
            }
        }
        if (!selected) continue;
        const std::string target = destination + "\\" + TrimBlanks(name);
        const std::int64_t count = ChunkCountOf(e.Size, e.ChunkSize);
        if (count > 0 && !KeystreamFits(ReduceKey(e.ChunkSize), e.ChunkSize, count)) {
            Damaged(archivePath, "entry " + std::to_string(i) + " \"" + TrimBlanks(e.Name) +
                                     "\": its keystream product leaves the signed 32-bit range");
        }
        if (count > 0 && ports.fs.FolderExists(target) && !ports.fs.IsLink(target)) {
            throw Error("Cannot write '" + target + "': a folder of that name is in the way");
        }
    }
}

}  // namespace

void ReadPackageDirectory(Ports& ports, const std::string& archivePath,
                          const std::span<const FileSetRow>* rows, const std::string& destination) {
    std::int64_t dataAreaLength = 0;
    {
        auto in = ports.fs.OpenRead(archivePath);
        const std::int64_t length = in->Length();
        if (length <= 0) throw Error("The package archive '" + archivePath + "' is empty");
        std::uint8_t countByte = 0;
        if (in->ReadAt(length - 1, &countByte, 1) != 1) throw Error("Cannot read '" + archivePath + "'");
        const int n = static_cast<int>(countByte) - scramble::kCountAddend;
        if (n <= 0) Damaged(archivePath, "its count byte announces no entries");
        dataAreaLength = length - 1 - static_cast<std::int64_t>(kRecordSize) * n;
        if (dataAreaLength < 0) {
            Damaged(archivePath, "it is too short for the " + std::to_string(n) + " entries its count byte announces");
        }
        PackageDirectory.assign(static_cast<std::size_t>(n), PackageEntry{});
        EntryStates.assign(static_cast<std::size_t>(n), EntryState{});
        for (int i = 0; i < n; ++i) {
            const int k = n - 1 - i;
            std::array<std::uint8_t, kRecordSize> record{};
            const std::int64_t at = length - 1 - static_cast<std::int64_t>(kRecordSize) * (i + 1);
            if (in->ReadAt(at, record.data(), record.size()) != record.size()) {
                throw Error("Cannot read '" + archivePath + "'");
            }
            ports.ui.Yield();
            UnscrambleBlock(record, DirectoryKey(), DirectorySequence(k));
            const EntryRecord r = DecodeRecord(record);
            PackageDirectory[static_cast<std::size_t>(k)] = PackageEntry{r.name, r.size, r.chunkSize};
        }
    }
    if (!rows) throw Error("Subscript out of range: the set code names no file set");

    CheckBeforeWriting(ports, archivePath, dataAreaLength, *rows, destination);

    for (std::size_t i = 0; i < PackageDirectory.size(); ++i) {
        auto& entry = PackageDirectory[i];
        auto& state = EntryStates[i];
        ports.ui.Yield();
        state.ChunkCount = static_cast<std::int32_t>(ChunkCountOf(entry.Size, entry.ChunkSize));
        for (const auto& row : *rows) {
            ports.ui.Yield();
            if (!Matches(entry.Name, row.memberName)) continue;
            state.Selected = true;
            if (!row.tempName.empty()) entry.Name = PadName(row.tempName);
            const std::string old = destination + "\\" + TrimBlanks(entry.Name);
            // A link there goes as a link; a pipe or device is refused.
            ports.fs.RemoveLinkAt(old);
            if (ports.fs.FileExists(old)) {
                ports.fs.SetNormalAttributes(old);
                ports.fs.DeleteFile(old, false);
            }
        }
    }
}

void AppendChunk(Ports& ports, const std::string& target, std::span<std::uint8_t> chunk, std::uint8_t key,
                 std::int32_t chunkNumber, bool last, std::int16_t lastLength) {
    UnscrambleBlock(chunk, key, chunkNumber, &ports.ui);
    ports.ui.Yield();
    auto out = ports.fs.OpenAppend(target);
    if (!out) return;  // the folder does not exist: nothing to write into
    ports.ui.Yield();
    std::size_t length = chunk.size();
    if (last) length = std::min<std::size_t>(length, static_cast<std::size_t>(std::max<std::int16_t>(lastLength, 0)));
    if (!out->Write(chunk.data(), length)) {
        ports.clock.Sleep(500);
        ports.ui.Yield();
        if (!out->Write(chunk.data(), length)) {
            out->Close();
            throw Error("Cannot write '" + target + "': the write failed twice");
        }
    }
    out->Close();
}

void ExtractFileSet(Ports& ports, std::int16_t setCode, const std::string& destination) {
    const std::string archivePath = ports.system.SetupSourceFolder() + "\\files\\diDA.GZ";
    const auto rows = FileSetRows(setCode);
    ReadPackageDirectory(ports, archivePath, rows, destination);

    std::int32_t rounds = 0;
    std::size_t largest = 0;
    for (std::size_t j = 0; j < EntryStates.size(); ++j) {
        rounds = std::max(rounds, EntryStates[j].ChunkCount);
        if (EntryStates[j].ChunkCount > 0) largest = std::max<std::size_t>(largest, PackageDirectory[j].ChunkSize);
    }

    {
        auto in = ports.fs.OpenRead(archivePath);
        // One chunk in memory at a time: each read fills the buffer's front.
        std::vector<std::uint8_t> buffer(largest);
        std::int64_t passOver = 0;  // bytes of unselected chunks not yet passed over
        for (std::int32_t r = 1; r <= rounds; ++r) {
            ports.ui.Yield();
            for (std::size_t j = 0; j < PackageDirectory.size(); ++j) {
                ports.ui.Yield();
                const EntryState& state = EntryStates[j];
                if (r > state.ChunkCount) continue;
                const PackageEntry& entry = PackageDirectory[j];
                const auto chunkSize = static_cast<std::size_t>(entry.ChunkSize);
                const std::span<std::uint8_t> chunk(buffer.data(), chunkSize);
                ports.ui.Yield();
                if (!state.Selected) {
                    // Nothing of an unselected chunk is used: it is passed
                    // over, together with the unselected chunks that follow
                    // it, before the next read. The directory pass made sure
                    // the data area holds them.
                    passOver += static_cast<std::int64_t>(chunkSize);
                } else {
                    if (passOver > 0) in->Skip(passOver);
                    passOver = 0;
                    if (in->Read(chunk.data(), chunkSize) != chunkSize) {
                        Damaged(archivePath, "its data area ends before the chunks its directory announces");
                    }
                }
                ports.ui.Yield();
                if (!state.Selected) continue;
                ports.ui.Yield();
                const std::string target = destination + "\\" + TrimBlanks(entry.Name);
                const std::uint8_t key = ReduceKey(entry.ChunkSize);
                if (r < state.ChunkCount) {
                    AppendChunk(ports, target, chunk, key, r, false);
                } else {
                    const auto lastLength =
                        static_cast<std::int16_t>(entry.Size - static_cast<std::int64_t>(state.ChunkCount - 1) * entry.ChunkSize);
                    AppendChunk(ports, target, chunk, key, r, true, lastLength);
                }
            }
        }
    }

    for (const auto& row : *rows) {
        const std::string finalName = TrimBlanks(row.finalName);
        if (finalName.empty()) continue;
        const std::string finalPath = destination + "\\" + finalName;
        if (ports.fs.FileExists(finalPath)) ports.fs.DeleteFile(finalPath, false);
        ports.fs.MoveFile(destination + "\\" + TrimBlanks(row.tempName), finalPath);
    }
}

}  // namespace zd
