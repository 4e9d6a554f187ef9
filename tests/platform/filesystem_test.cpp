// The file-system adapter against links, pipes and folders that must not be
// entered: what the elevated setup meets in folders a user prepared.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "platform/error.h"
#ifndef _WIN32
#include <sys/stat.h>

#include "platform/posix/posix_filesystem.h"
#endif
#include "tests/fakes/faulty_filesystem.h"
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
    // Nor can it be opened to be given to the administrators, or taken for
    // a place to create a folder.
    EXPECT_THROW(w.area.Fs().OpenFolder(link), Error);
    EXPECT_THROW(w.area.Fs().CreateProtectedFolder(link), Error);
    EXPECT_TRUE(w.area.IsLink(link));
    w.ExpectOutsideIntact();
    w.area.RemoveLink(link);
}

// Links met on any level below are removed as links; their targets are
// never entered.
TEST(Links, LinksInsideATreeAreNotEntered) {
    LinkWorld w;
    const std::string top = w.Tree() + "\\top link";
    const std::string deep = w.Tree() + "\\level1\\deep link";
    if (!w.area.MakeLink(top, w.Outside()) || !w.area.MakeLink(deep, w.Outside()) || !w.area.IsLink(top)) {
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
        EXPECT_TRUE(w.area.IsLink(top) || w.area.IsLink(deep)) << e.Description();
        w.area.RemoveLink(top);
        w.area.RemoveLink(deep);
    }
    w.ExpectOutsideIntact();
}

