#include "system/locations.h"

#include <cstdint>
#include <string>

#include "platform/error.h"
#include "platform/text.h"
#include "product/layout.h"

namespace zd {
namespace {

// The system directory as reported. When the system reports none, or only
// blanks, there is no directory, and no path may be formed from one: that
// would name the current drive's root.
std::string SystemDirText(SystemInfo& system) {
    std::string text = system.SystemDirectory();
    if (TrimBlanks(text).empty()) throw Error("The system reports no system directory.");
    return text;
}

}  // namespace

std::string GetSystemDir(SystemInfo& system) { return TrimBlanks(SystemDirText(system)); }

std::string SystemDrive(SystemInfo& system) { return SystemDirText(system).substr(0, 2); }

std::string GetVirtualStoreDir(SystemInfo& system) {
    // The profile's folder, not one built from the user name: after a name
    // clash, or with a profile elsewhere, that would be another account's.
    const auto local = system.LocalAppDataFolder();
    if (!local || TrimBlanks(*local).empty()) {
        throw Error("The system reports no local application-data folder for this user.");
    }
    return product::VirtualStoreFolder(*local);
}

std::string X86Folder(SystemInfo& system) { return SystemDrive(system) + "\\" + product::kX86FolderName; }

std::string ServiceConfigurationPath(SystemInfo& system) {
    // The system's folder, never a fixed path that nobody may have made on
    // a machine whose Windows folder lies elsewhere: any user could.
    const std::string windows = TrimBlanks(system.WindowsDirectory());
    if (windows.empty()) throw Error("The system reports no Windows folder.");
    return windows + "\\" + product::kServiceConfigurationFile;
}

std::string DefaultInstallRoot(SystemInfo& system) { return TrimBlanks(system.ProgramFilesFolder()); }

}  // namespace zd
