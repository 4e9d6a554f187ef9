// The shell port over the Win32 API: the all-users desktop, start menu and
// start-up folders, and shell links written through IShellLinkA and
// IPersistFile.
#pragma once

// winbase.h's empty Yield() macro would hide UserInterface::Yield in ports.h.
#ifdef Yield
#undef Yield
#endif

#include "platform/ports.h"

namespace zd {

class Win32Shell : public Shell {
public:
    std::string SpecialFolder(const std::string& name) override;
    void SaveShortcut(const ShortcutSpec& shortcut) override;
};

}  // namespace zd
