// System locations: asked of the system at every call, nothing cached.
#pragma once

#include <string>

#include "platform/ports.h"

namespace zd {

// Both throw when the system reports no system directory.
std::string GetSystemDir(SystemInfo& system);       // e.g. C:\WINDOWS\system32
std::string GetSys32Loc(SystemInfo& system);        // the system drive, e.g. C:
// <local application data of the user>\VirtualStore\Program Files\Zedozivu;
// throws when the system reports no such folder.
std::string GetVirtualStoreDir(SystemInfo& system);
std::string X86Folder(SystemInfo& system);          // GetSys32Loc + "\x86"

}  // namespace zd
