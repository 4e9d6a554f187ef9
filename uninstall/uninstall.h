// The uninstall procedure behind frmUninstall's cmdUninstall.
#pragma once

#include <string>

#include "platform/ports.h"

namespace zd {

class UninstallView {
public:
    virtual ~UninstallView() = default;
    virtual std::string InstallRoot() = 0;  // txtPath, exactly as typed
    virtual void FocusAndSelectPath() = 0;  // focus txtPath, select all
    virtual void EndProgram() = 0;          // all windows close
};

void RunUninstall(Ports& ports, UninstallView& view);

}  // namespace zd
