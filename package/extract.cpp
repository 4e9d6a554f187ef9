#include "package/extract.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>

#include "package/file_names.h"
#include "package/pins.h"
#include "platform/error.h"
#include "platform/text.h"
#include "product/layout.h"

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
void CheckBeforeWriting(const std::string& archivePath, const ArchiveDirectory& stored,
                        const PackageSelection& selection, std::span<const FileSetRow> rows, bool oneNameEach) {
    for (std::size_t i = 0; i < stored.entries.size(); ++i) {
        const auto& e = stored.entries[i];
        if (e.chunkSize <= 0) Damaged(archivePath, EntryWhere(i, e.name) + " has chunk size " + std::to_string(e.chunkSize));
        if (e.size < 0) Damaged(archivePath, EntryWhere(i, e.name) + " has size " + std::to_string(e.size));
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
                Damaged(archivePath, EntryWhere(i, stored.entries[i].name) + " is not a plain file name: " + *why);
            }
        }
        if (!selection.states[i].selected) continue;
        const auto& e = selection.directory[i];
        const std::int64_t count = selection.states[i].chunkCount;
        if (count > 0 && !KeystreamFits(ReduceKey(e.chunkSize), e.chunkSize, count)) {
            Damaged(archivePath, EntryWhere(i, stored.entries[i].name) + ": its keystream product leaves the signed 32-bit range");
        }
        if (oneNameEach) {
            const auto [at, added] = targets.emplace(FileNameKey(e.name), i);
            if (!added) {
                throw Error("The package archive '" + archivePath + "' stores " + EntryWhere(at->second, stored.entries[at->second].name) +
                            " and " + EntryWhere(i, stored.entries[i].name) + ", which are one file name");
            }
        }
    }
}

// Whether an entry gets a file: every selected member but one of size 0 in
// a file set (the package tool's extract --all writes those too).
bool GetsFile(const PackageSelection& selection, std::size_t i, bool everyMember) {
    return selection.states[i].selected && (selection.states[i].chunkCount > 0 || everyMember);
}

// Every name the directory pass will clear or create, looked at before
// anything is deleted: a pipe, socket or device, a file with another name
// elsewhere (a hard link), or a folder where a file is to be written stops
// the extraction with nothing in the destination changed. A link is fine:
// it goes as a link.
void CheckTargets(OpenedFolder& folder, const PackageSelection& selection, bool everyMember) {
    const std::string& destination = folder.Path();
    for (std::size_t i = 0; i < selection.directory.size(); ++i) {
        std::vector<std::string> names = selection.oldFiles[i];
        if (GetsFile(selection, i, everyMember)) names.push_back(selection.directory[i].name);
        for (const auto& name : names) {
            const FolderItem e = folder.Look(name);
            switch (e.kind) {
                case ItemKind::Other:
                    throw Error("Cannot write '" + destination + "\\" + name +
                                "': a pipe, socket or device of that name is in the way");
                case ItemKind::File:
                    if (e.links > 1) {
                        throw Error("Cannot write '" + destination + "\\" + name +
                                    "': the file there has another name elsewhere (a hard link)");
                    }
                    break;
                case ItemKind::Folder:
                    if (name == selection.directory[i].name && GetsFile(selection, i, everyMember)) {
                        throw Error("Cannot write " + ShownName(name) + " into '" + destination +
                                    "': a folder of that name is in the way");
                    }
                    break;
                case ItemKind::Missing:
                case ItemKind::Link:
                    break;
            }
        }
    }
}

// The files of one extraction, each created once and held until the chunk
// loop ends. Entries written under one file name share its file.
struct HeldTargets {
    std::vector<std::unique_ptr<HeldFile>> files;
    std::vector<HeldFile*> ofEntry;         // per entry; nullptr: no file
    std::map<std::string, HeldFile*> byKey;  // file-name key -> file

    // Checks each file still has its name and only that one, and closes it.
    void CheckAndClose() {
        for (auto& f : files) {
            f->CheckInPlace();
            f->Close();
        }
        files.clear();
        ofEntry.assign(ofEntry.size(), nullptr);
        byKey.clear();
    }
};

