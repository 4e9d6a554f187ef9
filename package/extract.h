// The package archive: one extraction operation that writes the members of a
// file set into a destination folder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "package/archive_format.h"
#include "package/file_sets.h"
#include "platform/ports.h"

namespace zd {

// Extracts file set `setCode` from <setup source folder>\files\diDA.GZ into
// `destination` (no trailing separator). Yields to the event loop through
// ports.ui while it works. Throws zd::Error on failure.
void ExtractFileSet(Ports& ports, std::int16_t setCode, const std::string& destination);

// One directory entry as read from the archive.
struct PackageEntry {
    std::string Name;  // exactly 20 characters; a row's temporary name replaces it
    std::int32_t Size = 0;
    std::int16_t ChunkSize = 0;
};

struct EntryState {
    std::int32_t ChunkCount = 0;
    bool Selected = false;
};

// The two tables, index for index in directory order. Every extraction
// rebuilds them; they keep the last extraction's contents until the next.
extern std::vector<PackageEntry> PackageDirectory;
extern std::vector<EntryState> EntryStates;

// The directory pass: reads the directory into the tables, checks it, selects
// the entries that `rows` name (nothing: the set code named no set, which
// fails here, after the directory is read) and deletes the old output files
// of the selected entries in `destination`. Every check that can fail comes
// before the first deletion.
void ReadPackageDirectory(Ports& ports, const std::string& archivePath,
                          const std::span<const FileSetRow>* rows, const std::string& destination);

// Unscrambles one chunk (the whole buffer, filler included), shortens it to
// `lastLength` when `last` is set, and appends it to `target`. When the
// target's folder does not exist the chunk is dropped without a report.
void AppendChunk(Ports& ports, const std::string& target, std::span<std::uint8_t> chunk, std::uint8_t key,
                 std::int32_t chunkNumber, bool last, std::int16_t lastLength = 0);

}  // namespace zd
