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
    EXPECT_EQ(SystemDrive(sys), "C:");
    sys.systemDirectory = "d:\\winnt\\system32";
    EXPECT_EQ(SystemDrive(sys), "d:");
    EXPECT_EQ(X86Folder(sys), "d:\\x86");
}

TEST(Locations, NothingIsCached) {
    FakeSystemInfo sys;
    sys.systemDirectory = "C:\\WINDOWS\\system32";
    EXPECT_EQ(GetSystemDir(sys), "C:\\WINDOWS\\system32");
    sys.systemDirectory = "E:\\W\\system32";
    EXPECT_EQ(GetSystemDir(sys), "E:\\W\\system32");
    EXPECT_EQ(SystemDrive(sys), "E:");
    sys.localAppData = "E:\\Users\\Other\\AppData\\Local";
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
        EXPECT_THROW(SystemDrive(sys), Error);
        EXPECT_THROW(X86Folder(sys), Error);
        EXPECT_THROW(SystemToolPath(sys, "cmd.exe"), Error);
        EXPECT_THROW(KillCommand(sys, "x.exe"), Error);
    }
}

struct ProfileCase {
    const char* name;
    std::string userName;                  // what the logon name says
    std::optional<std::string> localAppData;  // what the profile says; nothing: no folder
    std::optional<std::string> expected;      // nothing: an error
};

class VirtualStore : public testing::TestWithParam<ProfileCase> {};

// The folder is the profile's own, whatever the logon name: a name that
// another account's profile folder carries (a clash), a profile on another
// drive or under another name are all answered by the profile.
TEST_P(VirtualStore, ComesFromTheProfileNotTheUserName) {
    const ProfileCase& c = GetParam();
    FakeSystemInfo sys;
    sys.systemDirectory = "C:\\WINDOWS\\system32";
    sys.userName = c.userName;
    sys.localAppData = c.localAppData;
    if (!c.expected) {
        EXPECT_THROW(GetVirtualStoreDir(sys), Error);
        return;
    }
    EXPECT_EQ(GetVirtualStoreDir(sys), *c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, VirtualStore,
    testing::Values(
        ProfileCase{"Ordinary", "Tester", "C:\\Users\\Tester\\AppData\\Local",
                    "C:\\Users\\Tester\\AppData\\Local\\VirtualStore\\Program Files\\Zedozivu"},
        // A second "ann" got the profile folder "ann.CORP": "C:\Users\ann"
        // is the other account's.
        ProfileCase{"NameClash", "ann", "C:\\Users\\ann.CORP\\AppData\\Local",
                    "C:\\Users\\ann.CORP\\AppData\\Local\\VirtualStore\\Program Files\\Zedozivu"},
        ProfileCase{"ProfileOnAnotherDrive", "Tester", "D:\\Profiles\\Tester\\AppData\\Local",
                    "D:\\Profiles\\Tester\\AppData\\Local\\VirtualStore\\Program Files\\Zedozivu"},
        ProfileCase{"NoFolderIsAnError", "Tester", std::nullopt, std::nullopt},
        ProfileCase{"BlankFolderIsAnError", "Tester", "  ", std::nullopt}),
    [](const testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.name); });

// The service's configuration file and the default install root come from
// the system's folders: on a standard machine exactly the paths the setup
// always used; elsewhere where the system says, never the standard path.
struct SystemFolderCase {
    const char* name;
    const char* windows;
    const char* programFiles;
    const char* configuration;  // nullptr: an error
    const char* installRoot;
};

class SystemFolders : public testing::TestWithParam<SystemFolderCase> {};

TEST_P(SystemFolders, GiveThePaths) {
    const SystemFolderCase& c = GetParam();
    FakeSystemInfo sys;
    sys.windowsDirectory = c.windows;
    sys.programFiles = c.programFiles;
    if (c.configuration) {
        EXPECT_EQ(ServiceConfigurationPath(sys), c.configuration);
    } else {
        EXPECT_THROW(ServiceConfigurationPath(sys), Error);
    }
    EXPECT_EQ(DefaultInstallRoot(sys), c.installRoot);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, SystemFolders,
    testing::Values(
        SystemFolderCase{"Standard", "C:\\Windows", "C:\\Program Files", "C:\\Windows\\ZedozivuService.ini",
                         "C:\\Program Files"},
        SystemFolderCase{"ElsewhereOnAnotherDrive", "D:\\WINNT", "D:\\Programme", "D:\\WINNT\\ZedozivuService.ini",
                         "D:\\Programme"},
        SystemFolderCase{"BlanksAreNoPartOfTheFolders", " C:\\Windows ", " C:\\Program Files ",
                         "C:\\Windows\\ZedozivuService.ini", "C:\\Program Files"},
        // No Windows folder: no path is made up (the registration fails
        // with a message); no Program Files folder: the path box starts
        // empty.
        SystemFolderCase{"NoneKnown", "", "", nullptr, ""}),
    [](const testing::TestParamInfo<SystemFolderCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zd
