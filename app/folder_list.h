// The folder browser's lists, apart from the window: the entries of the
// folder list for an open folder and the paths they stand for.
#pragma once

#include <string>
#include <vector>

namespace zd {

struct FolderEntry {
    std::string name;  // as shown: "c:\" for the drive root, else the folder's name
    std::string path;  // the full path: "c:\" for the root, else without a trailing backslash
    int level = 0;     // indentation: 0 for the drive root
    bool onTheWay = false;  // the open folder or one above it (drawn open)
};

// The root folder of a drive as the lists show it: "c:\".
std::string DriveRoot(char letter);

// A folder inside another: "c:\" + "Temp" gives "c:\Temp", "c:\Temp" +
// "a" gives "c:\Temp\a".
std::string JoinFolder(const std::string& parent, const std::string& name);

// The entries of the folder list with openPath open: the drive root, each
// folder on the way down to openPath (openPath last), then the given
// subfolders of openPath. openPath starts with a drive root ("c:\").
std::vector<FolderEntry> FolderListEntries(const std::string& openPath, const std::vector<std::string>& subfolders);

// Index of the open folder among the entries (the last on the way).
std::size_t OpenEntryIndex(const std::vector<FolderEntry>& entries);

}  // namespace zd
