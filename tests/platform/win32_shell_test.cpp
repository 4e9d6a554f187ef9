// The shell adapter on the machine's own shell: all-users folders and link
// files made through IShellLinkA, written through the held folders and read
// back the same way (run under Wine).
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/error.h"
#include "platform/win32/win32_filesystem.h"
#include "platform/win32/win32_scoped.h"
#include "platform/win32/win32_shell.h"
#include "product/layout.h"
#include "setup/shortcuts.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/temp_area.h"

namespace zd {
namespace {

// The starting values of showCmd and hotkey are ones no test expects, so a link that failed to
// load cannot pass for one with SW_SHOWNORMAL and no hotkey. The strings start empty, which the
// checks for no arguments and no icon would accept, so the path and showCmd are what reveal a
// failed load.
struct LinkData {
    std::string path, arguments, description, workingDirectory, iconPath;
    int showCmd = -1;
    WORD hotkey = 0xFFFF;
};

// Loads a link file with IShellLinkA and IPersistFile.
LinkData LoadLink(const std::string& linkPath) {
    LinkData d;
    // Declared before the two COM pointers so that it is destroyed after them: interfaces have to
    // be released while COM is still initialised on the thread.
    const ComScope com;
    ComPtr<IShellLinkA> link;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.OutVoid()))) {
        ComPtr<IPersistFile> file;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.OutVoid()))) {
            std::wstring wide(linkPath.begin(), linkPath.end());
            if (SUCCEEDED(file->Load(wide.c_str(), STGM_READ))) {
                char buf[MAX_PATH * 2] = {};
                // SLGP_RAWPATH asks for the path as it is stored in the link, so a target that is
                // not on this machine can still be compared.
                link->GetPath(buf, sizeof buf, nullptr, SLGP_RAWPATH);
                d.path = buf;
                // The buffer is emptied before each getter, so that one which writes nothing
                // yields an empty string and not the value read before it.
                buf[0] = 0;
                link->GetArguments(buf, sizeof buf);
                d.arguments = buf;
                buf[0] = 0;
                link->GetDescription(buf, sizeof buf);
                d.description = buf;
                buf[0] = 0;
                link->GetWorkingDirectory(buf, sizeof buf);
                d.workingDirectory = buf;
                buf[0] = 0;
                int icon = 0;
                link->GetIconLocation(buf, sizeof buf, &icon);
                d.iconPath = buf;
                link->GetShowCmd(&d.showCmd);
                link->GetHotkey(&d.hotkey);
            }
        }
    }
    return d;
}

// Asks the shell directly for the expected folder, as a second source beside the adapter. A
// failure gives an empty string, which is why the test also checks that the adapter's answer is
// not empty.
std::string ShellFolder(int csidl) {
    char path[MAX_PATH + 1] = {};
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return path;
}

TEST(Win32Shell, AllUsersFolders) {
    Win32Shell shell;
    EXPECT_EQ(shell.SpecialFolder(CommonFolder::Desktop), ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY));
    EXPECT_EQ(shell.SpecialFolder(CommonFolder::StartMenu), ShellFolder(CSIDL_COMMON_STARTMENU));
    EXPECT_EQ(shell.SpecialFolder(CommonFolder::Startup), ShellFolder(CSIDL_COMMON_STARTUP));
    for (const CommonFolder which : {CommonFolder::Desktop, CommonFolder::StartMenu, CommonFolder::Startup}) {
        const std::string folder = shell.SpecialFolder(which);
        EXPECT_FALSE(folder.empty()) << CommonFolderName(which);
        // Callers add the backslash and the file name themselves, as Links() does below, so the
        // folder has to come without one at its end.
        EXPECT_NE(folder.back(), '\\') << CommonFolderName(which);
    }
    // A value outside the enumeration has to throw; an empty or wrong folder would otherwise end
    // up at the front of a link's path.
    EXPECT_THROW(shell.SpecialFolder(static_cast<CommonFolder>(99)), Error);
}

TEST(Win32Shell, LinkFileBytesLoadAsTheLink) {
    test::TempArea area;
    Win32Shell shell;
    ShortcutSpec shortcut;
    shortcut.linkPath = area.Path("Zedozivu Anti-Malware Suite.lnk");
    shortcut.target = "C:\\Program Files\\Zedozivu\\Zedozivu +.exe";  // need not exist
    shortcut.description = "Opens Zedozivu Anti-Malware";
    shortcut.workingDirectory = "C:\\Program Files\\Zedozivu";
    shortcut.windowStyle = WindowStyle::Normal;
    // The adapter returns the content of the link file and leaves the writing to its caller, which
    // can then do it through a folder it holds open.
    const std::string bytes = shell.LinkFileBytes(shortcut);
    // A shell link file: its header size, then the link class id.
    ASSERT_GE(bytes.size(), 76u);
    // The length is given because the literal contains null bytes, which would end it after one
    // character. 0x4C is 76 in little-endian order, the same number as the minimum size asserted
    // above; that assertion also keeps the comparisons here inside the buffer.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x4C\0\0\0", 4));
    EXPECT_EQ(std::memcmp(bytes.data() + 4, &CLSID_ShellLink, sizeof CLSID_ShellLink), 0);
    EXPECT_FALSE(area.Fs().FileExists(shortcut.linkPath)) << "the shell wrote the link by its path";

    area.WriteFile(shortcut.linkPath, bytes);
    LinkData d = LoadLink(shortcut.linkPath);
    EXPECT_EQ(d.path, shortcut.target);
    EXPECT_EQ(d.description, shortcut.description);
    EXPECT_EQ(d.workingDirectory, shortcut.workingDirectory);
    EXPECT_EQ(d.showCmd, SW_SHOWNORMAL);
    EXPECT_EQ(d.arguments, "");
    EXPECT_EQ(d.hotkey, 0);
    EXPECT_EQ(d.iconPath, "");

    // This target has a doubled backslash inside it. The shell may store such a path in another
    // form, so only the file name is looked for afterwards, not the whole string.
    shortcut.target = "D:\\Apps\\\\Zedozivu\\Documentation.pdf";
    shortcut.description = "Opens Zedozivu Anti-Malware's Documentation";
    area.WriteFile(shortcut.linkPath, shell.LinkFileBytes(shortcut));
    d = LoadLink(shortcut.linkPath);
    EXPECT_EQ(d.description, "Opens Zedozivu Anti-Malware's Documentation");
    EXPECT_NE(d.path.find("Documentation.pdf"), std::string::npos);
}

