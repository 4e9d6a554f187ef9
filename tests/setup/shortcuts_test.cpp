/*
 * Checks the three operations that place links for all users: on the desktop, in the Start menu's
 * product folder and in the start-up folder. A test builds a Rig, may put old files or folders in
 * the way, runs the operation through a Ports, then compares the event log, the specs the fake
 * shell saved and the contents of the temp area. Shell and file system write to one log, so
 * lookup, deletion and saving can be compared as a single sequence. FullDisk takes the place of
 * the logging file system where a write has to fail.
 */
#include "setup/shortcuts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/error.h"
#include "platform/forwarding_filesystem.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/temp_area.h"
#include "tests/fakes/logging_filesystem.h"

namespace zd {
namespace {

using test::EventLog;

constexpr const char* kProgramLink = "Zedozivu Anti-Malware Suite.lnk";
constexpr const char* kManualLink = "Zedozivu Anti-Malware User Manual.lnk";

// All-users folders inside a temp area; the shell is the fake one, whose
// link files hold a small text.
struct Rig {
    // Members are initialised in the order of their declaration, so this order matters: fs needs
    // area and log, the paths need area, and ports refers to the objects above it.
    EventLog log;
    test::TempArea area;
    test::LoggingFileSystem fs{area.Fs(), log};
    std::string desktop = area.Path("Desktop");
    std::string startMenu = area.Path("Start Menu");
    std::string startUp = area.Path("Start Menu") + "\\Programs\\StartUp";
    std::string menuFolder = startMenu + "\\Programs\\Zedozivu";
    test::FakeShell shell{
        {{"AllUsersDesktop", desktop}, {"AllUsersStartMenu", startMenu}, {"AllUsersStartup", startUp}}, &log};
    test::FakeUi ui;
    test::FakeProcesses processes;
    test::FakeSystemInfo system;
    test::FakeClock clock;
    Ports ports{fs, shell, processes, system, ui, clock};

