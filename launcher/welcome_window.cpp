/*
 * Runs the welcome dialog: a button click reaches OnButton through HandleMessage, and OnButton
 * runs the chosen job before it returns. For Setup, RunSetupButton calls back into this class to
 * hide the dialog, bring it back and open the wizard. A job or a confirmed Quit ends the program
 * through the shared `ending` flag, which leads to DestroyWindow and so to the quit message posted
 * on WM_DESTROY.
 */
#include "launcher/welcome_window.h"

#include "app/resource.h"
#include "repair/repair_window.h"
#include "setup/wizard_window.h"
#include "uninstall/uninstall_window.h"

namespace zd::app {

bool WelcomeWindow::Show() {
    // A dialog that still exists is reused, so a second call only shows it again.
    if (!hwnd && !CreateModeless(IDD_Welcome, nullptr)) return false;
    ShowMainWindow();
    return true;
}

void WelcomeWindow::Destroy() {
    if (hwnd) DestroyWindow(hwnd);
}

void WelcomeWindow::DisableAndHide() {
    EnableWindow(hwnd, FALSE);
    ShowWindow(hwnd, SW_HIDE);
}

void WelcomeWindow::EnableAndShow() {
    // Enabled before it comes to the front, since a disabled window takes no input. RunSetupButton
    // also gets here when the installer never started and the dialog was not hidden.
    EnableWindow(hwnd, TRUE);
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
}

// Without the `app::` qualifier the name would find this member, not the free function.
void WelcomeWindow::ShowWizard() { app::ShowWizard(hwnd); }

void WelcomeWindow::Init() {
    auto& lk = Look();
    lk.SetFont(IDC_ProductName, {"Jokerman", 15.75, true});
    lk.SetFont(IDC_Tagline, {"Georgia", 9.75, true});
    lk.SetFont(IDC_UpperNotice, {"Georgia", 9.75, true});
    lk.SetFont(IDC_LowerNotice, {"Georgia", 9.75, true});
    lk.SetColors(IDC_UpperNotice, look::kRed, look::kBlack);
    lk.SetColors(IDC_LowerNotice, look::kRed, look::kBlack);
    look::SetDefaultButton(hwnd, IDC_Setup);
    // Holds only while the dialog lives: WM_DESTROY sets it back to null.
    TheApp().mainWindow = hwnd;
}

void WelcomeWindow::OnButton(int id) {
    App& app = TheApp();
    {
        // The button's work, a job window or a question included: the
        // welcome dialog takes no other command meanwhile.
        const ProcedureScope running;
        switch (id) {
            case IDC_Setup:
                RunSetupButton(*app.ports, *this);
                break;
            case IDC_Repair:
                ShowRepair(hwnd);
                break;
            case IDC_Uninstall:
                ShowUninstall(hwnd);
                break;
            case IDC_Close:
                // A Yes only sets the flag; the window goes further down, once `running` is out of
                // scope.
                if (ConfirmQuit(*app.ports)) app.ending = true;
                break;
            default:
                break;
        }
    }
    // After a job window has gone: a finished job ends the program.
    if (app.ending) DestroyWindow(hwnd);
}

std::optional<INT_PTR> WelcomeWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            Init();
            return TRUE;
        case WM_COMMAND:
            if (IsClick(wParam)) {
                const int id = LOWORD(wParam);
                if (id == IDC_Setup || id == IDC_Repair || id == IDC_Uninstall || id == IDC_Close) {
                    OnButton(id);
                    return TRUE;
                }
                if (id == IDCANCEL) {
                    // Escape asks as the Quit button does.
                    OnButton(IDC_Close);
                    return TRUE;
                }
            }
            // Other controls and notifications that are not clicks count as not handled here.
            return std::nullopt;
        case WM_CLOSE:
            // The close box ends the program without a question.
            DestroyWindow(hwnd);
            return TRUE;
        case WM_DESTROY:
            TheApp().mainWindow = nullptr;
            PostQuitMessage(0);
            return TRUE;
        default:
            return std::nullopt;
    }
}

}  // namespace zd::app
