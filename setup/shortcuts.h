// Creation of the product's shortcut files in the all-users folders.
#pragma once

#include <string>

#include "platform/ports.h"

namespace zd {

// The ports that writing and removing links use: the folders they go in
// and the files.
struct ShortcutPorts {
    ShortcutPorts(FileSystem& f, Shell& s) : fs(f), shell(s) {}
    ShortcutPorts(Ports& ports) : fs(ports.fs), shell(ports.shell) {}  // NOLINT: a narrowing view
    FileSystem& fs;
    Shell& shell;
};

void CreateDesktopShortcut(const ShortcutPorts& ports, const std::string& installRoot);
void CreateStartMenuShortcut(const ShortcutPorts& ports, const std::string& installRoot);
void CreateStartUpShortcut(const ShortcutPorts& ports, const std::string& installRoot);

}  // namespace zd
