#include "package/archive_format.h"

#include <cstring>
#include <limits>

#if defined(__i386__) || defined(__x86_64__)
#define ZD_X86 1
#include <cpuid.h>
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

#include "platform/error.h"
#include "platform/ports.h"
#include "platform/utf8.h"
#include "platform/windows_1252.h"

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
// position, since (x + M)^2 = x^2 (mod M). The table runs on past the period
// by kKsSlack bytes (a copy of its start), so that a load of 16 bytes at any
// position j < M within the period stays inside it.
constexpr int kKsSlack = 16;
using KeystreamTable = std::uint8_t[kM + kKsSlack];

int ModM(std::int64_t v) {
    const std::int64_t r = v % kM;
    return static_cast<int>(r < 0 ? r + kM : r);
}

// By differences: T(x+1) - T(x) = K(2x + 1) + (K + S), and that difference
// grows by 2K from one x to the next; all of it mod M.
void KeystreamPeriod(std::uint8_t key, std::int64_t sequence, std::uint8_t* ks) {
    int t = ModM(KeystreamProduct(key, 0, sequence));
    int d = ModM(3 * static_cast<std::int64_t>(key) + key + sequence);
    const int step = ModM(2 * static_cast<std::int64_t>(key));
    for (int j = 0; j < kM; ++j) {
        ks[j] = static_cast<std::uint8_t>(t);
        t += d;
        if (t >= kM) t -= kM;
        d += step;
        if (d >= kM) d -= kM;
    }
    std::memcpy(ks + kM, ks, kKsSlack);
}

// The whole groups of 7 from the start of a block, a piece at a time, in
// place. With kSubtract the keystream byte of each position comes off in the
// same pass. The pieces are also the runs of positions a block's yields are
// handed over in.
constexpr std::size_t kPiece = 14 * 256;
static_assert(kPiece % 14 == 0);

// The keystream bytes continue with position `at` at ks[j], j = at mod M.
inline void NextPeriodIndex(std::size_t& j, std::size_t by) {
    j += by;
    while (j >= static_cast<std::size_t>(kM)) j -= kM;
}

template <bool kSubtract>
void GroupsScalar(std::uint8_t* b, std::size_t len, const std::uint8_t* ks, std::size_t j) {
    constexpr auto& P = scramble::kGroupPermutation;
    for (std::size_t g = 0; g < len; g += 7) {
        std::uint8_t in[7];
        std::memcpy(in, b + g, 7);
        for (int p = 0; p < 7; ++p) {
            std::uint8_t v = in[P[p]];
            if constexpr (kSubtract) {
                v = static_cast<std::uint8_t>(v - ks[j]);
                if (++j == static_cast<std::size_t>(kM)) j = 0;
            }
            b[g + static_cast<std::size_t>(p)] = v;
        }
    }
}

bool g_useVector = true;

#if ZD_X86
// The processor's feature bits (CPUID leaf 1), read once. Read directly:
// __builtin_cpu_supports would link libgcc's whole CPU model table.
unsigned Leaf1(bool ecx) {
    static const unsigned long long regs = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (__get_cpuid(1, &a, &b, &c, &d) == 0) return 0ULL;
        return (static_cast<unsigned long long>(c) << 32) | d;
    }();
    return static_cast<unsigned>(ecx ? regs >> 32 : regs);
}

bool HasSsse3() { return (Leaf1(true) & bit_SSSE3) != 0 && g_useVector; }

bool HasSse2() { return (Leaf1(false) & bit_SSE2) != 0 && g_useVector; }