// The directory pass's deletion and creation: for each entry in order, the
// old file of every name a row matched goes (a link there as a link), and
// right after, the entry's own file is created new and held, so that each
// member is written into an empty file that nobody swapped in. A name that
// this pass created already is one of its own empty files and stays.
HeldTargets ClearAndCreate(Ports& ports, OpenedFolder& folder, const PackageSelection& selection,
                           bool everyMember) {
    HeldTargets held;
    held.ofEntry.assign(selection.directory.size(), nullptr);
    for (std::size_t i = 0; i < selection.oldFiles.size(); ++i) {
        for (const auto& name : selection.oldFiles[i]) {
            if (held.byKey.count(FileNameKey(name)) != 0) continue;
            const FolderItem e = folder.Look(name);
            if (e.kind == ItemKind::Link) {
                folder.RemoveLink(name);
            } else if (e.kind == ItemKind::File) {
                folder.SetNormalAttributes(name);
                folder.DeleteFile(name, false);
            }
        }
        if (!GetsFile(selection, i, everyMember)) continue;
        const std::string& name = selection.directory[i].name;
        const std::string key = FileNameKey(name);
        auto at = held.byKey.find(key);
        if (at == held.byKey.end()) {
            ports.ui.LetWindowsUpdate();
            held.files.push_back(folder.CreateNewFile(name));
            at = held.byKey.emplace(key, held.files.back().get()).first;
        }
        held.ofEntry[i] = at->second;
    }
    return held;
}

// The chunk loop's order over the data area: round by round, in directory
// order, the chunks of every entry that has that many, each following the
// last. A cursor hands over the selected chunks in that order.
struct PlannedChunk {
    std::int64_t offset = 0;  // in the data area
    std::size_t size = 0;     // the chunk size, filler included
    std::size_t at = 0;       // in its batch's bytes
};

class ChunkCursor {
public:
    ChunkCursor(const PackageSelection& selection, std::int32_t rounds) : s_(selection), rounds_(rounds) {}

    bool Next(PlannedChunk& out) {
        for (; r_ <= rounds_; ++r_, j_ = 0) {
            while (j_ < s_.directory.size()) {
                const std::size_t j = j_++;
                if (r_ > s_.states[j].chunkCount) continue;
                const std::int16_t chunkSize = s_.directory[j].chunkSize;
                const std::int64_t at = offset_;
                offset_ += chunkSize;
                if (!s_.states[j].selected) continue;
                out = PlannedChunk{at, static_cast<std::size_t>(chunkSize), 0};
                return true;
            }
        }
        return false;
    }

private:
    const PackageSelection& s_;
    std::int32_t rounds_;
    std::int32_t r_ = 1;
    std::size_t j_ = 0;
    std::int64_t offset_ = 0;
};

// The selected chunks of the chunk loop, read ahead a batch at a time
// through the archive's one handle: each batch holds the next chunks in
// loop order, packed one after the other, up to 256 KiB, and is read with
// one read per run of chunks that lie side by side in the data area; the
// bytes of unselected chunks are passed over, never read. The batch stays
// small enough for the processor's cache, where the chunk is unscrambled
// and written from. A read that fails or falls short is reported when the
// loop reaches the chunk it could not read, so the loop writes every chunk
// before it, as it would have reading chunk by chunk.
class SelectedChunks {
public:
    SelectedChunks(InputFile& in, std::int64_t dataEnd, const PackageSelection& selection, std::int32_t rounds,
                   std::size_t largestChunk)
        : in_(in), end_(dataEnd), cursor_(selection, rounds), bytes_(std::max(kBatchBytes, largestChunk)) {
        chunks_.reserve(kBatchChunks);
    }

    // The next selected chunk of the loop, as stored (filler included),
    // writable. Throws what the read of the chunk threw (zd::Error); calls
    // `damaged` when the data area ends before it.
    template <typename Damaged>
    std::span<std::uint8_t> Next(Damaged&& damaged) {
        if (taken_ == chunks_.size()) Fill();
        if (taken_ == chunks_.size()) damaged();  // the loop asks for more than the directory announces
        const std::size_t k = taken_++;
        if (k >= readable_) {
            if (readError_) throw *readError_;
            damaged();
        }
        return {bytes_.data() + chunks_[k].at, chunks_[k].size};
    }

private:
    static constexpr std::size_t kBatchBytes = std::size_t{256} << 10;
    static constexpr std::size_t kBatchChunks = 4096;

    void Fill() {
        chunks_.clear();
        taken_ = readable_ = 0;
        std::size_t used = 0;
        while (!ended_ && chunks_.size() < kBatchChunks) {
            if (!pending_) {
                PlannedChunk c;
                if (!cursor_.Next(c)) break;
                pending_ = c;
            }
            if (used + pending_->size > bytes_.size()) break;
            pending_->at = used;
            used += pending_->size;
            chunks_.push_back(*pending_);
            pending_.reset();
        }
        Read();
    }

