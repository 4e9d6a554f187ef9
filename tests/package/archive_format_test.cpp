#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "package/archive_format.h"
#include "platform/error.h"

namespace zd {
namespace {

std::vector<std::uint8_t> Iota(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    std::iota(v.begin(), v.end(), std::uint8_t{0});
    return v;
}

struct ShuffleCase {
    std::size_t length;
    std::vector<std::uint8_t> expected;
};

class UnshuffleVectors : public ::testing::TestWithParam<ShuffleCase> {};

TEST_P(UnshuffleVectors, ReordersByThePermutation) {
    auto block = Iota(GetParam().length);
    UnshuffleBlock(block);
    EXPECT_EQ(block, GetParam().expected);
    ShuffleBlock(block);
    EXPECT_EQ(block, Iota(GetParam().length)) << "ShuffleBlock must undo UnshuffleBlock";
}

// P = {3, 6, 0, 5, 1, 4, 2}: position p receives the byte from P[p].
INSTANTIATE_TEST_SUITE_P(
    Blocks, UnshuffleVectors,
    ::testing::Values(
        // Under 7 bytes: unchanged.
        ShuffleCase{6, {0, 1, 2, 3, 4, 5}},
        // One group, no window.
        ShuffleCase{7, {3, 6, 0, 5, 1, 4, 2}},
        // Two groups, no window.
        ShuffleCase{14, {3, 6, 0, 5, 1, 4, 2, 10, 13, 7, 12, 8, 11, 9}},
        // Window 19..25 first, then groups 0..6, 7..13, 14..20 (the last
        // group sees the window's output at 19 and 20).
        ShuffleCase{26, {3, 6, 0, 5, 1, 4, 2, 10, 13, 7, 12, 8, 11, 9, 17, 25, 14, 22, 15, 18, 16, 19, 24, 20, 23,
                         21}}));

TEST(ReduceKey, KeepsUpToNAndReducesAbove) {
    constexpr int n = scramble::kKeyModulus;
    EXPECT_EQ(ReduceKey(n), n);
    EXPECT_EQ(ReduceKey(n + 1), 1);
    EXPECT_EQ(ReduceKey(2 * n), 0);
    EXPECT_EQ(ReduceKey(0), 0);
    EXPECT_EQ(ReduceKey(1), 1);
    EXPECT_EQ(ReduceKey(32767), 32767 % n);
}

TEST(UnscrambleByte, FixedVectors) {
    // T = (i+1)^2 K + (K + S)(i+1); keystream T mod 251; byte - keystream mod 256.
    EXPECT_EQ(UnscrambleByte(100, 2, 0, 5), 91);     // T = 2 + 7 = 9
    EXPECT_EQ(UnscrambleByte(100, 1, 10, 1), 213);   // T = 121 + 22 = 143
    EXPECT_EQ(UnscrambleByte(0, 2, 999, 7), 9);      // T = 2009000, mod 251 = 247
    EXPECT_EQ(UnscrambleByte(5, 0, 0, 0), 5);        // T = 0
}

TEST(UnscrambleByte, RefusesAKeystreamProductPast32Bits) {
    // 2 * 32767^2 + (2 + 1000) * 32767 > 2^31 - 1.
    EXPECT_THROW(UnscrambleByte(0, 2, 32766, 1000), Error);
    EXPECT_NO_THROW(UnscrambleByte(0, 1, 32766, 1000));
}

TEST(UnscrambleBytes, AgreesWithTheBytewiseFormAtEveryPosition) {
    std::mt19937 rng(7);
    for (const std::size_t length : {1u, 26u, 250u, 251u, 252u, 1000u, 4096u}) {
        for (const std::uint8_t key : {0, 1, 2, 3}) {
            for (const std::int32_t seq : {1, 2, 77, 1291}) {
                std::vector<std::uint8_t> data(length);
                for (auto& b : data) b = static_cast<std::uint8_t>(rng());
                auto fast = data;
                UnscrambleBytes(fast, key, seq);
                for (std::size_t i = 0; i < length; ++i) {
                    ASSERT_EQ(fast[i], UnscrambleByte(data[i], key, static_cast<std::int16_t>(i), seq))
                        << "length " << length << " key " << int(key) << " seq " << seq << " at " << i;
                }
                ScrambleBytes(fast, key, seq);
                ASSERT_EQ(fast, data);
            }
        }
    }
}

TEST(UnscrambleBytes, RefusesABlockWhoseKeystreamLeaves32Bits) {
    std::vector<std::uint8_t> block(32765);
    EXPECT_TRUE(KeystreamFits(2, 32765, 10));
    EXPECT_FALSE(KeystreamFits(2, 32765, 11));
    EXPECT_NO_THROW(UnscrambleBytes(block, 2, 10));
    EXPECT_THROW(UnscrambleBytes(block, 2, 11), Error);
}

TEST(EntryRecord, EncodesLittleEndianSignedFields) {
    EntryRecord r{"Alarm.WAV", 0x01020304, 0x7FFF};
    const auto b = EncodeRecord(r);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 20), "Alarm.WAV           ");
    EXPECT_EQ(b[20], 4);
    EXPECT_EQ(b[23], 1);
    EXPECT_EQ(b[24], 0xFF);
    EXPECT_EQ(b[25], 0x7F);
    const auto back = DecodeRecord(b);
    EXPECT_EQ(back.name, "Alarm.WAV           ");
    EXPECT_EQ(back.size, r.size);
    EXPECT_EQ(back.chunkSize, r.chunkSize);
    const auto neg = DecodeRecord(EncodeRecord(EntryRecord{"x", -5, -1}));
    EXPECT_EQ(neg.size, -5);
    EXPECT_EQ(neg.chunkSize, -1);
}

// The record's name bytes are Windows-1252 on every machine: the core's
// UTF-8 goes in and comes out as the same characters, 20 of them.
TEST(EntryRecord, NamesAreWindows1252InTheRecordAndUtf8Outside) {
    const std::string name = "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\xC5\xB8\xC2\x81.txt";  // "été €Ÿ\u0081.txt"
    const auto b = EncodeRecord(EntryRecord{name, 1, 1});
    EXPECT_EQ(std::string(b.begin(), b.begin() + 20), std::string("\xE9t\xE9 \x80\x9F\x81.txt") + std::string(9, ' '));
    EXPECT_EQ(DecodeRecord(b).name, name + std::string(9, ' '));
    // Twenty characters fit although their UTF-8 is longer.
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += "\xC3\xA9";
    EXPECT_EQ(DecodeRecord(EncodeRecord(EntryRecord{twenty, 1, 1})).name, twenty);
    // What the code page lacks, a name too long and bytes that are not UTF-8
    // have no record.
    EXPECT_THROW(EncodeRecord(EntryRecord{"\xCE\x91.txt", 1, 1}), Error);
    EXPECT_THROW(EncodeRecord(EntryRecord{twenty + "x", 1, 1}), Error);
    EXPECT_THROW(EncodeRecord(EntryRecord{"\xE9.txt", 1, 1}), Error);
}

}  // namespace
}  // namespace zd
