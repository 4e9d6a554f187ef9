// Removal of the product's links from the all-users start-up, desktop and
// start-menu folders. No step is guarded here: a link that exists but cannot
// be deleted stops the operation and the failure goes to the caller.
#include "uninstall/shortcut_removal.h"

#include <string>

#include "setup/shortcuts.h"

namespace zd {
namespace {

// Deletes a file only after a file test has found it. The deletion is not
// forced: a read-only link is a failure for the caller.
void DeleteIfExists(FileSystem& fs, const std::string& path) {
    if (fs.FileExists(path)) fs.DeleteFile(path, false);
}

std::string InFolder(const std::string& folder, const char* file) { return folder + "\\" + file; }

}  // namespace

void DeleteStartUpShortcut(const ShortcutPorts& ports) {
    const std::string startUp = ports.shell.SpecialFolder(CommonFolder::Startup);
    DeleteIfExists(ports.fs, InFolder(startUp, kProgramLinkFile));
}

void DeleteDesktopShortcut(const ShortcutPorts& ports) {
    const std::string desktop = ports.shell.SpecialFolder(CommonFolder::Desktop);
    DeleteIfExists(ports.fs, InFolder(desktop, kProgramLinkFile));
    DeleteIfExists(ports.fs, InFolder(desktop, kManualLinkFile));
}

void DeleteStartMenuShortcut(const ShortcutPorts& ports) {
    const std::string startMenu = ports.shell.SpecialFolder(CommonFolder::StartMenu);
    const std::string productMenu = startMenu + kStartMenuSubfolder;

    DeleteIfExists(ports.fs, InFolder(productMenu, kManualLinkFile));

    // The product's start-menu folder goes only together with the program
    // link; without it the folder stays, even when empty.
    const std::string programLink = InFolder(productMenu, kProgramLinkFile);
    if (ports.fs.FileExists(programLink)) {
        ports.fs.DeleteFile(programLink, false);
        ports.fs.DeleteFolder(productMenu, true);
    }

    // A program link that stands directly in the start menu.
    DeleteIfExists(ports.fs, InFolder(startMenu, kProgramLinkFile));
}

}  // namespace zd
