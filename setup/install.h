// The install procedure behind the wizard's Finish button.
#pragma once

#include <string>

#include "platform/ports.h"

namespace zd {

// What the install procedure needs of the wizard window.
class InstallView {
public:
    virtual ~InstallView() = default;
    virtual std::string InstallRoot() = 0;  // the install path, exactly as typed
    // The three options the user leaves checked on the options page.
    virtual bool WantsLaunchAfterBoot() = 0;     // a start-up shortcut
    virtual bool WantsDesktopShortcut() = 0;
    virtual bool WantsStartMenuShortcut() = 0;
    virtual void SetNotice(const std::string& text) = 0;  // the notice line under the options
    virtual void SetInstallEnabled(bool enabled) = 0;     // the Finish button
    virtual void SetWindowEnabled(bool enabled) = 0;      // the whole wizard
    // Back to the agreement page, focus in the path box, its whole text selected.
    virtual void ShowAgreementPageSelectPath() = 0;
    // Closes the wizard and the welcome dialog: the program ends.
    virtual void EndProgram() = 0;
};

void RunInstall(Ports& ports, InstallView& view);

}  // namespace zd
