#include "setup/shortcuts.h"

#include <string>

namespace zd {
namespace {

struct LinkPaths {
    std::string program;  // <folder>\Zedozivu Anti-Malware Suite.lnk
    std::string manual;   // <folder>\Zedozivu Anti-Malware User Manual.lnk
};

LinkPaths LinksIn(const std::string& folder) {
    return {folder + "\\" + kProgramLinkFile, folder + "\\" + kManualLinkFile};
}

// A link into the product folder: a normal window, no arguments, no hot key,
// no icon of its own.
ShortcutSpec ProductLink(const std::string& linkPath, const std::string& installRoot, const char* file,
                         const char* description) {
    ShortcutSpec shortcut;
    shortcut.linkPath = linkPath;
    shortcut.target = installRoot + "\\Zedozivu\\" + file;
    shortcut.description = description;
    shortcut.workingDirectory = installRoot + "\\Zedozivu";
    shortcut.windowStyle = WindowStyle::Normal;
    return shortcut;
}

ShortcutSpec ProgramLink(const std::string& linkPath, const std::string& installRoot) {
    return ProductLink(linkPath, installRoot, "Zedozivu +.exe", "Opens Zedozivu Anti-Malware");
}

ShortcutSpec ManualLink(const std::string& linkPath, const std::string& installRoot) {
    return ProductLink(linkPath, installRoot, "Documentation.pdf", "Opens Zedozivu Anti-Malware's Documentation");
}

// Clears the program link's name (a file, or a folder with all it holds).
void ClearProgramLink(FileSystem& fs, const std::string& path) {
    if (fs.FileExists(path)) fs.DeleteFile(path, false);
    if (fs.FolderExists(path)) fs.DeleteFolder(path, true);
}

// Clears both names, then writes the program link and the manual link.
void WriteBothLinks(const ShortcutPorts& ports, const std::string& folder, const std::string& installRoot) {
    const LinkPaths links = LinksIn(folder);
    ClearProgramLink(ports.fs, links.program);
    // Only a file is cleared under the manual link's name.
    if (ports.fs.FileExists(links.manual)) ports.fs.DeleteFile(links.manual, false);
    ports.shell.SaveShortcut(ProgramLink(links.program, installRoot));
    ports.shell.SaveShortcut(ManualLink(links.manual, installRoot));
}

}  // namespace

void CreateDesktopShortcut(const ShortcutPorts& ports, const std::string& installRoot) {
    const std::string desktop = ports.shell.SpecialFolder(CommonFolder::Desktop);
    WriteBothLinks(ports, desktop, installRoot);
}

void CreateStartMenuShortcut(const ShortcutPorts& ports, const std::string& installRoot) {
    const std::string startMenu = ports.shell.SpecialFolder(CommonFolder::StartMenu);
    const std::string folder = startMenu + kStartMenuSubfolder;
    if (!ports.fs.FolderExists(folder)) ports.fs.CreateFolder(folder);
    WriteBothLinks(ports, folder, installRoot);
}

void CreateStartUpShortcut(const ShortcutPorts& ports, const std::string& installRoot) {
    const std::string startUp = ports.shell.SpecialFolder(CommonFolder::Startup);
    const LinkPaths links = LinksIn(startUp);
    ClearProgramLink(ports.fs, links.program);
    ports.shell.SaveShortcut(ProgramLink(links.program, installRoot));
}

}  // namespace zd