    // Making the start-up folder also makes the Programs folder above it, which
    // CreateStartMenuShortcut needs. The product folder in menuFolder is left out, so that a test
    // can see it being created. Calls on area bypass the logging file system and so add nothing to
    // the log.
    Rig() {
        area.MakeFolder(desktop);
        area.MakeFolder(startUp);
    }
};

// The log without the bytes written into the link files.
EventLog Changes(const EventLog& log) {
    EventLog out;
    for (const auto& e : log) {
        // rfind with position 0 matches at the start of the entry only, so a path that happens to
        // contain "append: " is kept.
        if (e.rfind("append: ", 0) != 0) out.push_back(e);
    }
    return out;
}

// Checks a whole program link against the install root: for root "C:\Program Files" the target is
// "C:\Program Files\Zedozivu\Zedozivu +.exe" and the working directory is the folder that holds
// it. The root is joined as given, so pass it without a trailing backslash.
void ExpectProgramLink(const ShortcutSpec& s, const std::string& linkPath, const std::string& root) {
    EXPECT_EQ(s.linkPath, linkPath);
    EXPECT_EQ(s.target, root + "\\Zedozivu\\Zedozivu +.exe");
    EXPECT_EQ(s.description, "Opens Zedozivu Anti-Malware");
    EXPECT_EQ(s.workingDirectory, root + "\\Zedozivu");
    EXPECT_EQ(static_cast<int>(s.windowStyle), 1);
}

void ExpectManualLink(const ShortcutSpec& s, const std::string& linkPath, const std::string& root) {
    EXPECT_EQ(s.linkPath, linkPath);
    EXPECT_EQ(s.target, root + "\\Zedozivu\\Documentation.pdf");
    EXPECT_EQ(s.description, "Opens Zedozivu Anti-Malware's Documentation");
    EXPECT_EQ(s.workingDirectory, root + "\\Zedozivu");
    EXPECT_EQ(static_cast<int>(s.windowStyle), 1);
}

// On an empty desktop the log holds no deletion at all, so an attempt to delete a link that is not
// there would show up here as an extra entry.
TEST(CreateDesktopShortcut, WritesProgramThenManualLink) {
    Rig rig;
    CreateDesktopShortcut(rig.ports, "C:\\Program Files");
    const std::string p = rig.desktop + "\\" + kProgramLink;
    const std::string m = rig.desktop + "\\" + kManualLink;
    EXPECT_EQ(Changes(rig.log), (EventLog{"folder: AllUsersDesktop", "save: " + p, "create file: " + p, "save: " + m,
                                          "create file: " + m}));
    // ASSERT rather than EXPECT: the test must stop here when the count is wrong, since the next
    // lines index into saved.
    ASSERT_EQ(rig.shell.saved.size(), 2u);
    ExpectProgramLink(rig.shell.saved[0], p, "C:\\Program Files");
    ExpectManualLink(rig.shell.saved[1], m, "C:\\Program Files");
    EXPECT_EQ(rig.area.List(rig.desktop), (std::vector<std::string>{kProgramLink, kManualLink}));
}

TEST(CreateDesktopShortcut, ClearsOldLinksBeforeWritingAndDoesNotDuplicate) {
    Rig rig;
    const std::string p = rig.desktop + "\\" + kProgramLink;
    const std::string m = rig.desktop + "\\" + kManualLink;
    rig.area.WriteFile(p, "old program link");
    rig.area.WriteFile(m, "old manual link");
    CreateDesktopShortcut(rig.ports, "D:\\Apps");
    // Both old links go before the first new one is saved; deleting and saving link by link would
    // give another order and fail.
    EXPECT_EQ(Changes(rig.log), (EventLog{"folder: AllUsersDesktop", "delete file: " + p, "delete file: " + m,
                                          "save: " + p, "create file: " + p, "save: " + m, "create file: " + m}));
    EXPECT_EQ(rig.area.List(rig.desktop), (std::vector<std::string>{kProgramLink, kManualLink}));
    // The name alone does not prove a replacement. The fake link's text contains the target, so
    // finding the new root in it shows that the old content is gone.
    EXPECT_NE(rig.area.ReadFile(p).find("D:\\Apps\\Zedozivu\\Zedozivu +.exe"), std::string::npos);

    // Again: replaced, still two.
    CreateDesktopShortcut(rig.ports, "D:\\Apps");
    EXPECT_EQ(rig.area.List(rig.desktop), (std::vector<std::string>{kProgramLink, kManualLink}));
}

// A folder may occupy the program link's name. It is removed with all it holds, and the link file
// then takes its place.
TEST(CreateDesktopShortcut, FolderBearingTheProgramLinkNameIsDeletedWithItsContents) {
    Rig rig;
    const std::string p = rig.desktop + "\\" + kProgramLink;
    rig.area.MakeFolder(p + "\\inner");
    rig.area.WriteFile(p + "\\inner\\locked.txt", "x");
    // The read-only mark is what makes the forced deletion in the expected log matter.
    rig.area.SetReadOnly(p + "\\inner\\locked.txt");
    CreateDesktopShortcut(rig.ports, "C:\\Program Files");
    const std::string m = rig.desktop + "\\" + kManualLink;
    // The folder goes level by level, forced, each level opened inside the
    // one above.
    EXPECT_EQ(Changes(rig.log), (EventLog{"folder: AllUsersDesktop", "delete file (forced): " + p + "\\inner\\locked.txt",
                                          "remove folder if empty: " + p + "\\inner", "remove folder if empty: " + p,
                                          "save: " + p, "create file: " + p, "save: " + m, "create file: " + m}));
    EXPECT_TRUE(rig.area.Fs().FileExists(p));
}

// The manual link's name is treated differently from the program link's: a folder there is left
// alone and the operation ends with an error. Since the program link is written first, it already
// exists by then and is not rolled back.
TEST(CreateDesktopShortcut, FolderBearingTheManualLinkNameMakesTheWriteFail) {
    Rig rig;
    const std::string p = rig.desktop + "\\" + kProgramLink;
    const std::string m = rig.desktop + "\\" + kManualLink;
    rig.area.MakeFolder(m);
    rig.area.WriteFile(m + "\\keep.txt", "x");
    try {
        CreateDesktopShortcut(rig.ports, "C:\\Program Files");
        FAIL() << "no error";
    } catch (const Error& e) {
        // The message ends after the quoted path here; a reason follows it only when the failed
        // write supplies one, as in the full-disk test below.
        EXPECT_EQ(std::string(e.Description()), "Unable to save shortcut \"" + m + "\".");
    }
    // No deletion for the manual link's folder; the program link stays written.
    EXPECT_EQ(Changes(rig.log), (EventLog{"folder: AllUsersDesktop", "save: " + p, "create file: " + p}));
    EXPECT_TRUE(rig.area.Fs().FileExists(p));
    EXPECT_TRUE(rig.area.Fs().FileExists(m + "\\keep.txt"));
}

// Link files whose writes fail as on a full disk.
class FullDisk : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    // Link files are reached through a folder opened here, so wrapping that folder is enough to
    // make their writes fail. A null result is passed on unwrapped, so the caller still sees that
    // the folder could not be opened.
    std::unique_ptr<OpenedFolder> OpenShellFolder(const std::string& path) override {
        auto folder = inner_.OpenShellFolder(path);
        if (!folder) return folder;
        return std::make_unique<Folder>(std::move(folder));
    }

private:
    class File : public HeldFile {
    public:
        explicit File(std::unique_ptr<HeldFile> file) : file_(std::move(file)) {}
        // Half of the data goes to the real file before the failure is reported, so 100 bytes
        // leave 50 on disk. Without that remnant the test could not tell a removed part file from
        // one that never received data.
        bool Write(const void* data, std::size_t size) override {
            file_->Write(data, size / 2);  // part of it lands
            return false;
        }
        // This text becomes the end of the error's description, after the quoted link path.
        std::string FailureReason() const override { return "There is not enough space on the disk."; }
        void Close() override { file_->Close(); }
        void CheckInPlace() override { file_->CheckInPlace(); }