    // One read per run. After a failed or short read the batch ends at the
    // chunk it could not read, and nothing more is read. A failure of the
    // system's read (zd::Error) waits for the loop at its chunk; anything
    // else (no memory) ends the extraction here.
    void Read() {
        std::size_t k = 0;
        while (k < chunks_.size()) {
            std::size_t e = k + 1;
            while (e < chunks_.size() &&
                   chunks_[e].offset == chunks_[e - 1].offset + static_cast<std::int64_t>(chunks_[e - 1].size)) {
                ++e;
            }
            const std::int64_t from = chunks_[k].offset;
            const std::size_t runStart = chunks_[k].at;
            const std::size_t want = chunks_[e - 1].at + chunks_[e - 1].size - runStart;
            // Nothing past the data area is chunk data.
            const auto inArea = static_cast<std::size_t>(std::clamp<std::int64_t>(end_ - from, 0, static_cast<std::int64_t>(want)));
            std::size_t got = 0;
            try {
                while (got < inArea) {
                    const std::size_t n = in_.ReadAt(from + static_cast<std::int64_t>(got), bytes_.data() + runStart + got, inArea - got);
                    if (n == 0) break;
                    got += n;
                }
            } catch (const Error& failure) {
                readError_ = failure;
            }
            while (k < e && chunks_[k].at + chunks_[k].size - runStart <= got) ++k;
            if (k < e) {
                readable_ = k;
                chunks_.resize(k + 1);  // a chunk read in part gives the loop no chunk after it
                ended_ = true;
                return;
            }
        }
        readable_ = chunks_.size();
    }

    InputFile& in_;
    std::int64_t end_;
    ChunkCursor cursor_;
    std::optional<PlannedChunk> pending_;  // taken from the cursor, for the next batch
    std::vector<std::uint8_t> bytes_;
    std::vector<PlannedChunk> chunks_;     // the batch
    std::size_t taken_ = 0;                // chunks of the batch the loop has taken
    std::size_t readable_ = 0;             // chunks [0, readable_) were read whole
    std::optional<Error> readError_;       // why chunks_[readable_] was not; none: the data area ended
    bool ended_ = false;                   // a read failed or fell short: nothing more is read
};

// The chunk loop: the data area from its start, round by round; the chunks
// of selected entries are unscrambled and appended to their held files, the
// others passed over.
void WriteChunks(Ports& ports, InputFile& archive, const std::string& archivePath,
                 const ArchiveDirectory& stored, const PackageSelection& selection, const HeldTargets& held,
                 const std::string& destination) {
    const auto& directory = selection.directory;
    const auto& states = selection.states;
    std::int32_t rounds = 0;
    std::size_t largest = 0;
    for (std::size_t j = 0; j < states.size(); ++j) {
        rounds = std::max(rounds, states[j].chunkCount);
        if (states[j].chunkCount > 0) largest = std::max<std::size_t>(largest, static_cast<std::size_t>(directory[j].chunkSize));
    }
    if (rounds == 0) return;

    SelectedChunks chunks(archive, stored.dataAreaLength, selection, rounds, largest);
    Unscrambler unscrambler;
    const auto endsEarly = [&archivePath] {
        Damaged(archivePath, "its data area ends before the chunks its directory announces");
    };
    for (std::int32_t r = 1; r <= rounds; ++r) {
        ports.ui.LetWindowsUpdate();
        for (std::size_t j = 0; j < directory.size(); ++j) {
            ports.ui.LetWindowsUpdate();
            const EntryState& state = states[j];
            if (r > state.chunkCount) continue;
            const PackageEntry& entry = directory[j];
            ports.ui.LetWindowsUpdate();
            // An unselected chunk is passed over: it is never read.
            const std::span<std::uint8_t> chunk = state.selected ? chunks.Next(endsEarly) : std::span<std::uint8_t>{};
            ports.ui.LetWindowsUpdate();
            if (!state.selected) continue;
            ports.ui.LetWindowsUpdate();
            const std::uint8_t key = ReduceKey(entry.chunkSize);
            const std::string target = destination + "\\" + entry.name;
            if (r < state.chunkCount) {
                AppendChunk(ports, held.ofEntry[j], target, chunk, key, r, false, 0, &unscrambler);
            } else {
                const auto lastLength = static_cast<std::int16_t>(
                    entry.size - static_cast<std::int64_t>(state.chunkCount - 1) * entry.chunkSize);
                AppendChunk(ports, held.ofEntry[j], target, chunk, key, r, true, lastLength, &unscrambler);
            }
        }
    }
}

