// The package archive's stored form: the scrambling parameters, the block
// transforms and the 26-byte entry record. The reader (extract.cpp) and the
// writer (archive_writer.cpp, used by the package tool) share everything
// here, so the parameters stand in this one place.
//
// Layout: data area (chunks in round order), then n scrambled records of 26
// bytes, entry 0 first, then one count byte (n + count addend).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace zd {

class UserInterface;

namespace scramble {
// Chosen once; changing any of them makes every existing archive unreadable.
inline constexpr int kCountAddend = 17;
// N: small, so that K = ReduceKey(chunk size) stays at most 2 for every
// chunk size above 3 and the keystream product fits 32 bits for any chunk
// size up to 32767 at realistic member sizes (see KeystreamFits).
inline constexpr int kKeyModulus = 3;
inline constexpr int kKeystreamModulus = 251;  // M
inline constexpr int kDirectoryKeySource = 23063;
inline constexpr int kDirectorySequenceAddend = 1291;
// P: after unshuffling, position p of a group holds the byte that stood at P[p].
inline constexpr std::array<int, 7> kGroupPermutation = {3, 6, 0, 5, 1, 4, 2};
}  // namespace scramble

inline constexpr int kRecordSize = 26;
inline constexpr int kNameSize = 20;
inline constexpr int kMaxEntries = 255 - scramble::kCountAddend;
inline constexpr int kMaxChunkSize = 32767;

// The key byte of a non-negative 16-bit number: x itself up to N, else x mod N.
std::uint8_t ReduceKey(std::int32_t x);

// Reorders the block in place by P: first the window of the last 7 bytes
// when the length is at least 7 and not a multiple of 7, then each whole
// group of 7 from the start. Blocks under 7 bytes stay as they are.
void UnshuffleBlock(std::span<std::uint8_t> block);
// The inverse of UnshuffleBlock (the builder's step).
void ShuffleBlock(std::span<std::uint8_t> block);

// T = (i+1)^2 * K + (K + S) * (i+1) for byte position i, in 64 bits.
std::int64_t KeystreamProduct(std::uint8_t key, std::int64_t position, std::int64_t sequence);
// True when T stays within the signed 32-bit range for every position of a
// block of `length` bytes (T grows with the position, so the last decides).
bool KeystreamFits(std::uint8_t key, std::int64_t length, std::int64_t sequence);

// One byte: (byte - T mod M) mod 256. Throws zd::Error when T leaves the
// signed 32-bit range.
std::uint8_t UnscrambleByte(std::uint8_t byte, std::uint8_t key, std::int16_t position, std::int32_t sequence);

// The keystream step over a whole block, byte for byte the same as
// UnscrambleByte at every position, but fast. When `yieldTo` is given it
// yields once per byte. Throws zd::Error when T leaves the 32-bit range.
void UnscrambleBytes(std::span<std::uint8_t> block, std::uint8_t key, std::int32_t sequence,
                     UserInterface* yieldTo = nullptr);
void ScrambleBytes(std::span<std::uint8_t> block, std::uint8_t key, std::int32_t sequence);

// Whole blocks: unshuffle then the keystream; the builder does the inverse
// steps in reverse order.
void UnscrambleBlock(std::span<std::uint8_t> block, std::uint8_t key, std::int32_t sequence,
                     UserInterface* yieldTo = nullptr);
void ScrambleBlock(std::span<std::uint8_t> block, std::uint8_t key, std::int32_t sequence);

// UnscrambleBlock for a run of blocks: a block's keystream depends only on
// its key byte and sequence number, so the table of one period is kept for
// each key byte and built again only when the sequence changes (the chunks
// of one round share their chunk number). A few hundred bytes.
class Unscrambler {
public:
    void Block(std::span<std::uint8_t> block, std::uint8_t key, std::int32_t sequence,
               UserInterface* yieldTo = nullptr);

private:
    struct Slot {
        bool filled = false;
        std::uint8_t key = 0;
        std::int32_t sequence = 0;
        std::array<std::uint8_t, scramble::kKeystreamModulus + 16> table{};
    };
    std::array<Slot, scramble::kKeyModulus + 1> slots_{};
};

// An entry record as it reads after unscrambling.
//
// The record's 20 name bytes are characters of Windows-1252, the code page
// the format defines for its names (the machine's own ANSI code page plays
// no part); `name` holds them as UTF-8, the core's text. DecodeRecord and
// EncodeRecord are the one place where the names change form, so a name
// the format can hold reaches the file system as the same characters on
// every machine.
struct EntryRecord {
    std::string name;  // UTF-8 of the 20 characters, padded with spaces
    std::int32_t size = 0;
    std::int16_t chunkSize = 0;
};

// The directory key and the sequence number of directory index k.
std::uint8_t DirectoryKey();
std::int32_t DirectorySequence(int index);

// Record bytes <-> fields (no scrambling). EncodeRecord throws zd::Error
// when the name has a character Windows-1252 lacks or more than 20.
EntryRecord DecodeRecord(const std::array<std::uint8_t, kRecordSize>& bytes);
std::array<std::uint8_t, kRecordSize> EncodeRecord(const EntryRecord& record);

// ceil(size / chunkSize) for chunkSize > 0; 0 for size <= 0.
std::int64_t ChunkCountOf(std::int64_t size, std::int64_t chunkSize);

namespace detail {
// The block transforms take vector instructions where the processor has
// them. Tests turn them off to check the plain path against the same
// reference; true by default.
void UseVectorInstructions(bool use);
}  // namespace detail

}  // namespace zd
