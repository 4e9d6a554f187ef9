// The file-system adapter against links, pipes and folders that must not be
// entered: what the elevated setup meets in folders a user prepared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/error.h"
#ifndef _WIN32
#include <sys/stat.h>

#include "platform/posix/posix_filesystem.h"
#endif
#include "tests/fakes/temp_area.h"

namespace zd::test {
namespace {

// A folder "outside" holding a file, and a tree to delete with links to it.
struct LinkWorld {
    TempArea area;
    std::string Outside() const { return area.Path("outside"); }
    std::string Tree() const { return area.Path("tree"); }
    LinkWorld() {
        area.MakeFolder(Outside() + "\\sub");
        area.WriteFile(Outside() + "\\canary.txt", "alive");
        area.WriteFile(Outside() + "\\sub\\deep.txt", "alive too");
        area.MakeFolder(Tree() + "\\level1");
        area.WriteFile(Tree() + "\\own.txt", "ours");
        area.WriteFile(Tree() + "\\level1\\own.txt", "ours");
    }
    void ExpectOutsideIntact() {
        EXPECT_EQ(area.ReadFile(Outside() + "\\canary.txt"), "alive");
        EXPECT_EQ(area.ReadFile(Outside() + "\\sub\\deep.txt"), "alive too");
    }
};

TEST(Links, FolderThatIsItselfALinkIsRefusedByTheTreeDeletion) {
    LinkWorld w;
    const std::string link = w.area.Path("x86");
    if (!w.area.MakeSeenLink(link, w.Outside())) GTEST_SKIP() << "no folder link here";
    EXPECT_TRUE(w.area.Fs().FolderExists(link));  // it reads as a folder
    for (bool force : {false, true}) {
        try {
            w.area.Fs().DeleteFolder(link, force);
            ADD_FAILURE() << "the link was deleted through";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.Description()).find("'" + link + "'"), std::string::npos) << e.Description();
        }
    }
    EXPECT_THROW(w.area.Fs().DeleteEmptyFolder(link), Error);
    EXPECT_THROW(w.area.Fs().RestrictToAdministrators(link), Error);
    EXPECT_TRUE(w.area.Fs().IsLink(link));
    w.ExpectOutsideIntact();
    w.area.RemoveLink(link);
}

// Links met on any level below are removed as links; their targets are
// never entered.
TEST(Links, LinksInsideATreeAreNotEntered) {
    LinkWorld w;
    const std::string top = w.Tree() + "\\top link";
    const std::string deep = w.Tree() + "\\level1\\deep link";
    if (!w.area.MakeLink(top, w.Outside()) || !w.area.MakeLink(deep, w.Outside()) || !w.area.Fs().IsLink(top)) {
        GTEST_SKIP() << "no folder link here";
    }
    // Read-only content behind a link does not count for the tree either.
    w.area.SetReadOnly(w.Outside() + "\\sub\\deep.txt");
    try {
        w.area.Fs().DeleteFolder(w.Tree(), false);
        EXPECT_FALSE(w.area.Fs().FolderExists(w.Tree()));
    } catch (const Error& e) {
        // Wine removes a link to a folder only when that folder is empty;
        // then the tree stays, but nothing behind the link is touched.
        EXPECT_TRUE(w.area.Fs().IsLink(top) || w.area.Fs().IsLink(deep)) << e.Description();
        w.area.RemoveLink(top);
        w.area.RemoveLink(deep);
    }
    w.ExpectOutsideIntact();
}

TEST(Links, IsLinkSeesTheNameNotItsTarget) {
    LinkWorld w;
    const std::string link = w.area.Path("link");
    EXPECT_FALSE(w.area.Fs().IsLink(w.Outside()));
    EXPECT_FALSE(w.area.Fs().IsLink(w.Outside() + "\\canary.txt"));
    EXPECT_FALSE(w.area.Fs().IsLink(w.area.Path("nothing here")));
    if (!w.area.MakeLink(link, w.Outside())) GTEST_SKIP() << "no folder link here";
    EXPECT_TRUE(w.area.Fs().IsLink(link));
    try {
        EXPECT_TRUE(w.area.Fs().RemoveLinkAt(link));
        EXPECT_FALSE(w.area.Fs().FolderExists(link));
    } catch (const Error& e) {
        // Wine's RemoveDirectory does not remove a link to a folder that
        // holds something; the link is refused then, and stays.
        EXPECT_TRUE(w.area.Fs().IsLink(link)) << e.Description();
        w.area.RemoveLink(link);
    }
    w.ExpectOutsideIntact();
}

