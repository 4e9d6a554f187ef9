/*
 * Runs the start-up, desktop and start menu shortcut deletions against a JobWorld and compares
 * what is left in the folders, which calls reached the file system and which error came out. A
 * test places its files first, then calls the operations with w.ports, then reads the listings,
 * w.fs.calls or w.log. Two parameterized fixtures build on the plain one: one runs a table of
 * start menu contents, the other a table of read-only links that stop an operation midway. The
 * operations speak to the caller through a thrown Error, so several tests also require that no
 * message was shown.
 */
#include "uninstall/shortcut_removal.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "tests/fakes/job_world.h"

namespace zd::test {
namespace {

// The deletions go by these exact names, so a changed letter here would place files that the
// operations leave alone.
const std::string kProgram = "Zedozivu Anti-Malware Suite.lnk";
const std::string kManual = "Zedozivu Anti-Malware User Manual.lnk";

using Names = std::vector<std::string>;

// The test framework builds a new fixture object for each test, so the folders, the log and the
// call record in w start afresh and no test sees another's files.
class ShortcutRemovalTest : public ::testing::Test {
protected:
    std::string In(const std::string& folder, const std::string& name) { return folder + "\\" + name; }
    // The result is compared as an ordered vector. Folders carry a trailing backslash, as in
    // "Programs\\", and the expected lists are written in byte order of the names: "Other.lnk"
    // comes before the Zedozivu links.
    Names List(const std::string& folder) { return w.area.List(folder); }