// The three operations on the machine's real all-users folders, cleaned up
// afterwards. Left alone when the product's links are already there.
class Win32AllUsersLinks : public testing::Test {
protected:
    // A skip returns from SetUp at once and keeps the test body from running, but TearDown is
    // still called. It must therefore check IsSkipped() itself, or it would delete the very links
    // that were to be left alone.
    void SetUp() override {
        desktop_ = shell_.SpecialFolder(CommonFolder::Desktop);
        startUp_ = shell_.SpecialFolder(CommonFolder::Startup);
        menu_ = shell_.SpecialFolder(CommonFolder::StartMenu) + product::kStartMenuSubfolder;
        for (const auto& p : Links()) {
            if (fs_.FileExists(p) || fs_.FolderExists(p)) GTEST_SKIP() << p << " exists already; left alone";
        }
        // Noted before a test can create the folder, so that TearDown removes it only when the
        // test made it.
        menuExisted_ = fs_.FolderExists(menu_);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        for (const auto& p : Links()) {
            if (fs_.FileExists(p)) DeleteFileA(p.c_str());
        }
        // RemoveDirectoryA fails on a folder that is not empty, so anything else that was put
        // there in the meantime stays.
        if (!menuExisted_) RemoveDirectoryA(menu_.c_str());
    }
    // Builds the five paths from the folder members, so SetUp has to fill those first. The startup
    // folder gets the program link only.
    std::vector<std::string> Links() const {
        return {desktop_ + "\\" + product::kProgramLinkFile, desktop_ + "\\" + product::kManualLinkFile,
                startUp_ + "\\" + product::kProgramLinkFile, menu_ + "\\" + product::kProgramLinkFile,
                menu_ + "\\" + product::kManualLinkFile};
    }

    Win32FileSystem fs_;
    Win32Shell shell_;
    test::FakeUi ui_;
    test::FakeProcesses processes_;
    test::FakeSystemInfo system_;
    test::FakeClock clock_;
    // Members are initialised in the order of their declaration, so this one has to stand after
    // the objects it is built from.
    Ports ports_{fs_, shell_, processes_, system_, ui_, clock_};
    std::string desktop_, startUp_, menu_;
    bool menuExisted_ = false;
};

TEST_F(Win32AllUsersLinks, WrittenAndReadBack) {
    const std::string root = "C:\\Program Files";
    CreateStartUpShortcut(ports_, root);
    CreateDesktopShortcut(ports_, root);
    CreateStartMenuShortcut(ports_, root);
    for (const auto& folder : {desktop_, startUp_, menu_}) {
        SCOPED_TRACE(folder);
        const LinkData program = LoadLink(folder + "\\" + product::kProgramLinkFile);
        EXPECT_EQ(program.path, "C:\\Program Files\\Zedozivu\\Zedozivu +.exe");
        EXPECT_EQ(program.description, "Opens Zedozivu Anti-Malware");
        EXPECT_EQ(program.workingDirectory, "C:\\Program Files\\Zedozivu");
        EXPECT_EQ(program.showCmd, SW_SHOWNORMAL);
        EXPECT_EQ(program.arguments, "");
    }
    for (const auto& folder : {desktop_, menu_}) {
        SCOPED_TRACE(folder);
        const LinkData manual = LoadLink(folder + "\\" + product::kManualLinkFile);
        EXPECT_EQ(manual.path, "C:\\Program Files\\Zedozivu\\Documentation.pdf");
        EXPECT_EQ(manual.description, "Opens Zedozivu Anti-Malware's Documentation");
        EXPECT_EQ(manual.workingDirectory, "C:\\Program Files\\Zedozivu");
        EXPECT_EQ(manual.showCmd, SW_SHOWNORMAL);
    }
    // The manual must not open at every logon, so its link is missing from the startup folder on
    // purpose.
    EXPECT_FALSE(fs_.FileExists(startUp_ + "\\" + product::kManualLinkFile));
}

TEST_F(Win32AllUsersLinks, CalledAgainReplacesWithoutDuplicates) {
    CreateDesktopShortcut(ports_, "C:\\Program Files");
    // Counted after the first call, when both desktop links exist. The second call uses another
    // root, so an equal count together with the new target shows that the links were replaced and
    // not added beside the old ones.
    const auto before = fs_.FilesIn(desktop_);
    CreateDesktopShortcut(ports_, "D:\\Other");
    EXPECT_EQ(fs_.FilesIn(desktop_).size(), before.size());
    EXPECT_EQ(LoadLink(desktop_ + "\\" + product::kProgramLinkFile).path, "D:\\Other\\Zedozivu\\Zedozivu +.exe");
}

}  // namespace
}  // namespace zd
