// The block transforms (which take vector instructions where the processor
// has them) against a plain reference written straight from the format:
// the end window, then each whole group of 7, then the keystream byte by
// byte. Every case runs with and without the vector instructions.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "package/archive_format.h"
#include "platform/error.h"
#include "platform/ports.h"

namespace zd {
namespace {

// Works in place, like the function it checks. Blocks under 7 bytes stay unchanged.
void ReferenceUnshuffle(std::vector<std::uint8_t>& b) {
    const std::size_t n = b.size();
    if (n < 7) return;
    const auto group = [&b](std::size_t at) {
        // The group is copied first, because writing in place would overwrite bytes that later
        // positions still have to read.
        std::uint8_t in[7];
        for (std::size_t p = 0; p < 7; ++p) in[p] = b[at + p];
        for (std::size_t p = 0; p < 7; ++p) b[at + p] = in[scramble::kGroupPermutation[p]];
    };
    // Must come before the whole groups, as the two overlap. With 8 bytes the window covers 1 to 7
    // and the group 0 to 6, so the group reorders bytes the window has already moved.
    if (n % 7 != 0) group(n - 7);
    for (std::size_t g = 0; g + 7 <= n; g += 7) group(g);
}

// The position is narrowed to 16 bits, which holds because Lengths stops at 32767 and the last
// position is then 32766.
void ReferenceUnscrambleBytes(std::vector<std::uint8_t>& b, std::uint8_t key, std::int32_t sequence) {
    for (std::size_t i = 0; i < b.size(); ++i) {
        b[i] = UnscrambleByte(b[i], key, static_cast<std::int16_t>(i), sequence);
    }
}

// Counts how often the transforms let the windows update. Single and batched calls add to the same
// total, while runs counts the batched calls alone.
class CountingUi : public UserInterface {
public:
    MessageAnswer ShowMessage(const std::string&, const std::string&, MessageIcon, MessageButtons) override {
        return MessageAnswer::Ok;
    }
    void SetBusyPointer(bool) override {}
    void LetWindowsUpdate() override { ++yields; }
    void LetWindowsUpdateMany(std::uint32_t count) override {
        yields += count;
        ++runs;
    }
    long long yields = 0;
    long long runs = 0;
};

std::vector<std::size_t> Lengths() {
    std::vector<std::size_t> out;
    for (std::size_t n = 0; n <= 100; ++n) out.push_back(n);
    // Around multiples of 7 and 14, the 3584-byte pieces, the keystream
    // period (251) and the largest chunk (32767 = 7 * 4681).
    for (const std::size_t k : {36u, 37u, 251u, 256u, 257u, 512u, 513u, 1024u, 1171u, 2048u, 4680u, 4681u}) {
        for (const std::size_t n : {7 * k - 1, 7 * k, 7 * k + 1}) {
            // Drops 7 * 4681 + 1 = 32768, one more than a chunk may have.
            if (n <= 32767) out.push_back(n);
        }
    }
    for (const std::size_t n : {250u, 252u, 502u, 3582u, 3583u, 3585u, 3586u, 3590u, 7166u, 7170u, 16384u, 32766u}) {
        out.push_back(n);
    }
    return out;
}

class BlockTransforms : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { detail::UseVectorInstructions(GetParam()); }
    // The switch outlasts the fixture, so it is turned back on for whatever test runs next.
    void TearDown() override { detail::UseVectorInstructions(true); }
};

TEST_P(BlockTransforms, UnshuffleMatchesTheReferenceAndShuffleUndoesIt) {
    std::mt19937 rng(11);
    for (const std::size_t n : Lengths()) {
        std::vector<std::uint8_t> data(n);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        auto fast = data;
        auto slow = data;
        UnshuffleBlock(fast);
        ReferenceUnshuffle(slow);
        ASSERT_EQ(fast, slow) << "length " << n;
        ShuffleBlock(fast);
        ASSERT_EQ(fast, data) << "length " << n;
    }
}

TEST_P(BlockTransforms, KeystreamMatchesTheBytewiseForm) {
    std::mt19937 rng(12);
    for (const std::size_t n : Lengths()) {
        // Key 200 brings in refusals at moderate lengths: from 3582 bytes on, 200 * 3582^2 =
        // 2,566,144,800 is already past 32 bits.
        for (const std::uint8_t key : {0, 1, 2, 3, 200}) {
            // With key 0, sequence -3 makes the product negative, so the fast form must treat
            // negative remainders as the bytewise one does. 250 and 251 lie at the keystream's
            // modulus.
            for (const std::int32_t seq : {-3, 0, 1, 2, 250, 251, 1291, 30000, 65536}) {
                std::vector<std::uint8_t> data(n);
                for (auto& b : data) b = static_cast<std::uint8_t>(rng());
                auto fast = data;
                if (!KeystreamFits(key, static_cast<std::int64_t>(n), seq)) {
                    EXPECT_THROW(UnscrambleBytes(fast, key, seq), Error);
                    EXPECT_EQ(fast, data) << "a refused block stays as it was";
                    continue;
                }
                auto slow = data;
                CountingUi ui;
                UnscrambleBytes(fast, key, seq, &ui);
                ReferenceUnscrambleBytes(slow, key, seq);
                ASSERT_EQ(fast, slow) << "length " << n << " key " << int(key) << " seq " << seq;
                EXPECT_EQ(ui.yields, static_cast<long long>(n)) << "one yield per byte";
            }
        }
    }
}

TEST_P(BlockTransforms, WholeBlockMatchesTheReferenceAndScrambleUndoesIt) {
    std::mt19937 rng(13);
    for (const std::size_t n : Lengths()) {
        for (const std::uint8_t key : {0, 1, 2, 3}) {
            for (const std::int32_t seq : {1, 2, 77, 251, 1291, 20000}) {
                // Skips what would be refused. At 32767 bytes with key 2, sequence 2 gives
                // 2,147,483,646 and still runs, while 77 does not.
                if (!KeystreamFits(key, static_cast<std::int64_t>(n), seq)) continue;
                std::vector<std::uint8_t> data(n);
                for (auto& b : data) b = static_cast<std::uint8_t>(rng());
                auto fast = data;
                auto slow = data;
                CountingUi ui;
                UnscrambleBlock(fast, key, seq, &ui);
                // The keystream goes by a byte's final position, so the bytes must be reordered
                // before it is taken off.
                ReferenceUnshuffle(slow);
                ReferenceUnscrambleBytes(slow, key, seq);
                ASSERT_EQ(fast, slow) << "length " << n << " key " << int(key) << " seq " << seq;
                EXPECT_EQ(ui.yields, static_cast<long long>(n)) << "one yield per byte";
                // An empty block has nothing to yield for; any other must report through the
                // batched call.
                if (n > 0) {
                    EXPECT_GT(ui.runs, 0);
                }
                ScrambleBlock(fast, key, seq);
                ASSERT_EQ(fast, data) << "length " << n << " key " << int(key) << " seq " << seq;
            }
        }
    }
}

TEST_P(BlockTransforms, WholeBlockRefusesAKeystreamPast32BitsBeforeChangingIt) {
    std::vector<std::uint8_t> block(32765, 0x5A);
    // In a block of equal bytes a reordering would go unseen. The permutation would move this byte
    // from position 3 to position 0, so a refusal that came after the unshuffle would show.
    block[3] = 1;
    const auto before = block;
    EXPECT_THROW(UnscrambleBlock(block, 2, 11), Error);
    EXPECT_EQ(block, before);
}

INSTANTIATE_TEST_SUITE_P(VectorOrPlain, BlockTransforms, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Vector" : "Plain"; });

}  // namespace
}  // namespace zd
