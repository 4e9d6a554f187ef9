// The welcome dialog: the program's main window and its hub. It lives as
// long as the program; destroying it ends the program.
#pragma once

#include "app/win32_dialog.h"

#include "launcher/launcher.h"

namespace zd::app {

class WelcomeWindow final : public Dialog, public WelcomeView {
public:
    WelcomeWindow() : Dialog(true) {}

    // Creates the dialog modelessly and shows it in front; false when it
    // cannot be created.
    bool Show();
    // Destroys the dialog if it still lives.
    void Destroy();

    // WelcomeView
    void DisableAndHide() override;
    void EnableAndShow() override;
    void ShowWizard() override;

private:
    std::optional<INT_PTR> HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Init();
    void OnButton(int id);
};

}  // namespace zd::app