// The rename pass: each row with a final name replaces the file of that name
// by the file written under its temporary name.
void RenamePass(OpenedFolder* folder, std::span<const FileSetRow> rows, const std::string& destination) {
    for (const auto& row : rows) {
        const std::string finalName = TrimBlanks(row.finalName);
        if (finalName.empty()) continue;
        const std::string tempName = TrimBlanks(row.tempName);
        if (!folder) throw Error(std::string(kFileNotFound) + " '" + destination + "\\" + tempName + "'");
        const FolderItem old = folder->Look(finalName);
        if (old.kind == ItemKind::Link) {
            folder->RemoveLink(finalName);
        } else if (old.kind == ItemKind::File) {
            folder->DeleteFile(finalName, false);
        }
        folder->Rename(tempName, finalName);
    }
}

// The three passes over the destination the caller opened (nullptr: it
// does not exist, so nothing is written and only the renames can fail). The
// folder is never looked up by its path again.
void WritePasses(Ports& ports, InputFile& archive, const std::string& archivePath,
                 const ArchiveDirectory& stored, const PackageSelection& selection, std::span<const FileSetRow> rows,
                 OpenedFolder* folder, const std::string& destination, bool everyMember) {
    HeldTargets held;
    held.ofEntry.assign(selection.directory.size(), nullptr);
    if (folder) {
        CheckTargets(*folder, selection, everyMember);
        held = ClearAndCreate(ports, *folder, selection, everyMember);
    }
    WriteChunks(ports, archive, archivePath, stored, selection, held, destination);
    held.CheckAndClose();
    if (folder) folder->CheckInPlace();
    RenamePass(folder, rows, destination);
    if (folder) folder->CheckInPlace();
}