    private:
        std::unique_ptr<HeldFile> file_;
    };
    class Folder : public ForwardingFolder {
    public:
        using ForwardingFolder::ForwardingFolder;
        // The real file is created in the temp area and only its handle is wrapped, so a link left
        // behind would be listed there.
        std::unique_ptr<HeldFile> CreateNewFile(const std::string& name) override {
            return std::make_unique<File>(inner_->CreateNewFile(name));
        }
    };
};

// A failed write must remove the part already written and carry the file's reason into the error.
// It also ends the operation: the manual link is not attempted after the program link has failed.
TEST(CreateDesktopShortcut, FailedWriteLeavesNoPartLinkAndSaysWhy) {
    Rig rig;
    const std::string p = rig.desktop + "\\" + kProgramLink;
    FullDisk fs(rig.area.Fs());
    // The rig's own ports use the logging file system, so a second set is built that differs in
    // the file system alone.
    Ports ports{fs, rig.shell, rig.processes, rig.system, rig.ui, rig.clock};
    try {
        CreateDesktopShortcut(ports, "C:\\Program Files");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.Description()),
                  "Unable to save shortcut \"" + p + "\". There is not enough space on the disk.");
    }
    // Empty means both that the half-written program link was removed and that no manual link
    // followed.
    EXPECT_TRUE(rig.area.List(rig.desktop).empty());
}

// The install root is not normalised: "C:\Program Files\" joined with "\Zedozivu" keeps both
// backslashes. The test fixes this result, so tidying the path would change what is written into
// the links.
TEST(CreateDesktopShortcut, TrailingBackslashGivesDoubledBackslashes) {
    Rig rig;
    CreateDesktopShortcut(rig.ports, "C:\\Program Files\\");
    ASSERT_EQ(rig.shell.saved.size(), 2u);
    EXPECT_EQ(rig.shell.saved[0].target, "C:\\Program Files\\\\Zedozivu\\Zedozivu +.exe");
    EXPECT_EQ(rig.shell.saved[0].workingDirectory, "C:\\Program Files\\\\Zedozivu");
    EXPECT_EQ(rig.shell.saved[1].target, "C:\\Program Files\\\\Zedozivu\\Documentation.pdf");
}

// The folder lookup comes first, so when it fails nothing has been deleted or saved yet.
TEST(CreateDesktopShortcut, LookupFailureWritesNothing) {
    Rig rig;
    rig.shell.failLookup = true;
    EXPECT_THROW(CreateDesktopShortcut(rig.ports, "C:\\Program Files"), Error);
    EXPECT_TRUE(rig.shell.saved.empty());
    EXPECT_TRUE(rig.area.List(rig.desktop).empty());
}

// The product folder is created after the lookup and before the first save, because the links are
// written into it.
TEST(CreateStartMenuShortcut, CreatesTheProductFolderThenWritesBothLinks) {
    Rig rig;
    const std::string p = rig.menuFolder + "\\" + kProgramLink;
    const std::string m = rig.menuFolder + "\\" + kManualLink;
    CreateStartMenuShortcut(rig.ports, "C:\\Program Files");
    EXPECT_EQ(Changes(rig.log), (EventLog{"folder: AllUsersStartMenu", "create folder: " + rig.menuFolder,
                                          "save: " + p, "create file: " + p, "save: " + m, "create file: " + m}));
    ASSERT_EQ(rig.shell.saved.size(), 2u);
    ExpectProgramLink(rig.shell.saved[0], p, "C:\\Program Files");
    ExpectManualLink(rig.shell.saved[1], m, "C:\\Program Files");
}

