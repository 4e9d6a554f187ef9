/*
 * Works on path strings alone, without asking the file system. An open path is cut at its
 * backslashes into one entry per folder, each full path built from the one before, and the
 * caller's subfolders follow one level deeper.
 */
#include "app/folder_list.h"

namespace zd {

std::string DriveRoot(char letter) {
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
    return std::string(1, letter) + ":\\";
}

std::string JoinFolder(const std::string& parent, const std::string& name) {
    if (!parent.empty() && parent.back() == '\\') return parent + name;
    return parent + "\\" + name;
}

std::vector<FolderEntry> FolderListEntries(const std::string& openPath, const std::vector<std::string>& subfolders) {
    std::vector<FolderEntry> entries;
    const std::string root = openPath.substr(0, 3);
    entries.push_back({root, root, 0, true});
    std::string path = root;
    std::size_t pos = 3;
    // For "c:\Temp\a" the loop starts behind the root and adds Temp at level 1, then a at level 2:
    // the level is the number of entries so far. A trailing or doubled backslash gives an empty
    // piece, which is skipped.
    while (pos < openPath.size()) {
        std::size_t end = openPath.find('\\', pos);
        if (end == std::string::npos) end = openPath.size();
        if (end > pos) {
            const std::string name = openPath.substr(pos, end - pos);
            path = JoinFolder(path, name);
            entries.push_back({name, path, static_cast<int>(entries.size()), true});
        }
        pos = end + 1;
    }
    const int level = static_cast<int>(entries.size());
    for (const std::string& name : subfolders) entries.push_back({name, JoinFolder(path, name), level, false});
    return entries;
}

std::size_t OpenEntryIndex(const std::vector<FolderEntry>& entries) {
    std::size_t index = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].onTheWay) index = i;
    }
    return index;
}

}  // namespace zd