std::int32_t ChunkCountOfEntry(const PackageEntry& e) {
    const std::int64_t count = ChunkCountOf(e.size, e.chunkSize);
    return static_cast<std::int32_t>(std::min<std::int64_t>(count, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

ArchiveDirectory ReadArchiveDirectory(FileSystem& fs, const std::string& archivePath, UserInterface* yieldTo) {
    auto in = OpenPackageArchive(fs, archivePath);
    return ReadArchiveDirectory(*in, archivePath, yieldTo);
}

ArchiveDirectory ReadArchiveDirectory(InputFile& in, const std::string& archivePath, UserInterface* yieldTo) {
    ArchiveDirectory dir;
    dir.fileLength = in.Length();
    if (dir.fileLength <= 0) throw Error("The package archive '" + archivePath + "' is empty");
    std::uint8_t countByte = 0;
    if (in.ReadAt(dir.fileLength - 1, &countByte, 1) != 1) throw Error("Cannot read '" + archivePath + "'");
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
        if (in.ReadAt(at, record.data(), record.size()) != record.size()) throw Error("Cannot read '" + archivePath + "'");
        if (yieldTo) yieldTo->LetWindowsUpdate();
        UnscrambleBlock(record, DirectoryKey(), DirectorySequence(k));
        const EntryRecord r = DecodeRecord(record);
        dir.entries[static_cast<std::size_t>(k)] = PackageEntry{TrimBlanks(r.name), r.size, r.chunkSize};
    }
    for (const auto& e : dir.entries) {
        if (e.size > 0 && e.chunkSize > 0) dir.announcedData += ChunkCountOf(e.size, e.chunkSize) * e.chunkSize;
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
        state.chunkCount = ChunkCountOfEntry(entry);
        std::string lowered = LowerAscii(entry.name);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (yieldTo) yieldTo->LetWindowsUpdate();
            if (lowered.find(members[r]) == std::string::npos) continue;
            state.selected = true;
            s.rowHits[r].push_back(i);
            if (!rows[r].tempName.empty()) {
                entry.name = TrimBlanks(rows[r].tempName.substr(0, kNameSize));
                lowered = LowerAscii(entry.name);
            }
            s.oldFiles[i].push_back(entry.name);
        }
    }
    s.directory = std::move(directory);
    return s;
}

std::unique_ptr<InputFile> OpenPackageArchive(FileSystem& fs, const std::string& archivePath) {
    return fs.OpenRead(archivePath);
}

std::string PackageArchivePath(SystemInfo& system) {
    return product::DistributionFile(system.SetupSourceFolder(), product::kArchiveFile);
}

PackageSelection ExtractPackage(Ports& ports, InputFile& archive, const std::string& archivePath,
                                std::int16_t setCode, OpenedFolder* folder, const std::string& destination) {
    const auto rows = FileSetRows(setCode);
    const ArchiveDirectory stored = ReadArchiveDirectory(archive, archivePath, &ports.ui);
    if (!rows) throw Error(kNoSuchFileSet);
    PackageSelection selection = SelectEntries(stored.entries, *rows, &ports.ui);
    CheckBeforeWriting(archivePath, stored, selection, *rows, false);
    WritePasses(ports, archive, archivePath, stored, selection, *rows, folder, destination, false);
    return selection;
}

PackageSelection ExtractPackage(Ports& ports, const std::string& archivePath, std::int16_t setCode,
                                const std::string& destination) {
    auto archive = OpenPackageArchive(ports.fs, archivePath);
    auto folder = ports.fs.OpenFolder(destination);
    return ExtractPackage(ports, *archive, archivePath, setCode, folder.get(), destination);
}

PackageArchive::PackageArchive(Ports& ports) : ports_(ports) {}

PackageArchive::~PackageArchive() = default;

void PackageArchive::Open(UserInterface* yieldTo) {
    if (file_) return;
    path_ = PackageArchivePath(ports_.system);
    file_ = OpenPackageArchive(ports_.fs, path_);
    // A released program checks the archive through the very handle the
    // extractions then read, which shares it for reading only: nobody
    // changes or replaces it between the check and the last chunk.
    const std::string pinned = RequiredArchivePin(ports_.system, path_);
    if (!pinned.empty()) CheckPinnedFile(*file_, pinned, path_, yieldTo);
}

void PackageArchive::CheckBeforeChanges() {
    // A build made with digests that cannot read the archive's refuses here.
    if (RequiredArchivePin(ports_.system, PackageArchivePath(ports_.system)).empty()) return;
    // Without yielding: the job's window may still take clicks.
    Open(nullptr);
}

void PackageArchive::ExtractFileSet(std::int16_t setCode, OpenedFolder& destination) {
    ExtractFileSet(setCode, &destination, destination.Path());
}

void PackageArchive::ExtractFileSet(std::int16_t setCode, OpenedFolder* destination, const std::string& path) {
    Open(&ports_.ui);
    ExtractPackage(ports_, *file_, path_, setCode, destination, path);
}

void ExtractFileSet(Ports& ports, std::int16_t setCode, const std::string& destination) {
    auto folder = ports.fs.OpenFolder(destination);
    PackageArchive(ports).ExtractFileSet(setCode, folder.get(), destination);
}

PackageSelection ExtractEveryMember(Ports& ports, const std::string& archivePath,
                                    const std::string& destination) {
    auto archive = OpenPackageArchive(ports.fs, archivePath);
    const ArchiveDirectory stored = ReadArchiveDirectory(*archive, archivePath, &ports.ui);
    PackageSelection selection;
    selection.directory = stored.entries;
    for (const auto& e : stored.entries) {
        ports.ui.LetWindowsUpdate();
        selection.states.push_back(EntryState{ChunkCountOfEntry(e), true});
        selection.oldFiles.push_back({e.name});
    }
    CheckBeforeWriting(archivePath, stored, selection, {}, true);
    auto folder = ports.fs.OpenFolder(destination);
    WritePasses(ports, *archive, archivePath, stored, selection, {}, folder.get(), destination, true);
    return selection;
}

void AppendChunk(Ports& ports, OutputFile* out, const std::string& target, std::span<std::uint8_t> chunk,
                 std::uint8_t key, std::int32_t chunkNumber, bool last, std::int16_t lastLength,
                 Unscrambler* unscrambler) {
    if (unscrambler) {
        unscrambler->Block(chunk, key, chunkNumber, &ports.ui);
    } else {
        UnscrambleBlock(chunk, key, chunkNumber, &ports.ui);
    }
    ports.ui.LetWindowsUpdate();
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
            throw Error("Cannot write '" + target + "': " + (reason.empty() ? "the write failed twice" : reason));
        }
    }
}

}  // namespace zd
