// The package archive: one extraction operation that writes the members of a
// file set into a destination folder, and the reading of the archive's
// directory that the package tool shares with it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "package/archive_format.h"
#include "package/file_sets.h"
#include "platform/ports.h"

namespace zd {

// One directory entry as read from the archive.
struct PackageEntry {
    std::string name;  // the stored name without its padding blanks; a row's temporary name replaces it
    std::int32_t size = 0;
    std::int16_t chunkSize = 0;
};

struct EntryState {
    std::int32_t chunkCount = 0;
    bool selected = false;
};

// The archive's directory, read without extracting.
struct ArchiveDirectory {
    std::vector<PackageEntry> entries;  // directory order
    std::int64_t fileLength = 0;
    std::int64_t dataAreaLength = 0;    // the bytes before the directory
    std::int64_t announcedData = 0;     // the sum of chunk count x chunk size over the entries
};

// Opens the package archive at `archivePath` for reading, with read sharing
// only, for a whole job: every extraction of the job reads through this one
// handle and the archive is never opened again by its name. The one place
// where the setup opens its archive.
std::unique_ptr<InputFile> OpenPackageArchive(FileSystem& fs, const std::string& archivePath);

// <setup source folder>\files\diDA.GZ.
std::string PackageArchivePath(SystemInfo& system);

// Reads the directory of the archive, names trimmed of their blanks once
// here. Throws zd::Error, naming the archive as given, for a missing,
// empty or unreadable archive, a count byte that announces no entries and
// an archive too short for its directory. Yields once per record to
// `yieldTo` when given.
ArchiveDirectory ReadArchiveDirectory(InputFile& archive, const std::string& archivePath, UserInterface* yieldTo = nullptr);
// The same for the archive at `archivePath`, opened for this read alone.
ArchiveDirectory ReadArchiveDirectory(FileSystem& fs, const std::string& archivePath, UserInterface* yieldTo = nullptr);

// What the directory pass makes of a directory, index for index: the
// entries with the names they are written under, their chunk counts and
// selection, and for each entry every name whose old file the pass deletes
// (in the order the rows matched). `rowHits` holds, for each row, the
// entries it selected.
struct PackageSelection {
    std::vector<PackageEntry> directory;
    std::vector<EntryState> states;
    std::vector<std::vector<std::string>> oldFiles;
    std::vector<std::vector<std::size_t>> rowHits;
};

// The selection of the rows of one file set: for each entry in directory
// order and each row in table order, a row selects the entry when the
// entry's current name, lower-cased, contains the row's member name,
// lower-cased; a row with a temporary name then gives the entry that name
// (cut to 20 characters), which later rows are tested against. Yields once
// per entry and once per row tested to `yieldTo` when given.
PackageSelection SelectEntries(std::vector<PackageEntry> directory, std::span<const FileSetRow> rows,
                               UserInterface* yieldTo = nullptr);

// Extracts file set `setCode` from the opened archive into `destination`
// (no trailing separator): the directory pass (read, select, check every
// name, delete the old output files and create each target new), the chunk
// loop and the rename pass. The destination is opened once and every name
// in it is reached through that opened folder; each
// target is written through the one handle that created it, held until
// the chunk loop ends. Every check that can fail comes before anything in
// the destination changes, except what the chunk loop and the rename pass
// meet. Returns the directory with the selection. Yields to the event loop
// through ports.ui while it works. Throws zd::Error on failure.
PackageSelection ExtractPackage(Ports& ports, InputFile& archive, const std::string& archivePath,
                                std::int16_t setCode, const std::string& destination);
// The same with the archive at `archivePath` opened for this call alone.
PackageSelection ExtractPackage(Ports& ports, const std::string& archivePath, std::int16_t setCode,
                                const std::string& destination);

// The distribution's package archive for one job: opened (OpenPackageArchive)
// at the first extraction, or by CheckBeforeChanges, and held until the job
// ends, so that every file set of the job comes from the one handle that was
// checked.
class PackageArchive {
public:
    explicit PackageArchive(Ports& ports);
    ~PackageArchive();
    PackageArchive(const PackageArchive&) = delete;
    PackageArchive& operator=(const PackageArchive&) = delete;

    // Before a job changes anything: a program that carries the archive's
    // digest opens the archive now and checks it (NotTheReleasedFileText
    // when it differs), and keeps that handle for the extractions. A build
    // without the digest does nothing here.
    void CheckBeforeChanges();
    // Extracts file set `setCode` into the held folder `destination`
    // (ExtractPackage).
    void ExtractFileSet(std::int16_t setCode, OpenedFolder& destination);
    // The same into a folder that may be missing (nullptr), named `path`.
    void ExtractFileSet(std::int16_t setCode, OpenedFolder* destination, const std::string& path);

private:
    void Open(UserInterface* yieldTo);

    Ports& ports_;
    std::string path_;
    std::unique_ptr<InputFile> file_;
};

// One extraction of file set `setCode` from <setup source folder>\files\diDA.GZ
// into the folder at `destination`, with an archive of its own and the
// folder opened for this call alone (tools and tests; the jobs hand down
// the folders they hold).
void ExtractFileSet(Ports& ports, std::int16_t setCode, const std::string& destination);

// Writes every member under its stored name, with the same passes but no
// file set (the package tool's extract --all); a member of size 0 gets an
// empty file. Refuses, before anything changes, two entries whose names are
// one file name as Windows compares them.
PackageSelection ExtractEveryMember(Ports& ports, const std::string& archivePath,
                                    const std::string& destination);

// Unscrambles one chunk (the whole buffer, filler included), shortens it to
// `lastLength` when `last` is set, and appends it to `target`, the held file
// of `targetPath` (named in messages). A null target (the folder does not
// exist) drops the chunk without a report. `unscrambler` keeps keystream
// tables from chunk to chunk when given.
void AppendChunk(Ports& ports, OutputFile* target, const std::string& targetPath,
                 std::span<std::uint8_t> chunk, std::uint8_t key, std::int32_t chunkNumber, bool last,
                 std::int16_t lastLength = 0, Unscrambler* unscrambler = nullptr);

}  // namespace zd
