// The install procedure behind the wizard's Finish button.
#pragma once

#include <string>

#include "platform/ports.h"

namespace zd {

// What the install procedure needs of the wizard window.
class InstallView {
public:
    virtual ~InstallView() = default;
    virtual std::string InstallRoot() = 0;  // txtPath, exactly as typed
    virtual bool BootStart() = 0;           // chkBootStart
    virtual bool ShortDesk() = 0;           // chkShortDesk
    virtual bool ShortStartMenu() = 0;      // chkShortStartMenu
    virtual void SetNotice(const std::string& text) = 0;  // lblInstallNotice
    virtual void SetInstallEnabled(bool enabled) = 0;     // cmdInstall
    virtual void SetWindowEnabled(bool enabled) = 0;      // the whole wizard
    // Back to the agreement page, focus in txtPath, its whole text selected.
    virtual void ShowAgreementPageSelectPath() = 0;
    // Unloads the wizard and the welcome dialog: the program ends.
    virtual void EndProgram() = 0;
};

void RunInstall(Ports& ports, InstallView& view);

}  // namespace zd
