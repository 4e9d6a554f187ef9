// Creation of the product's shortcut files in the all-users folders.
#pragma once

#include <string>

#include "platform/ports.h"

namespace zd {

inline constexpr const char* kProgramLinkFile = "Zedozivu Anti-Malware Suite.lnk";
inline constexpr const char* kManualLinkFile = "Zedozivu Anti-Malware User Manual.lnk";
inline constexpr const char* kStartMenuSubfolder = "\\Programs\\Zedozivu";

void CreateDesktopShortcut(Ports& ports, const std::string& installRoot);
void CreateStartMenuShortcut(Ports& ports, const std::string& installRoot);
void CreateStartUpShortcut(Ports& ports, const std::string& installRoot);

}  // namespace zd