// Two groups per 16-byte step, in place: lanes 0-13 are gathered by P,
// lanes 14 and 15 are stored as they were loaded, so the next step still
// reads them unchanged. The loop therefore needs 2 bytes past the last
// group it takes within `avail`. Returns the bytes done (a multiple of 14).
template <bool kSubtract>
__attribute__((target("ssse3"))) std::size_t GroupsSsse3(std::uint8_t* b, std::size_t avail, const std::uint8_t* ks,
                                                         std::size_t j) {
    constexpr auto& P = scramble::kGroupPermutation;
    const __m128i order = _mm_setr_epi8(
        static_cast<char>(P[0]), static_cast<char>(P[1]), static_cast<char>(P[2]), static_cast<char>(P[3]),
        static_cast<char>(P[4]), static_cast<char>(P[5]), static_cast<char>(P[6]), static_cast<char>(7 + P[0]),
        static_cast<char>(7 + P[1]), static_cast<char>(7 + P[2]), static_cast<char>(7 + P[3]),
        static_cast<char>(7 + P[4]), static_cast<char>(7 + P[5]), static_cast<char>(7 + P[6]), 14, 15);
    // The keystream must not touch lanes 14 and 15: they are stored as they were.
    const __m128i keep = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0);
    // Each step loads the next 16 bytes before it stores its own: a load
    // that overlapped the store just made would wait for it to complete.
    if (avail < 16) return 0;
    std::size_t at = 0;
    __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    for (;;) {
        const bool more = at + 14 + 16 <= avail;
        const __m128i next = more ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at + 14)) : raw;
        __m128i v = _mm_shuffle_epi8(raw, order);
        if constexpr (kSubtract) {
            const __m128i k = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ks + j)), keep);
            v = _mm_sub_epi8(v, k);
            j += 14;
            if (j >= static_cast<std::size_t>(kM)) j -= kM;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + at), v);
        at += 14;
        if (!more) return at;
        raw = next;
    }
}

// The keystream alone, 16 bytes a step. Returns the bytes done.
__attribute__((target("sse2"))) std::size_t SubtractSse2(std::uint8_t* p, std::size_t n, const std::uint8_t* ks,
                                                        std::size_t j) {
    std::size_t at = 0;
    for (; at + 16 <= n; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ks + j));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + at), _mm_sub_epi8(v, k));
        j += 16;
        if (j >= static_cast<std::size_t>(kM)) j -= kM;
    }
    return at;
}
#endif

// Positions [0, n) of p lose their keystream bytes, starting at ks[j].
void SubtractKeystream(std::uint8_t* p, std::size_t n, const std::uint8_t* ks, std::size_t j) {
    std::size_t at = 0;
#if ZD_X86
    if (HasSse2()) {
        at = SubtractSse2(p, n, ks, j);
        NextPeriodIndex(j, at);
    }
#endif
    for (; at < n; ++at) {
        p[at] = static_cast<std::uint8_t>(p[at] - ks[j]);
        if (++j == static_cast<std::size_t>(kM)) j = 0;
    }
}

// The runs of positions a block's step reports done, in order: the whole
// groups of 7 a piece at a time, then the bytes after the last whole group.
// `onRun(at, length, grouped)`.
template <typename OnRun>
void ForEachRun(std::size_t n, OnRun&& onRun) {
    const std::size_t whole = n >= 7 ? n - n % 7 : 0;
    for (std::size_t at = 0; at < whole; at += kPiece) onRun(at, whole - at < kPiece ? whole - at : kPiece, true);
    if (whole < n) onRun(whole, n - whole, false);
}

// The whole step of a block, in place: the end window, the whole groups,
// then (with kSubtract) the keystream, which comes off the groups as they
// are gathered and off the bytes after the last whole group at the end.
// `onPiece` hears of every run of positions done, in order (ForEachRun).
template <bool kSubtract, typename OnPiece>
void UnscrambleCore(std::uint8_t* b, std::size_t n, const std::uint8_t* ks, OnPiece&& onPiece) {
    if (n >= 7 && n % 7 != 0) UnshuffleGroup(b + n - 7);
    std::size_t j = 0;
    ForEachRun(n, [&](std::size_t at, std::size_t len, bool grouped) {
        if (grouped) {
            std::size_t done = 0;
#if ZD_X86
            // The vector loop stops 2 bytes before `avail`, so within the
            // piece; the bytes it reads past the piece it stores unchanged.
            const std::size_t avail = n - at < len + 2 ? n - at : len + 2;
            if (HasSsse3()) done = GroupsSsse3<kSubtract>(b + at, avail, ks, j);
#endif
            std::size_t jr = j;
            if constexpr (kSubtract) NextPeriodIndex(jr, done);
            GroupsScalar<kSubtract>(b + at + done, len - done, ks, jr);
            if constexpr (kSubtract) NextPeriodIndex(j, len);
        } else if constexpr (kSubtract) {
            SubtractKeystream(b + at, len, ks, j);
        }
        onPiece(len);
    });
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
    UnscrambleCore<false>(block.data(), block.size(), nullptr, [](std::size_t) {});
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
    KeystreamTable ks;
    KeystreamPeriod(key, sequence, ks);
    std::uint8_t* p = block.data();
    std::size_t left = block.size();
    std::size_t j = 0;
    while (left > 0) {
        const std::size_t n = left < kPiece ? left : kPiece;
        SubtractKeystream(p, n, ks, j);
        NextPeriodIndex(j, n);
        // One yield per byte unscrambled, handed over a run at a time.
        if (yieldTo != nullptr) yieldTo->LetWindowsUpdateMany(static_cast<std::uint32_t>(n));
        p += n;
        left -= n;
    }
}