TEST(Links, RemoveLinkAtRemovesTheLinkNotItsTarget) {
    LinkWorld w;
    const std::string link = w.area.Path("link");
    if (!w.area.MakeLink(link, w.Outside())) GTEST_SKIP() << "no folder link here";
    EXPECT_TRUE(w.area.IsLink(link));
    try {
        EXPECT_TRUE(w.area.Fs().RemoveLinkAt(link));
        EXPECT_FALSE(w.area.Fs().FolderExists(link));
    } catch (const Error& e) {
        // Wine's RemoveDirectory does not remove a link to a folder that
        // holds something; the link is refused then, and stays.
        EXPECT_TRUE(w.area.IsLink(link)) << e.Description();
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

// ---------------------------------------------------------------- owners

// Where the first of `calls` that is `call` stands (calls.size() when
// none).
std::size_t At(const std::vector<std::string>& calls, const std::string& call) {
    return static_cast<std::size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
}

// A folder a standard user made and filled, with a link to a place outside
// on two levels, a second name of a file outside and a pipe: the walk gives
// the folder and what is its own to the administrators, leaves the rest as
// it is, never enters a link and deletes nothing.
TEST(Owners, TreeBecomesTheAdministratorsWithoutFollowingLinksOrDeletingAnything) {
    LinkWorld w;
    const std::string tree = w.Tree(), level1 = tree + "\\level1";
    const std::string top = tree + "\\top link", deep = level1 + "\\deep link";
    if (!w.area.MakeLink(top, w.Outside()) || !w.area.MakeLink(deep, w.Outside()) || !w.area.IsLink(top)) {
        GTEST_SKIP() << "no folder link here";
    }
    const std::string secondName = level1 + "\\second name.txt";
    const bool hardLink = w.area.MakeHardLink(secondName, w.Outside() + "\\canary.txt");
    const bool pipe = w.area.MakePipe(tree + "\\pipe");
    const std::vector<std::string> ours = {tree, tree + "\\own.txt", level1, level1 + "\\own.txt"};
    const std::vector<std::string> outside = {w.Outside(), w.Outside() + "\\canary.txt", w.Outside() + "\\sub",
                                              w.Outside() + "\\sub\\deep.txt"};
    for (const auto& group : {ours, outside}) {
        for (const std::string& path : group) {
            w.area.OpenToEveryone(path);
            ASSERT_TRUE(w.area.OthersMayWrite(path)) << path;
        }
    }
    std::vector<std::string> outsideBefore;
    for (const std::string& path : outside) outsideBefore.push_back(w.area.SecurityOf(path));
    const auto treeBefore = w.area.List(tree), level1Before = w.area.List(level1);

    FaultyFileSystem fs(w.area.Fs());
    auto folder = fs.OpenFolder(tree);
    ASSERT_TRUE(folder);
    GiveTreeToAdministrators(*folder);
    folder.reset();

    for (const std::string& path : ours) EXPECT_FALSE(w.area.OthersMayWrite(path)) << path;
    for (std::size_t i = 0; i < outside.size(); ++i) {
        EXPECT_EQ(w.area.SecurityOf(outside[i]), outsideBefore[i]) << outside[i];
    }
    // Nothing deleted, moved or made; the links are still links.
    EXPECT_EQ(w.area.List(tree), treeBefore);
    EXPECT_EQ(w.area.List(level1), level1Before);
    EXPECT_EQ(w.area.ReadFile(tree + "\\own.txt"), "ours");
    EXPECT_TRUE(w.area.IsLink(top));
    EXPECT_TRUE(w.area.IsLink(deep));
    w.ExpectOutsideIntact();
    for (const std::string& call : fs.calls) {
        for (const char* changing : {"DeleteFile", "RemoveLink", "Rename", "RemoveIfEmpty", "CreateNewFile",
                                     "CreateFolder", "SetNormalAttributes", "MoveFile", "DeleteFolder"}) {
            EXPECT_NE(call.rfind(changing, 0), 0u) << call;
        }
        // Nothing is asked of a link or of what it leads to.
        EXPECT_EQ(call.find("link"), std::string::npos) << call;
        EXPECT_EQ(call.find(w.Outside()), std::string::npos) << call;
    }
    // Each folder becomes theirs before it is listed; a subfolder before it
    // is opened.
    for (const std::string& path : ours) {
        EXPECT_LT(At(fs.calls, "GiveToAdministrators " + path), fs.calls.size()) << path;
    }
    EXPECT_LT(At(fs.calls, "GiveToAdministrators " + tree), At(fs.calls, "List " + tree));
    EXPECT_LT(At(fs.calls, "GiveToAdministrators " + level1), At(fs.calls, "OpenFolder " + level1));
    EXPECT_LT(At(fs.calls, "OpenFolder " + level1), At(fs.calls, "List " + level1));
    if (!hardLink) std::cout << "[ note ] no hard link could be made here: a second name was not tried\n";
    if (!pipe) std::cout << "[ note ] no pipe could be made here: a pipe was not tried\n";
    if (pipe) w.area.RemoveLink(tree + "\\pipe");
    w.area.RemoveLink(top);
    w.area.RemoveLink(deep);
}

// A new folder is the administrators' from its creation: nobody else may
// write it, nor what is made in it later; it is never made where anything
// is, nor without its parent.
TEST(Owners, ProtectedFolderIsTheirsFromItsCreation) {
    TempArea area;
    const std::string folder = area.Path("Zedozivu");
    area.Fs().CreateProtectedFolder(folder);
    EXPECT_TRUE(area.Fs().FolderExists(folder));
    EXPECT_FALSE(area.OthersMayWrite(folder));
    area.WriteFile(folder + "\\later.exe", "x");
    EXPECT_FALSE(area.OthersMayWrite(folder + "\\later.exe"));
    EXPECT_THROW(area.Fs().CreateProtectedFolder(folder), Error);
    area.WriteFile(area.Path("file.txt"), "x");
    EXPECT_THROW(area.Fs().CreateProtectedFolder(area.Path("file.txt")), Error);
    EXPECT_THROW(area.Fs().CreateProtectedFolder(area.Path("missing\\Zedozivu")), Error);
    EXPECT_FALSE(area.Fs().FolderExists(area.Path("missing")));
}

#ifndef _WIN32
// On POSIX the administrators' list is a mode in which only the owner
// writes; read-only stays read-only, and only what the owner may run may
// be run by others. The owner stays.
TEST(Owners, PosixModesAfterTheWalk) {
    TempArea area;
    auto& posix = static_cast<PosixFileSystem&>(area.Fs());
    const std::string folder = area.Path("Zedozivu");
    area.MakeFolder(folder + "\\sub");
    struct Case {
        std::string path;
        bool file;
        mode_t before;
        mode_t after;
    };
    const std::vector<Case> cases = {
        {folder, false, 0777, 0755},
        {folder + "\\sub", false, 0770, 0755},
        {folder + "\\open.txt", true, 0666, 0644},
        {folder + "\\program.exe", true, 0777, 0755},
        {folder + "\\read-only.txt", true, 0444, 0444},
        {folder + "\\sub\\private.txt", true, 0600, 0644},
    };
    for (const Case& c : cases) {
        if (c.file) area.WriteFile(c.path, "x");
        ASSERT_EQ(::chmod(posix.HostPath(c.path).c_str(), c.before), 0) << c.path;
    }
    struct stat before {};
    ASSERT_EQ(::stat(posix.HostPath(folder).c_str(), &before), 0);
    auto opened = area.Fs().OpenFolder(folder);
    ASSERT_TRUE(opened);
    // The owner stands for the administrators here, and the mode for the
    // list: a folder others may write is not theirs alone until given.
    EXPECT_FALSE(opened->OwnedByAdministrators());
    EXPECT_EQ(WhyNotAdministratorsOnly(*opened), "it was made by another account");
    GiveTreeToAdministrators(*opened);
    EXPECT_TRUE(opened->OwnedByAdministrators());
    EXPECT_EQ(WhyNotAdministratorsOnly(*opened), std::nullopt);
    for (const Case& c : cases) {
        struct stat st {};
        ASSERT_EQ(::stat(posix.HostPath(c.path).c_str(), &st), 0) << c.path;
        EXPECT_EQ(st.st_mode & 07777, c.after) << c.path;
        EXPECT_EQ(st.st_uid, before.st_uid) << c.path;
    }
}

// The path map, both ways of it: separators of either kind, doubled or
// trailing ones dropped; drive letters upper-cased under the root; UTF-8
// as it is, and a path that is not UTF-8 refused.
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
        {host, "caf\xc3\xa9\\\xce\x91\xe6\x9d\xb1.txt", "caf\xc3\xa9/\xce\x91\xe6\x9d\xb1.txt"},
        {rooted, "C:\\\xce\x91\xe6\x9d\xb1", "/r/oot/C/\xce\x91\xe6\x9d\xb1"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.fs.HostPath(c.windows).string(), c.expected) << c.windows;
    EXPECT_THROW(rooted.HostPath("\\no\\drive"), Error);
    EXPECT_THROW(host.HostPath("caf\xe9.txt"), Error);
    EXPECT_THROW(rooted.HostPath("C:\\caf\xe9.txt"), Error);
}
#endif

}  // namespace
}  // namespace zd::test
