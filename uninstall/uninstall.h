// The uninstall procedure behind the uninstall window's action button.
#pragma once

#include <string>

#include "platform/ports.h"

namespace zd {

class UninstallView {
public:
    virtual ~UninstallView() = default;
    virtual std::string InstallRoot() = 0;  // the path box, exactly as typed
    virtual void FocusAndSelectPath() = 0;  // focus in the path box, its text selected
    virtual void EndProgram() = 0;          // all windows close
};

void RunUninstall(Ports& ports, UninstallView& view);

}  // namespace zd
