// The shell port over the Win32 API: the all-users desktop, start menu and
// start-up folders (known folders, any length), and the bytes of shell links
// made through IShellLinkW and IPersistStream.
#pragma once

#include "platform/ports.h"

namespace zd {

class Win32Shell : public Shell {
public:
    std::string SpecialFolder(CommonFolder folder) override;
    std::string LinkFileBytes(const ShortcutSpec& shortcut) override;
};

}  // namespace zd