void ScrambleBytes(std::span<std::uint8_t> block, std::uint8_t key, std::int32_t sequence) {
    if (!KeystreamFits(key, static_cast<std::int64_t>(block.size()), sequence)) {
        KeystreamOverflow(key, static_cast<std::int64_t>(block.size()), sequence);
    }
    KeystreamTable ks;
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
    Unscrambler().Block(block, key, sequence, yieldTo);
}

void Unscrambler::Block(std::span<std::uint8_t> block, std::uint8_t key, std::int32_t sequence, UserInterface* yieldTo) {
    if (!KeystreamFits(key, static_cast<std::int64_t>(block.size()), sequence)) {
        KeystreamOverflow(key, static_cast<std::int64_t>(block.size()), sequence);
    }
    static_assert(sizeof(Slot::table) == sizeof(KeystreamTable));
    Slot& slot = slots_[key < slots_.size() ? key : slots_.size() - 1];
    if (!slot.filled || slot.key != key || slot.sequence != sequence) {
        KeystreamPeriod(key, sequence, slot.table.data());
        slot.filled = true;
        slot.key = key;
        slot.sequence = sequence;
    }
    // The reordering and the keystream in one pass over the block; one yield
    // per byte unscrambled, handed over a piece at a time.
    UnscrambleCore<true>(block.data(), block.size(), slot.table.data(), [yieldTo](std::size_t done) {
        if (yieldTo != nullptr) yieldTo->LetWindowsUpdateMany(static_cast<std::uint32_t>(done));
    });
}

void ScrambleBlock(std::span<std::uint8_t> block, std::uint8_t key, std::int32_t sequence) {
    ScrambleBytes(block, key, sequence);
    ShuffleBlock(block);
}

std::uint8_t DirectoryKey() { return ReduceKey(scramble::kDirectoryKeySource); }

std::int32_t DirectorySequence(int index) { return index + scramble::kDirectorySequenceAddend; }

EntryRecord DecodeRecord(const std::array<std::uint8_t, kRecordSize>& b) {
    EntryRecord r;
    r.name = AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(b.data()), kNameSize));
    const std::uint32_t size = static_cast<std::uint32_t>(b[20]) | (static_cast<std::uint32_t>(b[21]) << 8) |
                               (static_cast<std::uint32_t>(b[22]) << 16) | (static_cast<std::uint32_t>(b[23]) << 24);
    r.size = static_cast<std::int32_t>(size);
    r.chunkSize = static_cast<std::int16_t>(static_cast<std::uint16_t>(b[24] | (b[25] << 8)));
    return r;
}

std::array<std::uint8_t, kRecordSize> EncodeRecord(const EntryRecord& r) {
    std::array<std::uint8_t, kRecordSize> b{};
    const auto name = Utf8ToAnsi(r.name);
    if (!name || name->size() > static_cast<std::size_t>(kNameSize)) {
        throw Error("The name '" + ShownBytes(r.name) + "' has no form of at most 20 Windows-1252 characters");
    }
    for (int i = 0; i < kNameSize; ++i) {
        b[i] = i < static_cast<int>(name->size()) ? static_cast<std::uint8_t>((*name)[i]) : ' ';
    }
    const auto size = static_cast<std::uint32_t>(r.size);
    for (int i = 0; i < 4; ++i) b[20 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    const auto chunk = static_cast<std::uint16_t>(r.chunkSize);
    b[24] = static_cast<std::uint8_t>(chunk);
    b[25] = static_cast<std::uint8_t>(chunk >> 8);
    return b;
}

void detail::UseVectorInstructions(bool use) { g_useVector = use; }

std::int64_t ChunkCountOf(std::int64_t size, std::int64_t chunkSize) {
    if (size <= 0 || chunkSize <= 0) return 0;
    return (size + chunkSize - 1) / chunkSize;
}

}  // namespace zd
