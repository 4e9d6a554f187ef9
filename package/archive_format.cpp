#include "package/archive_format.h"

#include <cstring>
#include <limits>

#include "platform/error.h"
#include "platform/ports.h"

namespace zd {
namespace {

constexpr int kM = scramble::kKeystreamModulus;
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

void UnshuffleGroup(std::uint8_t* g) {
    std::uint8_t in[7];
    std::memcpy(in, g, 7);
    for (int p = 0; p < 7; ++p) g[p] = in[scramble::kGroupPermutation[p]];
}

void ShuffleGroup(std::uint8_t* g) {
    std::uint8_t in[7];
    std::memcpy(in, g, 7);
    for (int p = 0; p < 7; ++p) g[scramble::kGroupPermutation[p]] = in[p];
}

// The keystream bytes of one period: T mod M repeats with period M in the
// position, since (x + M)^2 = x^2 (mod M).
void KeystreamPeriod(std::uint8_t key, std::int64_t sequence, std::uint8_t (&ks)[kM]) {
    for (int j = 0; j < kM; ++j) ks[j] = static_cast<std::uint8_t>(KeystreamProduct(key, j, sequence) % kM);
}

[[noreturn]] void KeystreamOverflow(std::uint8_t key, std::int64_t length, std::int64_t sequence) {
    throw Error("Overflow: the keystream of a block of " + std::to_string(length) + " bytes with key " +
                std::to_string(key) + " and sequence " + std::to_string(sequence) +
                " leaves the signed 32-bit range");
}

}  // namespace

std::uint8_t ReduceKey(std::int32_t x) {
    if (x <= scramble::kKeyModulus) return static_cast<std::uint8_t>(x);
    return static_cast<std::uint8_t>(x % scramble::kKeyModulus);
}

void UnshuffleBlock(std::span<std::uint8_t> block) {
    const std::size_t n = block.size();
    if (n < 7) return;
    if (n % 7 != 0) UnshuffleGroup(block.data() + n - 7);
    // Whole groups, a piece at a time: copy the piece aside, then gather
    // with the permutation's constant offsets.
    constexpr std::size_t kPiece = 7 * 512;
    constexpr auto& P = scramble::kGroupPermutation;
    std::uint8_t src[kPiece];
    const std::size_t whole = n - n % 7;
    for (std::size_t at = 0; at < whole; at += kPiece) {
        const std::size_t len = whole - at < kPiece ? whole - at : kPiece;
        std::memcpy(src, block.data() + at, len);
        std::uint8_t* d = block.data() + at;
        for (std::size_t g = 0; g < len; g += 7) {
            d[g + 0] = src[g + P[0]];
            d[g + 1] = src[g + P[1]];
            d[g + 2] = src[g + P[2]];
            d[g + 3] = src[g + P[3]];
            d[g + 4] = src[g + P[4]];
            d[g + 5] = src[g + P[5]];
            d[g + 6] = src[g + P[6]];
        }
    }
}

void ShuffleBlock(std::span<std::uint8_t> block) {
    const std::size_t n = block.size();
    if (n < 7) return;
    for (std::size_t g = 0; g + 7 <= n; g += 7) ShuffleGroup(block.data() + g);
    if (n % 7 != 0) ShuffleGroup(block.data() + n - 7);
}

std::int64_t KeystreamProduct(std::uint8_t key, std::int64_t position, std::int64_t sequence) {
    const std::int64_t x = position + 1;
    return x * x * key + (key + sequence) * x;
}

bool KeystreamFits(std::uint8_t key, std::int64_t length, std::int64_t sequence) {
    if (length <= 0) return true;
    if (sequence < -static_cast<std::int64_t>(key) || length > kInt32Max) return false;
    return KeystreamProduct(key, length - 1, sequence) <= kInt32Max;
}

std::uint8_t UnscrambleByte(std::uint8_t byte, std::uint8_t key, std::int16_t position, std::int32_t sequence) {
    const std::int64_t t = KeystreamProduct(key, position, sequence);
    if (t < std::numeric_limits<std::int32_t>::min() || t > kInt32Max) KeystreamOverflow(key, position + 1, sequence);
    std::int64_t k = t % kM;
    if (k < 0) k += kM;
    return static_cast<std::uint8_t>(byte - static_cast<std::uint8_t>(k));
}

void UnscrambleBytes(std::span<std::uint8_t> block, std::uint8_t key, std::int32_t sequence, UserInterface* yieldTo) {
    if (!KeystreamFits(key, static_cast<std::int64_t>(block.size()), sequence)) {
        KeystreamOverflow(key, static_cast<std::int64_t>(block.size()), sequence);
    }
    std::uint8_t ks[kM];
    KeystreamPeriod(key, sequence, ks);
    std::uint8_t* p = block.data();
    std::size_t left = block.size();
    while (left > 0) {
        const std::size_t n = left < static_cast<std::size_t>(kM) ? left : static_cast<std::size_t>(kM);
        for (std::size_t j = 0; j < n; ++j) p[j] = static_cast<std::uint8_t>(p[j] - ks[j]);
        // One yield per byte unscrambled; the adapter makes each one cheap.
        if (yieldTo != nullptr) yieldTo->YieldMany(static_cast<std::uint32_t>(n));
        p += n;
        left -= n;
    }
}

void ScrambleBytes(std::span<std::uint8_t> block, std::uint8_t key, std::int32_t sequence) {
    if (!KeystreamFits(key, static_cast<std::int64_t>(block.size()), sequence)) {
        KeystreamOverflow(key, static_cast<std::int64_t>(block.size()), sequence);
    }
    std::uint8_t ks[kM];
    KeystreamPeriod(key, sequence, ks);
    std::uint8_t* p = block.data();
    std::size_t left = block.size();
    while (left > 0) {
        const std::size_t n = left < static_cast<std::size_t>(kM) ? left : static_cast<std::size_t>(kM);
        for (std::size_t j = 0; j < n; ++j) p[j] = static_cast<std::uint8_t>(p[j] + ks[j]);
        p += n;
        left -= n;
    }
}

void UnscrambleBlock(std::span<std::uint8_t> block, std::uint8_t key, std::int32_t sequence, UserInterface* yieldTo) {
    UnshuffleBlock(block);
    UnscrambleBytes(block, key, sequence, yieldTo);
}

void ScrambleBlock(std::span<std::uint8_t> block, std::uint8_t key, std::int32_t sequence) {
    ScrambleBytes(block, key, sequence);
    ShuffleBlock(block);
}

std::uint8_t DirectoryKey() { return ReduceKey(scramble::kDirectoryKeySource); }

std::int32_t DirectorySequence(int index) { return index + scramble::kDirectorySequenceAddend; }

EntryRecord DecodeRecord(const std::array<std::uint8_t, kRecordSize>& b) {
    EntryRecord r;
    r.name.assign(reinterpret_cast<const char*>(b.data()), kNameSize);
    const std::uint32_t size = static_cast<std::uint32_t>(b[20]) | (static_cast<std::uint32_t>(b[21]) << 8) |
                               (static_cast<std::uint32_t>(b[22]) << 16) | (static_cast<std::uint32_t>(b[23]) << 24);
    r.size = static_cast<std::int32_t>(size);
    r.chunkSize = static_cast<std::int16_t>(static_cast<std::uint16_t>(b[24] | (b[25] << 8)));
    return r;
}

std::array<std::uint8_t, kRecordSize> EncodeRecord(const EntryRecord& r) {
    std::array<std::uint8_t, kRecordSize> b{};
    for (int i = 0; i < kNameSize; ++i) {
        b[i] = i < static_cast<int>(r.name.size()) ? static_cast<std::uint8_t>(r.name[i]) : ' ';
    }
    const auto size = static_cast<std::uint32_t>(r.size);
    for (int i = 0; i < 4; ++i) b[20 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    const auto chunk = static_cast<std::uint16_t>(r.chunkSize);
    b[24] = static_cast<std::uint8_t>(chunk);
    b[25] = static_cast<std::uint8_t>(chunk >> 8);
    return b;
}

std::int64_t ChunkCountOf(std::int64_t size, std::int64_t chunkSize) {
    if (size <= 0 || chunkSize <= 0) return 0;
    return (size + chunkSize - 1) / chunkSize;
}

}  // namespace zd