TEST(Links, RemoveLinkAtLeavesFilesFoldersAndNothing) {
    LinkWorld w;
    EXPECT_FALSE(w.area.Fs().RemoveLinkAt(w.Outside() + "\\canary.txt"));
    EXPECT_FALSE(w.area.Fs().RemoveLinkAt(w.Outside()));
    EXPECT_FALSE(w.area.Fs().RemoveLinkAt(w.area.Path("nothing here")));
    w.ExpectOutsideIntact();
}

TEST(Links, AppendOpenRefusesAPipeWithoutBlocking) {
    TempArea area;
    const std::string pipe = area.Path("pipe");
    if (!area.MakePipe(pipe)) GTEST_SKIP() << "no pipe can be made here";
    EXPECT_THROW(area.Fs().RemoveLinkAt(pipe), Error);
    EXPECT_THROW(area.Fs().OpenAppend(pipe), Error);
    area.RemoveLink(pipe);
}

TEST(Links, AppendOpenDoesNotWriteThroughALink) {
    TempArea area;
    const std::string target = area.Path("target.txt");
    area.WriteFile(target, "untouched");
    const std::string link = area.Path("link.txt");
    if (!area.MakeSeenLink(link, target)) {
        GTEST_SKIP() << "a link to a file cannot be made or is not seen as a link here (Wine shows one as a plain file)";
    }
    EXPECT_THROW(area.Fs().OpenAppend(link), Error);
    EXPECT_EQ(area.ReadFile(target), "untouched");
}

TEST(EmptyFolder, GoesOnlyWhenItHoldsNothing) {
    TempArea area;
    const std::string folder = area.Path("x86");
    area.MakeFolder(folder + "\\sub");
    EXPECT_FALSE(area.Fs().DeleteEmptyFolder(folder));
    EXPECT_TRUE(area.Fs().FolderExists(folder + "\\sub"));
    EXPECT_TRUE(area.Fs().DeleteEmptyFolder(folder + "\\sub"));
    area.WriteFile(folder + "\\file.txt", "x");
    EXPECT_FALSE(area.Fs().DeleteEmptyFolder(folder));
    EXPECT_EQ(area.ReadFile(folder + "\\file.txt"), "x");
    area.Fs().DeleteFile(folder + "\\file.txt", false);
    EXPECT_TRUE(area.Fs().DeleteEmptyFolder(folder));
    EXPECT_FALSE(area.Fs().FolderExists(folder));
    EXPECT_THROW(area.Fs().DeleteEmptyFolder(folder), Error);
}

#ifndef _WIN32
// On POSIX the administrators-only list is the mode only the owner writes.
TEST(AccessList, PosixFolderBecomesWritableByItsOwnerOnly) {
    TempArea area;
    const std::string folder = area.Path("Zedozivu");
    area.MakeFolder(folder);
    auto& posix = static_cast<PosixFileSystem&>(area.Fs());
    ::chmod(posix.HostPath(folder).c_str(), 0777);
    area.Fs().RestrictToAdministrators(folder);
    struct stat st {};
    ASSERT_EQ(::stat(posix.HostPath(folder).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// The path map, both ways of it: separators of either kind, doubled or
// trailing ones dropped; drive letters upper-cased under the root; ANSI
// text as UTF-8 in host paths.
TEST(PathMap, WindowsPathsBecomeHostPaths) {
    const PosixFileSystem rooted(std::filesystem::path("/r/oot"));
    const PosixFileSystem host(PosixFileSystem::HostPaths{});
    struct Case {
        const PosixFileSystem& fs;
        std::string windows;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {rooted, "C:\\Program Files\\Zedozivu", "/r/oot/C/Program Files/Zedozivu"},
        {rooted, "c:\\x86\\", "/r/oot/C/x86"},
        {rooted, "D:", "/r/oot/D"},
        {rooted, "C:\\\\a//b\\.\\c", "/r/oot/C/a/b/./c"},
        {host, "/tmp/dist\\files\\diDA.GZ", "/tmp/dist/files/diDA.GZ"},
        {host, "\\tmp\\x", "/tmp/x"},
        {host, "out//prod\\", "out/prod"},
        {host, "caf\xe9.txt", "caf\xc3\xa9.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.fs.HostPath(c.windows).string(), c.expected) << c.windows;
    EXPECT_THROW(rooted.HostPath("\\no\\drive"), Error);
}
#endif

}  // namespace
}  // namespace zd::test
