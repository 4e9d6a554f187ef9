// Writes package archives (for the package tool, tests and benchmarks).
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

// A chunk size of 0 stands for the largest legal one (LargestChunkSize).
inline constexpr std::int32_t kLargestChunkSize = 0;

// The largest chunk size whose keystream product stays in the signed 32-bit
// range for every chunk of a member of `size` bytes: 32767 up to 1,073,774,590
// bytes, 32766 up to 2,147,483,640; a member smaller than 32767 bytes takes
// its own size (one chunk, no filler), an empty one 1. 0 when no chunk size
// fits.
std::int32_t LargestChunkSize(std::int64_t size);

struct ArchiveMember {
    std::string storedName;         // UTF-8, 1 to 20 characters of Windows-1252, a plain file name
    std::string bytes;              // the content, unless `source` is set
    std::int32_t chunkSize = kLargestChunkSize;  // 1 to 32767, or the largest legal
    // Content produced on demand (large members): `size` bytes, read by
    // source(offset, out, count).
    std::int64_t size = -1;
    std::function<void(std::int64_t offset, std::uint8_t* out, std::size_t count)> source;

    std::int64_t Size() const { return source ? size : static_cast<std::int64_t>(bytes.size()); }
};

// Refuses what the format cannot hold; the zd::Error names the member (by
// position and name) and what is wrong with it.
void CheckArchiveMembers(const std::vector<ArchiveMember>& members);
// The chunk size the archive gives the member: its own, or the largest legal.
std::int32_t ChunkSizeOf(const ArchiveMember& member);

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

}  // namespace zd
