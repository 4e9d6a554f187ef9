// SHA-256 against the standard test vectors, and the check of a pinned file
// through its open handle.
#include "package/sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "package/pins.h"
#include "platform/error.h"
#include "tests/fakes/temp_area.h"

namespace zd {
namespace {

struct Vector {
    const char* name;
    std::string message;
    const char* digest;
};

class Sha256Vectors : public testing::TestWithParam<Vector> {};

TEST_P(Sha256Vectors, WholeAndInPieces) {
    const Vector& v = GetParam();
    EXPECT_EQ(ToHex(Sha256Of(v.message)), v.digest);
    // Fed in uneven pieces across the block boundaries: the same digest.
    for (std::size_t piece : {1u, 3u, 55u, 63u, 64u, 65u, 1000u}) {
        Sha256 h;
        for (std::size_t at = 0; at < v.message.size(); at += piece) {
            const std::string part = v.message.substr(at, piece);
            h.Update(part.data(), part.size());
        }
        EXPECT_EQ(ToHex(h.Finish()), v.digest) << "pieces of " << piece;
    }
}

// FIPS 180-4 examples and the NIST long-message vector; the lengths 55, 56
// and 64 put the padding at its edges.
INSTANTIATE_TEST_SUITE_P(
    Standard, Sha256Vectors,
    testing::Values(
        Vector{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        Vector{"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        Vector{"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        Vector{"FourBlocks",
               "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrs"
               "tnopqrstu",
               "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        Vector{"MillionA", std::string(1000000, 'a'),
               "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        Vector{"Length55", std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        Vector{"Length56", std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        Vector{"Length64", std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"}),
    [](const testing::TestParamInfo<Vector>& info) { return std::string(info.param.name); });

TEST(Sha256Hex, RoundTripAndRefusals) {
    const std::string hex = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
    const auto digest = DigestFromHex(hex);
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(*digest, Sha256Of("abc"));
    EXPECT_FALSE(DigestFromHex(hex.substr(1)).has_value());
    EXPECT_FALSE(DigestFromHex(hex + "0").has_value());
    EXPECT_FALSE(DigestFromHex("g" + hex.substr(1)).has_value());
    EXPECT_FALSE(DigestFromHex("").has_value());
}

// The file is read through the handle given, from its start, whatever its
// sequential position; that position stays where it was.
TEST(CheckPinnedFile, ThroughTheOpenHandle) {
    test::TempArea area;
    const std::string path = area.Path("diDA.GZ");
    std::string content(200000, 'x');
    content[123456] = 'y';
    area.WriteFile(path, content);
    auto in = area.Fs().OpenRead(path);
    char first[10] = {};
    ASSERT_EQ(in->Read(first, sizeof first), sizeof first);
    EXPECT_NO_THROW(CheckPinnedFile(*in, ToHex(Sha256Of(content)), path));
    char next = 0;
    ASSERT_EQ(in->Read(&next, 1), 1u);
    EXPECT_EQ(next, 'x');

    std::string changed = content;
    changed[123456] = 'z';
    try {
        CheckPinnedFile(*in, ToHex(Sha256Of(changed)), "D:\\dist\\files\\diDA.GZ");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.Description()), NotTheReleasedFileText("D:\\dist\\files\\diDA.GZ"));
        EXPECT_NE(std::string(e.Description()).find("'D:\\dist\\files\\diDA.GZ'"), std::string::npos);
    }
    // A damaged pin is refused, never taken as "no pin".
    EXPECT_THROW(CheckPinnedFile(*in, "abc", path), Error);
}

TEST(CheckPinnedFile, EmptyFile) {
    test::TempArea area;
    const std::string path = area.Path("empty");
    area.WriteFile(path, "");
    auto in = area.Fs().OpenRead(path);
    EXPECT_NO_THROW(CheckPinnedFile(*in, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", path));
}

}  // namespace
}  // namespace zd