    JobWorld w;
};

// The world starts with a desktop, a start-up folder and a start menu holding an empty Programs
// folder, but no product folder. A missing link or folder must be passed over without an error.
TEST_F(ShortcutRemovalTest, NothingPresentChangesNothing) {
    DeleteStartUpShortcut(w.ports);
    DeleteDesktopShortcut(w.ports);
    DeleteStartMenuShortcut(w.ports);
    EXPECT_EQ(List(w.Desktop()), Names{});
    EXPECT_EQ(List(w.StartUp()), Names{});
    EXPECT_EQ(List(w.StartMenu()), Names{"Programs\\"});
    EXPECT_EQ(List(w.StartMenu() + "\\Programs"), Names{});
    EXPECT_TRUE(w.ui.messages.empty());
    // Only opening and looking, no deletion.
    for (const std::string& call : w.fs.calls) {
        // With position 0, rfind can match only at the start of the string, so this is a prefix
        // test. A recorded DeleteFile or RemoveIfEmpty would fail it and be printed.
        EXPECT_TRUE(call.rfind("Look ", 0) == 0 || call.rfind("OpenFolder ", 0) == 0) << call;
    }
}

TEST_F(ShortcutRemovalTest, EachOperationAsksForItsOwnFolderByName) {
    DeleteStartUpShortcut(w.ports);
    DeleteDesktopShortcut(w.ports);
    DeleteStartMenuShortcut(w.ports);
    std::vector<std::string> lookups;
    for (const std::string& e : w.log) {
        // The prefix is eight characters long, so "folder: AllUsersDesktop" gives
        // "AllUsersDesktop".
        if (e.rfind("folder: ", 0) == 0) lookups.push_back(e.substr(8));
    }
    // The order is that of the three calls above. The exact comparison also shows that each
    // operation makes a single lookup and asks for the shared folder of all users.
    EXPECT_EQ(lookups, (std::vector<std::string>{"AllUsersStartup", "AllUsersDesktop", "AllUsersStartMenu"}));
}

// In the start-up folder the manual link is not the operation's business, unlike on the desktop,
// where both links go.
TEST_F(ShortcutRemovalTest, StartUpRemovesOnlyTheProgramLink) {
    w.Write(In(w.StartUp(), kProgram));
    w.Write(In(w.StartUp(), kManual));
    w.Write(In(w.StartUp(), "Other.lnk"));
    DeleteStartUpShortcut(w.ports);
    EXPECT_EQ(List(w.StartUp()), (Names{"Other.lnk", kManual}));
}

TEST_F(ShortcutRemovalTest, DesktopRemovesBothLinksAndLeavesOtherNames) {
    w.Write(In(w.Desktop(), kProgram));
    w.Write(In(w.Desktop(), kManual));
    // This name and the next differ from the program link only by a suffix or by the extension, so
    // a deletion by pattern or by name without extension would take them too.
    w.Write(In(w.Desktop(), "Zedozivu Anti-Malware Suite (2).lnk"));
    w.Write(In(w.Desktop(), "Zedozivu Anti-Malware Suite.url"));
    DeleteDesktopShortcut(w.ports);
    EXPECT_EQ(List(w.Desktop()), (Names{"Zedozivu Anti-Malware Suite (2).lnk", "Zedozivu Anti-Malware Suite.url"}));
}

TEST_F(ShortcutRemovalTest, DesktopTestsForFilesNotFolders) {
    // A folder bearing the link's name is not a link: it stays, no failure.
    w.area.MakeFolder(In(w.Desktop(), kProgram));
    w.Write(In(w.Desktop(), kManual));
    DeleteDesktopShortcut(w.ports);
    // The trailing backslash shows that what is left is the folder. The manual link is gone, so
    // the operation went on to its second name after passing over the first.
    EXPECT_EQ(List(w.Desktop()), Names{kProgram + "\\"});
}

// The same two link names are placed in folders that the shell lookup does not return. Both must
// survive all three operations.
TEST_F(ShortcutRemovalTest, PerUserFoldersAreNotTouched) {
    const std::string userDesktop = w.area.Path("UserDesktop");
    const std::string userMenu = w.area.Path("UserStartMenu\\Programs\\Zedozivu");
    const std::string userStartUp = w.area.Path("UserStartUp");
    for (const std::string& folder : {userDesktop, userMenu, userStartUp}) {
        w.Write(In(folder, kProgram));
        w.Write(In(folder, kManual));
    }
    DeleteStartUpShortcut(w.ports);
    DeleteDesktopShortcut(w.ports);
    DeleteStartMenuShortcut(w.ports);
    for (const std::string& folder : {userDesktop, userMenu, userStartUp}) {
        EXPECT_EQ(List(folder), (Names{kProgram, kManual})) << folder;
    }
}

// The product's start-menu folder: what stays after DeleteStartMenuShortcut.
struct StartMenuCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    Names productMenu;   // files to place in Programs\Zedozivu ("sub\x" places a subfolder)
    Names startMenu;     // files to place directly in the start menu
    // False only where the program link lies inside the product's folder, since its removal takes
    // the folder along.
    bool folderStays;
    // Compared only when folderStays is true; otherwise there is no folder to list and it is left
    // empty.
    Names productMenuAfter;
    Names startMenuAfter;
};

// The base already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class StartMenuRemovalTest : public ShortcutRemovalTest, public ::testing::WithParamInterface<StartMenuCase> {};

TEST_P(StartMenuRemovalTest, LeavesWhatIsExpected) {
    const StartMenuCase& c = GetParam();
    // Made even for a case without files, so that such a case tests an empty folder and not a
    // missing one.
    w.area.MakeFolder(w.ProductMenu());
    for (const std::string& f : c.productMenu) w.Write(In(w.ProductMenu(), f));
    for (const std::string& f : c.startMenu) w.Write(In(w.StartMenu(), f));
    DeleteStartMenuShortcut(w.ports);
    // An assertion that ends the test, because listing the folder has a meaning only if its
    // presence is as expected.
    ASSERT_EQ(w.Folder(w.ProductMenu()), c.folderStays);
    if (c.folderStays) {
        EXPECT_EQ(List(w.ProductMenu()), c.productMenuAfter);
    }
    EXPECT_EQ(List(w.StartMenu()), c.startMenuAfter);
    EXPECT_TRUE(w.ui.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartMenuRemovalTest,
    ::testing::Values(
        StartMenuCase{"EmptyFolderStays", {}, {}, true, {}, {"Programs\\"}},
        StartMenuCase{"OnlyManualLinkFolderStaysEmpty", {kManual}, {}, true, {}, {"Programs\\"}},
        StartMenuCase{"OtherFilesWithoutProgramLinkStay",
                      {kManual, "Readme.txt", "Tools\\Tool.lnk"},
                      {},
                      true,
                      {"Readme.txt", "Tools\\"},
                      {"Programs\\"}},
        StartMenuCase{"ProgramLinkTakesTheFolderWithIt",
                      {kProgram, kManual, "Readme.txt", "Tools\\Tool.lnk"},
                      {},
                      false,
                      {},
                      {"Programs\\"}},
        StartMenuCase{"ProgramLinkOutsidePrograms",
                      {},
                      {kProgram, kManual, "Other.lnk"},
                      true,
                      {},
                      {"Other.lnk", "Programs\\", kManual}}),
    [](const ::testing::TestParamInfo<StartMenuCase>& info) { return std::string(info.param.name); });

// Read-only files beside the program link, even in a subfolder, do not save the folder. The link
// itself is writable here, since a read-only one stops the operation before the folder is touched.
TEST_F(ShortcutRemovalTest, StartMenuFolderGoesWithReadOnlyContent) {
    w.Write(In(w.ProductMenu(), kProgram));
    w.WriteReadOnly(In(w.ProductMenu(), "Sub\\Locked.lnk"));
    w.WriteReadOnly(In(w.ProductMenu(), "Locked.txt"));
    DeleteStartMenuShortcut(w.ports);
    EXPECT_FALSE(w.Folder(w.ProductMenu()));
    EXPECT_TRUE(w.Folder(w.StartMenu() + "\\Programs"));
}

// The link directly in the start menu is handled after the product's folder, so a missing folder
// must not end the operation early.
TEST_F(ShortcutRemovalTest, MissingProductMenuStillRemovesTheOuterProgramLink) {
    w.Write(In(w.StartMenu(), kProgram));
    DeleteStartMenuShortcut(w.ports);
    EXPECT_FALSE(w.File(In(w.StartMenu(), kProgram)));
}

// A read-only link cannot be deleted without force: the operation stops at
// that step and the failure reaches the caller.
struct ReadOnlyCase {
    const char* name;
    // Takes the real deletion function, so one test body serves all three operations.
    std::function<void(Ports&)> operation;
    std::string readOnly;       // relative to the area
    Names present;              // also placed (relative to the area)
    Names stillThere;           // after the failure (relative to the area)
    // Files deleted before the failing step. Nothing restores them when the operation throws.
    Names gone;
};

class ReadOnlyLinkTest : public ShortcutRemovalTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnlyLinkTest, StopsTheOperationAndReachesTheCaller) {
    const ReadOnlyCase& c = GetParam();
    for (const std::string& f : c.present) w.Write(w.area.Path(f));
    w.WriteReadOnly(w.area.Path(c.readOnly));
    EXPECT_THROW(c.operation(w.ports), Error);
    EXPECT_TRUE(w.File(w.area.Path(c.readOnly)));
    for (const std::string& f : c.stillThere) EXPECT_TRUE(w.File(w.area.Path(f))) << f;
    for (const std::string& f : c.gone) EXPECT_FALSE(w.File(w.area.Path(f))) << f;
    EXPECT_TRUE(w.ui.messages.empty());
}

// The cases pin the order of steps. On the desktop the program link goes first: if it is read-only
// the manual link stays, and if the manual link is read-only the program link is already gone. In
// the start menu the manual link goes first, then the program link, then the folder, then the
// outer link.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOnlyLinkTest,
    ::testing::Values(
        ReadOnlyCase{"StartUp", DeleteStartUpShortcut, "StartUp\\" + kProgram, {}, {}, {}},
        ReadOnlyCase{"DesktopProgramLinkKeepsManualLink",
                     DeleteDesktopShortcut,
                     "Desktop\\" + kProgram,
                     {"Desktop\\" + kManual},
                     {"Desktop\\" + kManual},
                     {}},
        ReadOnlyCase{"DesktopManualLinkAfterProgramLink",
                     DeleteDesktopShortcut,
                     "Desktop\\" + kManual,
                     {"Desktop\\" + kProgram},
                     {},
                     {"Desktop\\" + kProgram}},
        ReadOnlyCase{"StartMenuManualLinkStopsBeforeProgramLink",
                     DeleteStartMenuShortcut,
                     "StartMenu\\Programs\\Zedozivu\\" + kManual,
                     {"StartMenu\\Programs\\Zedozivu\\" + kProgram, "StartMenu\\" + kProgram},
                     {"StartMenu\\Programs\\Zedozivu\\" + kProgram, "StartMenu\\" + kProgram},
                     {}},
        ReadOnlyCase{"StartMenuProgramLinkKeepsFolderAndOuterLink",
                     DeleteStartMenuShortcut,
                     "StartMenu\\Programs\\Zedozivu\\" + kProgram,
                     {"StartMenu\\Programs\\Zedozivu\\" + kManual, "StartMenu\\Programs\\Zedozivu\\Readme.txt",
                      "StartMenu\\" + kProgram},
                     {"StartMenu\\Programs\\Zedozivu\\Readme.txt", "StartMenu\\" + kProgram},
                     {"StartMenu\\Programs\\Zedozivu\\" + kManual}}),
    [](const ::testing::TestParamInfo<ReadOnlyCase>& info) { return std::string(info.param.name); });

