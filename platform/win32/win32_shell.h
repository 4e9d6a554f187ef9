// The shell port over the Win32 API: the all-users desktop, start menu and
// start-up folders, and shell links written through IShellLinkA and
// IPersistFile.
#pragma once

#include "platform/ports.h"

namespace zd {

class Win32Shell : public Shell {
public:
    std::string SpecialFolder(CommonFolder folder) override;
    void SaveShortcut(const ShortcutSpec& shortcut) override;
};

}  // namespace zd
