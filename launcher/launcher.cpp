#include "launcher/launcher.h"

#include "platform/error.h"
#include "platform/text.h"

namespace zd {

std::string PrerequisitePath(const std::string& sourceFolder) { return sourceFolder + "\\files\\setup.exe"; }

void RunSetupButton(Ports& ports, WelcomeView& view) {
    const std::string path = PrerequisitePath(ports.system.SetupSourceFolder());
    std::unique_ptr<StartedProgram> installer;
    try {
        installer = ports.processes.Start(Quoted(path), WindowStyle::Normal, "");
    } catch (const Error& e) {
        ports.ui.ShowMessage(std::string(kPrerequisiteFailedMessage) + "\r\n" + path + "\r\n\r\n" + e.Description(),
                             kLauncherTitle, MessageIcon::Exclamation, MessageButtons::Ok);
    }
    if (installer) {
        view.DisableAndHide();
        installer->Wait();
    }
    view.EnableAndShow();
    view.ShowWizard();
}

bool ConfirmQuit(UserInterface& ui) {
    return ui.ShowMessage(kQuitQuestion, kLauncherTitle, MessageIcon::Question, MessageButtons::YesNo) ==
           MessageAnswer::Yes;
}

}  // namespace zd
