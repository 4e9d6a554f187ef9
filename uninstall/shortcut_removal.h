// Removal of the product's shortcut files from the all-users folders.
#pragma once

#include "platform/ports.h"

namespace zd {

void DeleteStartUpShortcut(Ports& ports);
void DeleteDesktopShortcut(Ports& ports);
void DeleteStartMenuShortcut(Ports& ports);

}  // namespace zd
