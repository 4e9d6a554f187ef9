// Removal of the product's shortcut files from the all-users folders.
#pragma once

#include "setup/shortcuts.h"

namespace zd {

void DeleteStartUpShortcut(const ShortcutPorts& ports);
void DeleteDesktopShortcut(const ShortcutPorts& ports);
void DeleteStartMenuShortcut(const ShortcutPorts& ports);

}  // namespace zd
