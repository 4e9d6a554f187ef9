/*
 * Turns a list of members into one archive, delivered either to a file or to a string. Both ways
 * run through Produce, which checks the members, cuts them into scrambled chunks, and then adds
 * the directory records and the count byte. The bytes pass through a Sink, whose callback is the
 * one thing that differs between the two outputs. Offsets are not stored, so the reader repeats
 * the same round-by-round walk to find a chunk, and the order of the loops here is part of the
 * format.
 */
#include "package/archive_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "package/file_names.h"
#include "package/file_sets.h"
#include "platform/error.h"
#include "platform/windows_1252.h"

namespace zd {
namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Positions count from 1 here, while the reader's messages count entries from 0.
std::string Where(std::size_t index, const std::string& name) {
    return "member " + std::to_string(index + 1) + " " + ShownName(name);
}

// The range must lie within the member, as nothing is checked here; Produce keeps to this by
// cutting the last chunk's count.
void ReadMember(const ArchiveMember& m, std::int64_t offset, std::uint8_t* out, std::size_t count) {
    if (m.source) {
        m.source(offset, out, count);
    } else {
        std::memcpy(out, m.bytes.data() + offset, count);
    }
}

// Collects the archive's bytes in order and hands them on in large pieces.
class Sink {
public:
    explicit Sink(std::function<void(const std::uint8_t*, std::size_t)> put) : put_(std::move(put)) {
        // Add appends before it tests the size, so the buffer can pass kFlushAt by one piece; the
        // extra room for the largest chunk avoids a reallocation.
        buffer_.reserve(kFlushAt + kMaxChunkSize);
    }
    void Add(const std::uint8_t* data, std::size_t n) {
        buffer_.insert(buffer_.end(), data, data + n);
        if (buffer_.size() >= kFlushAt) Flush();
    }
    // Must be called once after the last Add, since anything below kFlushAt is still waiting in
    // the buffer.
    void Flush() {
        if (!buffer_.empty()) put_(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

private:
    static constexpr std::size_t kFlushAt = 1 << 20;
    std::function<void(const std::uint8_t*, std::size_t)> put_;
    std::vector<std::uint8_t> buffer_;
};

void Produce(const std::vector<ArchiveMember>& members, Sink& sink, const ArchiveProgress& progress) {
    CheckArchiveMembers(members);
    std::vector<std::int64_t> counts;
    std::vector<std::int32_t> chunkSizes;
    std::int64_t rounds = 0, total = 0;
    // The total counts whole chunks, filler included: 1000 bytes in chunks of 512 make 2 chunks
    // and add 1024.
    for (const auto& m : members) {
        chunkSizes.push_back(ChunkSizeOf(m));
        counts.push_back(ChunkCountOf(m.Size(), chunkSizes.back()));
        rounds = std::max(rounds, counts.back());
        total += counts.back() * chunkSizes.back();
    }
    std::vector<std::uint8_t> chunk(kMaxChunkSize);
    std::int64_t done = 0;
    // With members A of 3 chunks and B of 1, the data area reads A1 B1 A2 A3. An empty member has
    // no chunks and appears only in the directory.
    for (std::int64_t r = 1; r <= rounds; ++r) {
        for (std::size_t j = 0; j < members.size(); ++j) {
            if (r > counts[j]) continue;
            const auto& m = members[j];
            const std::int32_t chunkSize = chunkSizes[j];
            const std::size_t c = static_cast<std::size_t>(chunkSize);
            const std::int64_t offset = (r - 1) * chunkSize;
            // For 1000 bytes in chunks of 512, round 2 starts at offset 512 and has 488 bytes,
            // leaving 24 of filler.
            const std::size_t have = static_cast<std::size_t>(std::min<std::int64_t>(chunkSize, m.Size() - offset));
            ReadMember(m, offset, chunk.data(), have);
            // The buffer still holds the previous scrambled chunk, so the tail must be cleared.
            // The filler is scrambled too, because the reader unshuffles the chunk at its full
            // length.
            std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(have), chunk.begin() + static_cast<std::ptrdiff_t>(c), 0);
            ScrambleBlock(std::span(chunk.data(), c), ReduceKey(chunkSize), static_cast<std::int32_t>(r));
            sink.Add(chunk.data(), c);
            done += static_cast<std::int64_t>(c);
        }
        if (progress && (r % 64 == 0 || r == rounds)) progress(done, total);
    }
    // The casts below lose nothing, as CheckArchiveMembers has bounded the size to 32 bits and the
    // chunk size to 32767.
    for (std::size_t k = 0; k < members.size(); ++k) {
        EntryRecord rec;
        rec.name = members[k].storedName;
        rec.size = static_cast<std::int32_t>(members[k].Size());
        rec.chunkSize = static_cast<std::int16_t>(chunkSizes[k]);
        auto bytes = EncodeRecord(rec);
        ScrambleBlock(bytes, DirectoryKey(), DirectorySequence(static_cast<int>(k)));
        sink.Add(bytes.data(), bytes.size());
    }
    // Three members give 20; the limit of 238 members gives 255, the most a byte holds.
    const auto countByte = static_cast<std::uint8_t>(members.size() + scramble::kCountAddend);
    sink.Add(&countByte, 1);
    sink.Flush();
}

}  // namespace

void CheckArchiveMembers(const std::vector<ArchiveMember>& members) {
    if (members.empty()) throw Error("The archive needs at least one member");
    if (members.size() > static_cast<std::size_t>(kMaxEntries)) {
        throw Error("Too many members: " + std::to_string(members.size()) + " (the archive holds at most " +
                    std::to_string(kMaxEntries) + ")");
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
        const auto& m = members[i];
        const std::string where = Where(i, m.storedName);
        // The record holds the name in Windows-1252 (archive_format.h).
        const auto stored = Utf8ToAnsi(m.storedName);
        if (!stored) throw Error(where + ": the name holds a character outside the ANSI code page (Windows-1252)");
        // Counted after conversion, since a letter such as é takes two bytes in UTF-8 but one in
        // the record.
        if (stored->size() > static_cast<std::size_t>(kNameSize)) {
            throw Error(where + ": the name has " + std::to_string(stored->size()) + " characters (at most 20)");
        }
        if (auto why = WhyNotPlainFileName(m.storedName)) throw Error(where + ": not a plain file name: " + *why);
        // A member with a source whose size was never set still has -1 and is refused here.
        if (m.Size() < 0 || m.Size() > kInt32Max) {
            throw Error(where + ": size " + std::to_string(m.Size()) + " is outside 0 to 2147483647");
        }
        if (m.chunkSize == kLargestChunkSize) {
            if (LargestChunkSize(m.Size()) == 0) {
                throw Error(where + ": size " + std::to_string(m.Size()) +
                            " is too large for any chunk size (the keystream product leaves the signed 32-bit range)");
            }
        } else {
            if (m.chunkSize < 1 || m.chunkSize > kMaxChunkSize) {
                throw Error(where + ": chunk size " + std::to_string(m.chunkSize) + " is outside 1 to 32767");
            }
            const std::int64_t count = ChunkCountOf(m.Size(), m.chunkSize);
            // The product grows with the chunk number as well as the position, so testing the last
            // chunk covers the earlier ones.
            if (count > 0 && !KeystreamFits(ReduceKey(m.chunkSize), m.chunkSize, count)) {
                throw Error(where + ": chunk size " + std::to_string(m.chunkSize) + " with " + std::to_string(count) +
                            " chunks puts the keystream product past the signed 32-bit range; choose another chunk size");
            }
        }
        // Extraction finds its files by the same key, so two names with one key would end up in
        // one file.
        for (std::size_t j = 0; j < i; ++j) {
            if (FileNameKey(members[j].storedName) == FileNameKey(m.storedName)) {
                throw Error(where + ": the name repeats " + Where(j, members[j].storedName));
            }
        }
    }
}

std::int32_t LargestChunkSize(std::int64_t size) {
    if (size < 0) return 0;
    // Searches downward, so the first fit is the largest. A size of 0 starts at 1 and returns it,
    // having no chunks to test. Key 0 removes the squared term, which is why 32766 (a multiple of
    // 3) allows 65540 chunks while 32767, with key 1, stops at 32770.
    for (std::int64_t c = std::clamp<std::int64_t>(size, 1, kMaxChunkSize); c >= 1; --c) {
        const std::int64_t count = ChunkCountOf(size, c);
        if (count == 0 || KeystreamFits(ReduceKey(static_cast<std::int32_t>(c)), c, count)) {
            return static_cast<std::int32_t>(c);
        }
    }
    return 0;
}

// Gives 0 when no chunk size fits; CheckArchiveMembers refuses such a member before Produce counts
// chunks with it.
std::int32_t ChunkSizeOf(const ArchiveMember& member) {
    return member.chunkSize == kLargestChunkSize ? LargestChunkSize(member.Size()) : member.chunkSize;
}

void WriteArchive(FileSystem& fs, const std::string& path, const std::vector<ArchiveMember>& members,
                  const ArchiveProgress& progress) {
    // Checked before the old file is deleted, so a refused list leaves that file as it was;
    // Produce checks again for its other caller.
    CheckArchiveMembers(members);
    // The file is opened for appending, and the reader measures chunk offsets from the file's
    // start, so old bytes left in front would shift every chunk.
    if (fs.FileExists(path)) fs.DeleteFile(path, false);
    auto out = fs.OpenAppend(path);
    if (!out) throw Error(std::string(kPathNotFound) + ": '" + path + "'");
    Sink sink([&](const std::uint8_t* data, std::size_t n) {
        if (!out->Write(data, n)) throw Error("Cannot write '" + path + "'");
    });
    Produce(members, sink, progress);
    out->Close();
}

std::string BuildArchiveBytes(const std::vector<ArchiveMember>& members) {
    std::string out;
    Sink sink([&](const std::uint8_t* data, std::size_t n) { out.append(reinterpret_cast<const char*>(data), n); });
    Produce(members, sink, {});
    return out;
}

std::vector<ArchiveMember> DemoLikeMembers() {
    std::vector<ArchiveMember> out;
    std::vector<std::string> seen;
    static constexpr std::int32_t kChunkSizes[] = {512, 1000, 4096, 777, 2048, 64};
    for (const auto code : kAllSetCodes) {
        // A name already taken from an earlier row is skipped, because CheckArchiveMembers would
        // refuse the repeat.
        for (const auto& row : *FileSetRows(code)) {
            const std::string name(row.memberName);
            if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
            seen.push_back(name);
            const std::size_t i = out.size();
            ArchiveMember m;
            m.storedName = name;
            const std::string line = "demo member " + name + " of set " + std::to_string(code) + "\n";
            // Adding the line's length keeps at least one whole line naming the member. For i = 10
            // the size is 310 plus that length, and the chunk size is 2048.
            const std::size_t size = (i * 331) % 3000 + line.size();
            while (m.bytes.size() < size) m.bytes += line;
            m.bytes.resize(size);
            m.chunkSize = kChunkSizes[i % 6];
            out.push_back(std::move(m));
        }
    }
    return out;
}

void WriteDemoLikeArchive(FileSystem& fs, const std::string& path) { WriteArchive(fs, path, DemoLikeMembers()); }

}  // namespace zd
