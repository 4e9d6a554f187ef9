// The welcome dialog's decisions, apart from the window: the prerequisite
// installer run of the Setup button and the Quit question.
#pragma once

#include <string>

#include "platform/ports.h"

namespace zd {

// What the Setup button needs of the welcome dialog.
class WelcomeView {
public:
    virtual ~WelcomeView() = default;
    virtual void DisableAndHide() = 0;
    virtual void EnableAndShow() = 0;
    virtual void ShowWizard() = 0;  // the setup wizard, modally
};

// The setup source folder followed by "\files\setup.exe".
std::string PrerequisitePath(const std::string& sourceFolder);

// The Setup button: copies the prerequisite installer into a new folder
// under the Windows folder's Temp that only the Administrators may open,
// starts it from there in a normal focused window (its path quoted), with
// that folder as its working folder and TEMP and TMP naming a subfolder of
// the same kind, waits for it with the welcome dialog hidden, removes the
// copy, the subfolder with what the installer left there, and the folder,
// then opens the wizard. When the installer cannot be copied or started, a
// message box names it and the wizard opens all the same.
//
// When the program carries the installer's digest, the copy is checked
// first: a copy that is not the released file (or that cannot be made) is
// not started, a message names the file, and the wizard stays closed.
void RunSetupButton(Ports& ports, WelcomeView& view);

// The Quit button's question: true on Yes.
bool ConfirmQuit(Ports& ports);

}  // namespace zd
