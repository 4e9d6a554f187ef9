// Creation of the product's shortcut files in the all-users folders.
#pragma once

#include <string>

#include "platform/ports.h"

namespace zd {

void CreateDesktopShortcut(Ports& ports, const std::string& installRoot);
void CreateStartMenuShortcut(Ports& ports, const std::string& installRoot);
void CreateStartUpShortcut(Ports& ports, const std::string& installRoot);

}  // namespace zd
