#include "system/locations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>

#include "platform/error.h"
#include "system/commands.h"
#include "tests/fakes/fakes.h"

namespace zd {
namespace {

using test::FakeSystemInfo;

// Records the buffers the core hands to the system calls.
class RecordingSystemInfo : public FakeSystemInfo {
public:
    std::uint32_t GetSystemDirectoryRaw(char* buffer, std::uint32_t size) override {
        dirSize = size;
        dirBufferOnEntry.assign(buffer, size);
        if (writeNothing) return 0;
        return FakeSystemInfo::GetSystemDirectoryRaw(buffer, size);
    }
    bool GetUserNameRaw(char* buffer, std::uint32_t* length) override {
        nameSizeOnEntry = *length;
        nameBufferOnEntry.assign(buffer, *length);
        return FakeSystemInfo::GetUserNameRaw(buffer, length);
    }
    bool writeNothing = false;
    std::uint32_t dirSize = 0;
    std::string dirBufferOnEntry;
    std::uint32_t nameSizeOnEntry = 0;
    std::string nameBufferOnEntry;
};

TEST(Locations, SystemDirIsExactlyWhatTheSystemReports) {
    RecordingSystemInfo sys;
    sys.systemDirectory = "C:\\WINDOWS\\system32";
    EXPECT_EQ(GetSystemDir(sys), "C:\\WINDOWS\\system32");
    EXPECT_EQ(sys.dirSize, 206u);
    EXPECT_EQ(sys.dirBufferOnEntry, std::string(206, ' '));
}

TEST(Locations, SystemDriveKeepsTheLetterCaseOfTheSystem) {
    RecordingSystemInfo sys;
    sys.systemDirectory = "C:\\WINDOWS\\system32";
    EXPECT_EQ(GetSys32Loc(sys), "C:");
    EXPECT_EQ(sys.dirSize, 206u);
    sys.systemDirectory = "d:\\winnt\\system32";
    EXPECT_EQ(GetSys32Loc(sys), "d:");
    EXPECT_EQ(X86Folder(sys), "d:\\x86");
}

TEST(Locations, NothingIsCached) {
    FakeSystemInfo sys;
    sys.systemDirectory = "C:\\WINDOWS\\system32";
    EXPECT_EQ(GetSystemDir(sys), "C:\\WINDOWS\\system32");
    sys.systemDirectory = "E:\\W\\system32";
    EXPECT_EQ(GetSystemDir(sys), "E:\\W\\system32");
    EXPECT_EQ(GetSys32Loc(sys), "E:");
    sys.userName = "Other";
    EXPECT_EQ(GetVirtualStoreDir(sys), "E:\\Users\\Other\\AppData\\Local\\VirtualStore\\Program Files\\Zedozivu");
}

TEST(Locations, LongestDirectoryThatFitsTheBuffer) {
    FakeSystemInfo sys;
    // 205 characters and the NUL fill the 206-character buffer.
    sys.systemDirectory = "C:\\" + std::string(202, 'a');
    EXPECT_EQ(GetSystemDir(sys), sys.systemDirectory);
    EXPECT_EQ(GetSys32Loc(sys), "C:");
}

// No path may be formed from a system directory that is not there: it
// would name the current drive's root ("\cmd.exe", "\x86").
TEST(Locations, NoDirectoryReportedIsAnError) {
    RecordingSystemInfo none;
    none.writeNothing = true;
    // Too long for the buffer: the system writes nothing either.
    FakeSystemInfo longer;
    longer.systemDirectory = "C:\\" + std::string(203, 'a');
    // A NUL with nothing but blanks in front of it.
    FakeSystemInfo empty;
    empty.systemDirectory = "";
    for (SystemInfo* sys : std::initializer_list<SystemInfo*>{&none, &longer, &empty}) {
        EXPECT_THROW(GetSystemDir(*sys), Error);
        EXPECT_THROW(GetSys32Loc(*sys), Error);
        EXPECT_THROW(X86Folder(*sys), Error);
        EXPECT_THROW(GetVirtualStoreDir(*sys), Error);
        EXPECT_THROW(SystemToolPath(*sys, "cmd.exe"), Error);
        EXPECT_THROW(KillCommand(*sys, "x.exe"), Error);
    }
}

struct UserNameCase {
    const char* name;
    std::string userName;
    std::optional<std::int64_t> reportedLength;
    std::string expectedComponent;
};

class VirtualStore : public testing::TestWithParam<UserNameCase> {};

TEST_P(VirtualStore, UserNameComponent) {
    const UserNameCase& c = GetParam();
    RecordingSystemInfo sys;
    sys.systemDirectory = "C:\\WINDOWS\\system32";
    sys.userName = c.userName;
    sys.reportedUserNameLength = c.reportedLength;
    EXPECT_EQ(GetVirtualStoreDir(sys),
              "C:\\Users\\" + c.expectedComponent + "\\AppData\\Local\\VirtualStore\\Program Files\\Zedozivu");
    EXPECT_EQ(sys.nameSizeOnEntry, 255u);
    EXPECT_EQ(sys.nameBufferOnEntry, std::string(255, ' '));
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, VirtualStore,
    testing::Values(UserNameCase{"Ordinary", "Tester", std::nullopt, "Tester"},
                    UserNameCase{"OneCharacter", "A", std::nullopt, "A"},
                    UserNameCase{"BlanksKept", " Ann Lee ", std::nullopt, " Ann Lee "},
                    UserNameCase{"LongestThatFits", std::string(254, 'u'), std::nullopt, std::string(254, 'u')},
                    UserNameCase{"ZeroLength", "Tester", 0, "Administrator"},
                    UserNameCase{"NegativeLength", "Tester", -1, "Administrator"},
                    UserNameCase{"LengthOneIsAnEmptyName", "Tester", 1, ""},
                    UserNameCase{"ShorterLengthCutsTheName", "Tester", 4, "Tes"}),
    [](const testing::TestParamInfo<UserNameCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zd
