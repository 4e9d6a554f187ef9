// Writes package archives (for the package tool, tests and benchmarks) and
// reads their directory back without extracting (for listing and checking).
// Writes go through the file-system port. The same members always give the
// same bytes: the filler of a last chunk is zero before scrambling.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "package/archive_format.h"
#include "platform/ports.h"

namespace zd {

struct ArchiveMember {
    std::string storedName;        // ANSI, 1 to 20 characters, a plain file name
    std::string bytes;             // the content, unless `source` is set
    std::int32_t chunkSize = 4096;  // 1 to 32767
    // Content produced on demand (large members): `size` bytes, read by
    // source(offset, out, count).
    std::int64_t size = -1;
    std::function<void(std::int64_t offset, std::uint8_t* out, std::size_t count)> source;

    std::int64_t Size() const { return source ? size : static_cast<std::int64_t>(bytes.size()); }
};

// Refuses what the format cannot hold; the zd::Error names the member (by
// position and name) and what is wrong with it.
void CheckArchiveMembers(const std::vector<ArchiveMember>& members);

// Progress of a long write: bytes of the data area written so far, of total.
using ArchiveProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// Writes the archive in directory order of `members`, replacing a file at
// `path`. Throws zd::Error (CheckArchiveMembers, or a file failure).
void WriteArchive(FileSystem& fs, const std::string& path, const std::vector<ArchiveMember>& members,
                  const ArchiveProgress& progress = {});

// The archive's bytes in memory (small archives: tests, fuzzing seeds).
std::string BuildArchiveBytes(const std::vector<ArchiveMember>& members);

// One small member for every row of the three file sets ("SYSINFO.OCX"
// once), with varied sizes and chunk sizes; contents name their member.
std::vector<ArchiveMember> DemoLikeMembers();
void WriteDemoLikeArchive(FileSystem& fs, const std::string& path);

// The directory of an archive, read without extracting.
struct ArchiveListing {
    std::vector<EntryRecord> entries;  // directory order
    std::int64_t fileLength = 0;
    std::int64_t dataAreaLength = 0;   // bytes before the directory
    std::int64_t announcedData = 0;    // sum of chunk count x chunk size
};
// Throws zd::Error for what the reader refuses before the directory is in
// hand (empty file, bad count byte, directory past the file's start).
ArchiveListing ReadArchiveListing(FileSystem& fs, const std::string& path);

// Problems that would make an extraction of this archive fail or lose data:
// bad records, a data area of the wrong length, names that are not plain,
// keystream overflow, and rows of the three sets that select no member.
// Empty when the archive is whole.
std::vector<std::string> VerifyArchive(FileSystem& fs, const std::string& path);

}  // namespace zd
