// The folder browser's folder list: the folders on the way to the open
// folder, its subfolders, and the paths that OK writes.
#include "app/folder_list.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(FolderList, JoinKeepsOneBackslash) {
    EXPECT_EQ(JoinFolder("c:\\", "Temp"), "c:\\Temp");
    EXPECT_EQ(JoinFolder("c:\\Temp", "a b"), "c:\\Temp\\a b");
    EXPECT_EQ(DriveRoot('C'), "c:\\");
    EXPECT_EQ(DriveRoot('z'), "z:\\");
}

TEST(FolderList, RootOpen) {
    const auto e = FolderListEntries("c:\\", {"Program Files", "windows"});
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].name, "c:\\");
    EXPECT_EQ(e[0].path, "c:\\");  // the drive root keeps its backslash
    EXPECT_TRUE(e[0].onTheWay);
    EXPECT_EQ(e[0].level, 0);
    EXPECT_EQ(e[1].path, "c:\\Program Files");
    EXPECT_EQ(e[2].path, "c:\\windows");
    EXPECT_EQ(e[1].level, 1);
    EXPECT_FALSE(e[1].onTheWay);
    EXPECT_EQ(OpenEntryIndex(e), 0u);
}

TEST(FolderList, DeepFolderOpen) {
    const auto e = FolderListEntries("c:\\Program Files\\Common Files", {"System"});
    struct Want {
        const char* name;
        const char* path;
        int level;
        bool onTheWay;
    } want[] = {
        {"c:\\", "c:\\", 0, true},
        {"Program Files", "c:\\Program Files", 1, true},
        {"Common Files", "c:\\Program Files\\Common Files", 2, true},  // no trailing backslash
        {"System", "c:\\Program Files\\Common Files\\System", 3, false},
    };
    ASSERT_EQ(e.size(), std::size(want));
    for (std::size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i].name, want[i].name) << i;
        EXPECT_EQ(e[i].path, want[i].path) << i;
        EXPECT_EQ(e[i].level, want[i].level) << i;
        EXPECT_EQ(e[i].onTheWay, want[i].onTheWay) << i;
    }
    EXPECT_EQ(OpenEntryIndex(e), 2u);
}

TEST(FolderList, OpeningAnEntryGivesThatFoldersList) {
    // A double click on an entry opens its path: going up and going down.
    auto e = FolderListEntries("d:\\a\\b", {"c"});
    e = FolderListEntries(e[1].path, {"b", "x"});
    EXPECT_EQ(e[OpenEntryIndex(e)].path, "d:\\a");
    EXPECT_EQ(e.back().path, "d:\\a\\x");
    e = FolderListEntries(e.back().path, {});
    EXPECT_EQ(e.size(), 3u);
    EXPECT_EQ(e[OpenEntryIndex(e)].path, "d:\\a\\x");
}

}  // namespace
}  // namespace zd
