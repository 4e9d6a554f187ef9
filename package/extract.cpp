#include "package/extract.h"

#include <algorithm>
#include <limits>
#include <map>

#include "package/file_names.h"
#include "platform/error.h"
#include "platform/text.h"

namespace zd {
namespace {

// A set code without a table is an index out of the range of the tables.
constexpr const char* kNoSuchFileSet = "Subscript out of range: the set code names no file set";

[[noreturn]] void Damaged(const std::string& archivePath, const std::string& what) {
    throw Error("The package archive '" + archivePath + "' is damaged: " + what);
}

std::string EntryWhere(std::size_t index, const std::string& storedName) {
    return "entry " + std::to_string(index) + " " + ShownName(storedName);
}

// Everything that can fail before the destination changes: record fields,
// the data area's length, the names the passes will use as paths, the
// keystream range and folders in the way of targets; with `oneNameEach`,
// also two entries written to one file name.
void CheckBeforeWriting(FileSystem& fs, const std::string& archivePath, const ArchiveDirectory& stored,
                        const PackageSelection& selection, std::span<const FileSetRow> rows,
                        const std::string& destination, bool oneNameEach) {
    // Nothing is written through a link: not into a destination folder that
    // is one.
    if (fs.IsLink(destination)) {
        throw Error("Cannot write into '" + destination + "': it is a link to another place");
    }
    for (std::size_t i = 0; i < stored.entries.size(); ++i) {
        const auto& e = stored.entries[i];
        if (e.ChunkSize <= 0) Damaged(archivePath, EntryWhere(i, e.Name) + " has chunk size " + std::to_string(e.ChunkSize));
        if (e.Size < 0) Damaged(archivePath, EntryWhere(i, e.Name) + " has size " + std::to_string(e.Size));
    }
    if (stored.announcedData > stored.dataAreaLength) {
        Damaged(archivePath, "its data area ends after " + std::to_string(stored.dataAreaLength) + " bytes, before the " +
                                 std::to_string(stored.announcedData) + " bytes of chunks its directory announces");
    }
    for (const auto& row : rows) {
        for (const auto name : {row.tempName, row.finalName}) {
            if (TrimBlanks(name).empty()) continue;
            if (auto why = WhyNotPlainFileName(TrimBlanks(name))) {
                throw Error("The file set names " + ShownName(name) + ", which is not a plain file name: " + *why);
            }
        }
    }
    std::map<std::string, std::size_t> targets;  // file-name key -> entry
    for (std::size_t i = 0; i < selection.directory.size(); ++i) {
        // The old file of each name the pass tested is deleted, so every one
        // of them must be plain.
        for (const auto& name : selection.oldFiles[i]) {
            if (auto why = WhyNotPlainFileName(name)) {
                Damaged(archivePath, EntryWhere(i, stored.entries[i].Name) + " is not a plain file name: " + *why);
            }
        }
        if (!selection.states[i].Selected) continue;
        const auto& e = selection.directory[i];
        const std::string target = destination + "\\" + e.Name;
        const std::int64_t count = selection.states[i].ChunkCount;
        if (count > 0 && !KeystreamFits(ReduceKey(e.ChunkSize), e.ChunkSize, count)) {
            Damaged(archivePath, EntryWhere(i, stored.entries[i].Name) + ": its keystream product leaves the signed 32-bit range");
        }
        // Every member but one of size 0 in a file set gets a file.
        if ((count > 0 || oneNameEach) && fs.FolderExists(target) && !fs.IsLink(target)) {
            throw Error("Cannot write " + ShownName(e.Name) + " into '" + destination +
                        "': a folder of that name is in the way");
        }
        if (oneNameEach) {
            const auto [at, added] = targets.emplace(FileNameKey(e.Name), i);
            if (!added) {
                throw Error("The package archive '" + archivePath + "' stores " + EntryWhere(at->second, stored.entries[at->second].Name) +
                            " and " + EntryWhere(i, stored.entries[i].Name) + ", which are one file name");
            }
        }
    }
}

// The directory pass's deletion: the old file of every name a row matched,
// so that each member is written into an empty file.
void DeleteOldFiles(const ExtractionPorts& ports, const PackageSelection& selection, const std::string& destination) {
    for (std::size_t i = 0; i < selection.oldFiles.size(); ++i) {
        for (const auto& name : selection.oldFiles[i]) {
            const std::string old = destination + "\\" + name;
            // A link there goes as a link; a pipe or device is refused.
            ports.fs.RemoveLinkAt(old);
            if (ports.fs.FileExists(old)) {
                ports.fs.SetNormalAttributes(old);
                ports.fs.DeleteFile(old, false);
            }
        }
    }
}

// The chunk loop: the data area from its start, round by round; the chunks
// of selected entries are unscrambled and appended to their files, the
// others passed over.
void WriteChunks(const ExtractionPorts& ports, const std::string& archivePath, const PackageSelection& selection,
                 const std::string& destination) {
    const auto& directory = selection.directory;
    const auto& states = selection.states;
    std::int32_t rounds = 0;
    std::size_t largest = 0;
    std::vector<std::string> targets(directory.size());
    for (std::size_t j = 0; j < states.size(); ++j) {
        rounds = std::max(rounds, states[j].ChunkCount);
        if (states[j].ChunkCount > 0) largest = std::max<std::size_t>(largest, static_cast<std::size_t>(directory[j].ChunkSize));
        if (states[j].Selected) targets[j] = destination + "\\" + directory[j].Name;
    }
    if (rounds == 0) return;

    auto in = ports.fs.OpenRead(archivePath);
    // One chunk in memory at a time: each read fills the buffer's front.
    std::vector<std::uint8_t> buffer(largest);
    Unscrambler unscrambler;
    std::int64_t passOver = 0;  // bytes of unselected chunks not yet passed over
    for (std::int32_t r = 1; r <= rounds; ++r) {
        ports.ui.LetWindowsUpdate();
        for (std::size_t j = 0; j < directory.size(); ++j) {
            ports.ui.LetWindowsUpdate();
            const EntryState& state = states[j];
            if (r > state.ChunkCount) continue;
            const PackageEntry& entry = directory[j];
            const auto chunkSize = static_cast<std::size_t>(entry.ChunkSize);
            const std::span<std::uint8_t> chunk(buffer.data(), chunkSize);
            ports.ui.LetWindowsUpdate();
            if (!state.Selected) {
                // Nothing of an unselected chunk is used: it is passed over,
                // together with the unselected chunks that follow it, before
                // the next read. The directory pass made sure the data area
                // holds them.
                passOver += static_cast<std::int64_t>(chunkSize);
            } else {
                if (passOver > 0) in->Skip(passOver);
                passOver = 0;
                if (in->Read(chunk.data(), chunkSize) != chunkSize) {
                    Damaged(archivePath, "its data area ends before the chunks its directory announces");
                }
            }
            ports.ui.LetWindowsUpdate();
            if (!state.Selected) continue;
            ports.ui.LetWindowsUpdate();
            const std::uint8_t key = ReduceKey(entry.ChunkSize);
            if (r < state.ChunkCount) {
                AppendChunk(ports, targets[j], chunk, key, r, false, 0, &unscrambler);
            } else {
                const auto lastLength = static_cast<std::int16_t>(
                    entry.Size - static_cast<std::int64_t>(state.ChunkCount - 1) * entry.ChunkSize);
                AppendChunk(ports, targets[j], chunk, key, r, true, lastLength, &unscrambler);
            }
        }
    }
}

// The rename pass: each row with a final name replaces the file of that name
// by the file written under its temporary name.
void RenamePass(FileSystem& fs, std::span<const FileSetRow> rows, const std::string& destination) {
    for (const auto& row : rows) {
        const std::string finalName = TrimBlanks(row.finalName);
        if (finalName.empty()) continue;
        const std::string finalPath = destination + "\\" + finalName;
        if (fs.FileExists(finalPath)) fs.DeleteFile(finalPath, false);
        fs.MoveFile(destination + "\\" + TrimBlanks(row.tempName), finalPath);
    }
}

std::int32_t ChunkCountOfEntry(const PackageEntry& e) {
    const std::int64_t count = ChunkCountOf(e.Size, e.ChunkSize);
    return static_cast<std::int32_t>(std::min<std::int64_t>(count, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

ArchiveDirectory ReadArchiveDirectory(FileSystem& fs, const std::string& archivePath, UserInterface* yieldTo) {
    ArchiveDirectory dir;
    auto in = fs.OpenRead(archivePath);
    dir.fileLength = in->Length();
    if (dir.fileLength <= 0) throw Error("The package archive '" + archivePath + "' is empty");
    std::uint8_t countByte = 0;
    if (in->ReadAt(dir.fileLength - 1, &countByte, 1) != 1) throw Error("Cannot read '" + archivePath + "'");
    const int n = static_cast<int>(countByte) - scramble::kCountAddend;
    if (n <= 0) Damaged(archivePath, "its count byte announces no entries");
    dir.dataAreaLength = dir.fileLength - 1 - static_cast<std::int64_t>(kRecordSize) * n;
    if (dir.dataAreaLength < 0) {
        Damaged(archivePath, "it is too short for the " + std::to_string(n) + " entries its count byte announces");
    }
    dir.entries.assign(static_cast<std::size_t>(n), PackageEntry{});
    for (int i = 0; i < n; ++i) {
        const int k = n - 1 - i;
        std::array<std::uint8_t, kRecordSize> record{};
        const std::int64_t at = dir.fileLength - 1 - static_cast<std::int64_t>(kRecordSize) * (i + 1);
        if (in->ReadAt(at, record.data(), record.size()) != record.size()) throw Error("Cannot read '" + archivePath + "'");
        if (yieldTo) yieldTo->LetWindowsUpdate();
        UnscrambleBlock(record, DirectoryKey(), DirectorySequence(k));
        const EntryRecord r = DecodeRecord(record);
        dir.entries[static_cast<std::size_t>(k)] = PackageEntry{TrimBlanks(r.name), r.size, r.chunkSize};
    }
    for (const auto& e : dir.entries) {
        if (e.Size > 0 && e.ChunkSize > 0) dir.announcedData += ChunkCountOf(e.Size, e.ChunkSize) * e.ChunkSize;
    }
    return dir;
}

PackageSelection SelectEntries(std::vector<PackageEntry> directory, std::span<const FileSetRow> rows,
                               UserInterface* yieldTo) {
    PackageSelection s;
    const std::size_t n = directory.size();
    s.states.resize(n);
    s.oldFiles.resize(n);
    s.rowHits.resize(rows.size());
    std::vector<std::string> members;
    for (const auto& row : rows) members.push_back(LowerAscii(row.memberName));
    for (std::size_t i = 0; i < n; ++i) {
        auto& entry = directory[i];
        auto& state = s.states[i];
        if (yieldTo) yieldTo->LetWindowsUpdate();
        state.ChunkCount = ChunkCountOfEntry(entry);
        std::string lowered = LowerAscii(entry.Name);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (yieldTo) yieldTo->LetWindowsUpdate();
            if (lowered.find(members[r]) == std::string::npos) continue;
            state.Selected = true;
            s.rowHits[r].push_back(i);
            if (!rows[r].tempName.empty()) {
                entry.Name = TrimBlanks(rows[r].tempName.substr(0, kNameSize));
                lowered = LowerAscii(entry.Name);
            }
            s.oldFiles[i].push_back(entry.Name);
        }
    }
    s.directory = std::move(directory);
    return s;
}

PackageSelection ExtractPackage(const ExtractionPorts& ports, const std::string& archivePath, std::int16_t setCode,
                                const std::string& destination) {
    const auto rows = FileSetRows(setCode);
    const ArchiveDirectory stored = ReadArchiveDirectory(ports.fs, archivePath, &ports.ui);
    if (!rows) throw Error(kNoSuchFileSet);
    PackageSelection selection = SelectEntries(stored.entries, *rows, &ports.ui);
    CheckBeforeWriting(ports.fs, archivePath, stored, selection, *rows, destination, false);
    DeleteOldFiles(ports, selection, destination);
    WriteChunks(ports, archivePath, selection, destination);
    RenamePass(ports.fs, *rows, destination);
    return selection;
}

void ExtractFileSet(Ports& ports, std::int16_t setCode, const std::string& destination) {
    ExtractPackage(ports, ports.system.SetupSourceFolder() + "\\files\\diDA.GZ", setCode, destination);
}

PackageSelection ExtractEveryMember(const ExtractionPorts& ports, const std::string& archivePath,
                                    const std::string& destination) {
    const ArchiveDirectory stored = ReadArchiveDirectory(ports.fs, archivePath, &ports.ui);
    PackageSelection selection;
    selection.directory = stored.entries;
    for (const auto& e : stored.entries) {
        ports.ui.LetWindowsUpdate();
        selection.states.push_back(EntryState{ChunkCountOfEntry(e), true});
        selection.oldFiles.push_back({e.Name});
    }
    CheckBeforeWriting(ports.fs, archivePath, stored, selection, {}, destination, true);
    DeleteOldFiles(ports, selection, destination);
    WriteChunks(ports, archivePath, selection, destination);
    for (std::size_t i = 0; i < selection.directory.size(); ++i) {
        if (selection.states[i].ChunkCount > 0) continue;
        if (auto out = ports.fs.OpenAppend(destination + "\\" + selection.directory[i].Name)) out->Close();
    }
    return selection;
}

void AppendChunk(const ExtractionPorts& ports, const std::string& target, std::span<std::uint8_t> chunk,
                 std::uint8_t key, std::int32_t chunkNumber, bool last, std::int16_t lastLength,
                 Unscrambler* unscrambler) {
    if (unscrambler) {
        unscrambler->Block(chunk, key, chunkNumber, &ports.ui);
    } else {
        UnscrambleBlock(chunk, key, chunkNumber, &ports.ui);
    }
    ports.ui.LetWindowsUpdate();
    auto out = ports.fs.OpenAppend(target);
    if (!out) return;  // the folder does not exist: nothing to write into
    ports.ui.LetWindowsUpdate();
    std::size_t length = chunk.size();
    if (last) length = std::min<std::size_t>(length, static_cast<std::size_t>(std::max<std::int16_t>(lastLength, 0)));
    if (!out->Write(chunk.data(), length)) {
        ports.clock.Sleep(500);
        ports.ui.LetWindowsUpdate();
        if (!out->Write(chunk.data(), length)) {
            // The system's reason (a full disk...) tells the user what to mend.
            const std::string reason = out->FailureReason();
            out->Close();
            throw Error("Cannot write '" + target + "': " + (reason.empty() ? "the write failed twice" : reason));
        }
    }
    out->Close();
}

}  // namespace zd