TEST_F(ShortcutRemovalTest, FailingLookupReachesTheCaller) {
    w.Write(In(w.Desktop(), kProgram));
    // Makes each later folder lookup fail, so the three operations must all throw before they can
    // reach a file.
    w.shell.failLookup = true;
    EXPECT_THROW(DeleteDesktopShortcut(w.ports), Error);
    EXPECT_THROW(DeleteStartMenuShortcut(w.ports), Error);
    EXPECT_THROW(DeleteStartUpShortcut(w.ports), Error);
    EXPECT_TRUE(w.File(In(w.Desktop(), kProgram)));
}

TEST_F(ShortcutRemovalTest, DeletionsAreNotForced) {
    w.Write(In(w.Desktop(), kProgram));
    w.Write(In(w.ProductMenu(), kProgram));
    DeleteDesktopShortcut(w.ports);
    DeleteStartMenuShortcut(w.ports);
    // The whole record is compared, so an extra or reordered call fails too. A forced deletion
    // would carry "(forced)" at its end. The start menu is opened one level at a time down to the
    // product's folder. The manual links are absent, so they give a Look without a DeleteFile, and
    // the listing after the program link's deletion finds nothing more to delete.
    EXPECT_EQ(w.fs.calls, (std::vector<std::string>{
                              "OpenFolder " + w.Desktop(),
                              "Look " + In(w.Desktop(), kProgram),
                              "DeleteFile " + In(w.Desktop(), kProgram),
                              "Look " + In(w.Desktop(), kManual),
                              "OpenFolder " + w.StartMenu(),
                              "OpenFolder " + w.StartMenu() + "\\Programs",
                              "OpenFolder " + w.ProductMenu(),
                              "Look " + In(w.ProductMenu(), kManual),
                              "Look " + In(w.ProductMenu(), kProgram),
                              "DeleteFile " + In(w.ProductMenu(), kProgram),
                              "List " + w.ProductMenu(),
                              "RemoveIfEmpty " + w.ProductMenu(),
                              "Look " + In(w.StartMenu(), kProgram),
                          }));
}

}  // namespace
}  // namespace zd::test
