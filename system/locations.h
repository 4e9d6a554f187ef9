// System locations: asked of the system at every call, nothing cached.
#pragma once

#include <string>

#include "platform/ports.h"

namespace zd {

// Both throw when the system reports no system directory.
std::string GetSystemDir(SystemInfo& system);       // e.g. C:\WINDOWS\system32
std::string GetSys32Loc(SystemInfo& system);        // the system drive, e.g. C:
std::string GetVirtualStoreDir(SystemInfo& system);  // <drive>\Users\<name>\AppData\Local\VirtualStore\Program Files\Zedozivu
std::string X86Folder(SystemInfo& system);          // GetSys32Loc + "\x86"

}  // namespace zd
