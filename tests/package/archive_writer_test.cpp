#include <gtest/gtest.h>

#include <cstring>

#include "package/archive_writer.h"
#include "package/file_sets.h"
#include "platform/error.h"
#include "tests/package/package_test_support.h"

namespace zd::test {
namespace {

void ExpectRefused(const std::vector<ArchiveMember>& members, const std::string& needle) {
    try {
        (void)BuildArchiveBytes(members);
        ADD_FAILURE() << "accepted; expected a refusal mentioning " << needle;
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.Description()).find(needle), std::string::npos) << e.Description();
    }
}

TEST(ArchiveWriter, RefusesWhatTheFormatCannotHold) {
    ExpectRefused({}, "at least one");
    ExpectRefused({Member("a23456789012345678901", 1, 1)}, "21 characters");
    ExpectRefused({Member("ok.bin", 1, 1), Member("bad\x81.bin", 1, 1)}, "member 2");
    ExpectRefused({Member("bad\x81.bin", 1, 1)}, "ANSI");
    ExpectRefused({Member("..\\x", 1, 1)}, "plain file name");
    ExpectRefused({Member("x.bin", 1, 0)}, "outside 1 to 32767");
    ExpectRefused({Member("x.bin", 1, 32768)}, "outside 1 to 32767");
    ExpectRefused({Member("x.bin", 11 * 32765, 32765)}, "keystream");
    ExpectRefused({Member("x.bin", 1, 1), Member("X.BIN", 1, 1)}, "repeats");
    std::vector<ArchiveMember> many;
    for (int i = 0; i <= kMaxEntries; ++i) many.push_back(Member("m" + std::to_string(i), 1, 1));
    ExpectRefused(many, "Too many");
    many.pop_back();
    EXPECT_NO_THROW((void)BuildArchiveBytes(many));
}

TEST(ArchiveWriter, SameInputsGiveTheSameBytes) {
    EXPECT_EQ(BuildArchiveBytes(DemoLikeMembers()), BuildArchiveBytes(DemoLikeMembers()));
    TempArea area;
    WriteDemoLikeArchive(area.Fs(), area.Path("a.gz"));
    WriteDemoLikeArchive(area.Fs(), area.Path("a.gz"));  // replaces, does not append
    EXPECT_EQ(area.ReadFile(area.Path("a.gz")), BuildArchiveBytes(DemoLikeMembers()));
}

TEST(ArchiveWriter, StreamedMembersMatchInMemoryMembers) {
    auto plain = Member("big.bin", 100000, 4096);
    ArchiveMember streamed;
    streamed.storedName = plain.storedName;
    streamed.chunkSize = plain.chunkSize;
    streamed.size = static_cast<std::int64_t>(plain.bytes.size());
    streamed.source = [&](std::int64_t off, std::uint8_t* out, std::size_t n) {
        std::memcpy(out, plain.bytes.data() + off, n);
    };
    EXPECT_EQ(BuildArchiveBytes({streamed}), BuildArchiveBytes({plain}));
}

TEST(VerifyArchive, AcceptsTheDemoLikeArchiveAndNamesWhatIsMissingOrDamaged) {
    TempArea area;
    WriteDemoLikeArchive(area.Fs(), area.Path("a.gz"));
    EXPECT_EQ(VerifyArchive(area.Fs(), area.Path("a.gz")), std::vector<std::string>{});
    const auto listing = ReadArchiveListing(area.Fs(), area.Path("a.gz"));
    EXPECT_EQ(listing.entries.size(), DemoLikeMembers().size());
    EXPECT_EQ(listing.announcedData, listing.dataAreaLength);

    auto members = DemoLikeMembers();
    members.erase(members.begin());  // Alarm.WAV
    std::string bytes = BuildArchiveBytes(members);
    bytes.insert(0, "x");  // and one stray byte in the data area
    area.WriteFile(area.Path("b.gz"), bytes);
    const auto problems = VerifyArchive(area.Fs(), area.Path("b.gz"));
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("data area"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("Alarm.WAV"), std::string::npos) << problems[1];
}

TEST(DemoLikeMembers, EveryRowOfTheThreeSetsSelectsAMember) {
    PackageEnv env;
    WriteDemoLikeArchive(env.area.Fs(), env.ArchivePath());
    env.Extract(7492);
    for (const auto& row : *FileSetRows(7492)) {
        const auto name = row.finalName.empty() ? row.memberName : row.finalName;
        EXPECT_TRUE(env.area.Fs().FileExists(env.DestFile(std::string(name)))) << name;
    }
}

}  // namespace
}  // namespace zd::test