// An existing product folder gives no "create folder" entry. Only the two link names are cleared
// in it, so a neighbour such as Readme.lnk keeps its content.
TEST(CreateStartMenuShortcut, ExistingFolderKeptWithItsOtherFiles) {
    Rig rig;
    const std::string p = rig.menuFolder + "\\" + kProgramLink;
    const std::string m = rig.menuFolder + "\\" + kManualLink;
    rig.area.MakeFolder(rig.menuFolder);
    rig.area.WriteFile(rig.menuFolder + "\\Readme.lnk", "other");
    rig.area.WriteFile(p, "old");
    rig.area.WriteFile(m, "old");
    CreateStartMenuShortcut(rig.ports, "C:\\Program Files");
    EXPECT_EQ(Changes(rig.log), (EventLog{"folder: AllUsersStartMenu", "delete file: " + p, "delete file: " + m,
                                          "save: " + p, "create file: " + p, "save: " + m, "create file: " + m}));
    EXPECT_EQ(rig.area.List(rig.menuFolder), (std::vector<std::string>{"Readme.lnk", kProgramLink, kManualLink}));
    EXPECT_EQ(rig.area.ReadFile(rig.menuFolder + "\\Readme.lnk"), "other");
    EXPECT_NE(rig.area.ReadFile(p), "old");
}

// Only the product folder itself is created. When the Programs folder above it is missing, the
// operation throws instead of building the whole path.
TEST(CreateStartMenuShortcut, MissingProgramsFolderFails) {
    Rig rig;
    rig.startMenu = rig.area.Path("Other Menu");
    rig.area.MakeFolder(rig.startMenu);
    // A separate shell is needed because the rig's shell was set up with the first Start menu
    // path; changing rig.startMenu afterwards does not redirect its lookup.
    test::FakeShell shell{{{"AllUsersStartMenu", rig.startMenu}}, &rig.log};
    Ports ports{rig.fs, shell, rig.processes, rig.system, rig.ui, rig.clock};
    EXPECT_THROW(CreateStartMenuShortcut(ports, "C:\\Program Files"), Error);
    EXPECT_TRUE(shell.saved.empty());
}

// Start-up gets the program link alone. A file bearing the manual link's name is therefore not
// cleared, though the desktop operation would delete it.
TEST(CreateStartUpShortcut, ProgramLinkOnly) {
    Rig rig;
    const std::string p = rig.startUp + "\\" + kProgramLink;
    const std::string m = rig.startUp + "\\" + kManualLink;
    rig.area.WriteFile(m, "someone else's");  // not this operation's name
    CreateStartUpShortcut(rig.ports, "C:\\Program Files");
    EXPECT_EQ(Changes(rig.log), (EventLog{"folder: AllUsersStartup", "save: " + p, "create file: " + p}));
    ASSERT_EQ(rig.shell.saved.size(), 1u);
    ExpectProgramLink(rig.shell.saved[0], p, "C:\\Program Files");
    EXPECT_EQ(rig.area.ReadFile(m), "someone else's");
}

TEST(CreateStartUpShortcut, ClearsFileOrFolderOfTheProgramLinkName) {
    // Each pass builds its own Rig, so the log and the folders of the file case do not leak into
    // the folder case.
    for (const bool asFolder : {false, true}) {
        SCOPED_TRACE(asFolder ? "folder" : "file");
        Rig rig;
        const std::string p = rig.startUp + "\\" + kProgramLink;
        if (asFolder) {
            rig.area.MakeFolder(p);
            rig.area.WriteFile(p + "\\x.txt", "x");
        } else {
            rig.area.WriteFile(p, "old");
        }
        CreateStartUpShortcut(rig.ports, "C:\\Program Files");
        // A plain file is deleted unforced in one step. A folder is emptied first, with forced
        // deletions, and then removed as an empty one.
        const EventLog deletion = asFolder ? EventLog{"delete file (forced): " + p + "\\x.txt", "remove folder if empty: " + p}
                                           : EventLog{"delete file: " + p};
        // The common steps stand around the deletion, so both cases prove the same order: lookup,
        // clearing, saving.
        EventLog expected{"folder: AllUsersStartup"};
        expected.insert(expected.end(), deletion.begin(), deletion.end());
        expected.insert(expected.end(), {"save: " + p, "create file: " + p});
        EXPECT_EQ(Changes(rig.log), expected);
        EXPECT_TRUE(rig.area.Fs().FileExists(p));
    }
}

}  // namespace
}  // namespace zd
