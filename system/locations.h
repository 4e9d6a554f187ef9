// System locations: asked of the system at every call, nothing cached.
#pragma once

#include <string>

#include "platform/ports.h"

namespace zd {

// Both throw when the system reports no system directory.
std::string GetSystemDir(SystemInfo& system);       // e.g. C:\WINDOWS\system32
std::string SystemDrive(SystemInfo& system);        // its first two characters, e.g. C:
// <local application data of the user>\VirtualStore\Program Files\Zedozivu;
// throws when the system reports no such folder.
std::string GetVirtualStoreDir(SystemInfo& system);
std::string X86Folder(SystemInfo& system);          // SystemDrive + "\x86"
// The service wrapper's configuration file in the machine's Windows folder
// (C:\Windows\ZedozivuService.ini); throws when the system reports no
// Windows folder.
std::string ServiceConfigurationPath(SystemInfo& system);
// The install root a job window starts with: the machine's Program Files
// folder, the 64-bit one where there is one (C:\Program Files); empty when
// the system names none.
std::string DefaultInstallRoot(SystemInfo& system);

}  // namespace zd
