#include "system/locations.h"

#include <cstdint>
#include <string>

#include "platform/error.h"
#include "platform/text.h"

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

std::string GetSys32Loc(SystemInfo& system) { return SystemDirText(system).substr(0, 2); }

std::string GetVirtualStoreDir(SystemInfo& system) {
    const std::string user = system.UserName().value_or("Administrator");
    return GetSys32Loc(system) + "\\Users\\" + user + "\\AppData\\Local\\VirtualStore\\Program Files\\Zedozivu";
}

std::string X86Folder(SystemInfo& system) { return GetSys32Loc(system) + "\\x86"; }

}  // namespace zd
