#include "system/locations.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/error.h"
#include "system/commands.h"
#include "tests/fakes/fakes.h"

namespace zd {
namespace {

using test::FakeSystemInfo;

TEST(Locations, SystemDirIsExactlyWhatTheSystemReports) {
    FakeSystemInfo sys;
    sys.systemDirectory = "C:\\WINDOWS\\system32";
    EXPECT_EQ(GetSystemDir(sys), "C:\\WINDOWS\\system32");
    // Blanks around it are not part of the folder.
    sys.systemDirectory = "C:\\WINDOWS\\system32  ";
    EXPECT_EQ(GetSystemDir(sys), "C:\\WINDOWS\\system32");
}

TEST(Locations, SystemDriveKeepsTheLetterCaseOfTheSystem) {
    FakeSystemInfo sys;
    sys.systemDirectory = "C:\\WINDOWS\\system32";
    EXPECT_EQ(GetSys32Loc(sys), "C:");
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

// No path may be formed from a system directory that is not there: it
// would name the current drive's root ("\cmd.exe", "\x86"). The adapter
// answers empty when the system reports none or one too long for its
// buffer.
TEST(Locations, NoDirectoryReportedIsAnError) {
    for (const std::string& reported : {std::string(), std::string("   ")}) {
        FakeSystemInfo sys;
        sys.systemDirectory = reported;
        EXPECT_THROW(GetSystemDir(sys), Error);
        EXPECT_THROW(GetSys32Loc(sys), Error);
        EXPECT_THROW(X86Folder(sys), Error);
        EXPECT_THROW(GetVirtualStoreDir(sys), Error);
        EXPECT_THROW(SystemToolPath(sys, "cmd.exe"), Error);
        EXPECT_THROW(KillCommand(sys, "x.exe"), Error);
    }
}

struct UserNameCase {
    const char* name;
    std::optional<std::string> userName;  // nothing: the system reports no name
    std::string expectedComponent;
};

class VirtualStore : public testing::TestWithParam<UserNameCase> {};

TEST_P(VirtualStore, UserNameComponent) {
    const UserNameCase& c = GetParam();
    FakeSystemInfo sys;
    sys.systemDirectory = "C:\\WINDOWS\\system32";
    sys.userName = c.userName.value_or("Tester");
    sys.userNameKnown = c.userName.has_value();
    EXPECT_EQ(GetVirtualStoreDir(sys),
              "C:\\Users\\" + c.expectedComponent + "\\AppData\\Local\\VirtualStore\\Program Files\\Zedozivu");
}

INSTANTIATE_TEST_SUITE_P(
    Names, VirtualStore,
    testing::Values(UserNameCase{"Ordinary", "Tester", "Tester"}, UserNameCase{"OneCharacter", "A", "A"},
                    UserNameCase{"BlanksKept", " Ann Lee ", " Ann Lee "},
                    UserNameCase{"LongestThatFits", std::string(254, 'u'), std::string(254, 'u')},
                    UserNameCase{"NoNameIsTheAdministrator", std::nullopt, "Administrator"},
                    UserNameCase{"AnEmptyNameStaysEmpty", "", ""}),
    [](const testing::TestParamInfo<UserNameCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zd
