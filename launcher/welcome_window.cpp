// The welcome dialog dlgWelcome: the hub of the program. It lives as long as
// the program; destroying it ends the program.
#include <memory>

#include "launcher/launcher.h"
#include "app/resource.h"
#include "app/win32_app.h"
#include "app/win32_look.h"

namespace zd::app {
namespace {

class WelcomeWindow : public WelcomeView {
public:
    void DisableAndHide() override {
        EnableWindow(hwnd, FALSE);
        ShowWindow(hwnd, SW_HIDE);
    }
    void EnableAndShow() override {
        EnableWindow(hwnd, TRUE);
        ShowWindow(hwnd, SW_SHOW);
        SetForegroundWindow(hwnd);
    }
    void ShowWizard() override { app::ShowWizard(hwnd); }

    HWND hwnd = nullptr;
    std::unique_ptr<look::WindowLook> look;
    bool busy = false;  // a button's work runs
};

WelcomeWindow g_welcome;

void Init(HWND hwnd) {
    g_welcome.hwnd = hwnd;
    g_welcome.look = std::make_unique<look::WindowLook>(hwnd);
    auto& lk = *g_welcome.look;
    lk.SetFont(IDC_Label1, {"Jokerman", 15.75, true});
    lk.SetFont(IDC_Label2, {"Georgia", 9.75, true});
    lk.SetFont(IDC_Label3, {"Georgia", 9.75, true});
    lk.SetFont(IDC_Label4, {"Georgia", 9.75, true});
    lk.SetColors(IDC_Label3, look::kRed, look::kBlack);
    lk.SetColors(IDC_Label4, look::kRed, look::kBlack);
    look::SetDefaultButton(hwnd, IDC_cmdSetup);
    TheApp().welcome = hwnd;
    TheApp().ui->PushOwner(hwnd);
}

// After a job window has gone: a finished job ends the program.
void AfterJob(HWND hwnd) {
    if (TheApp().ending) DestroyWindow(hwnd);
}

void OnButton(HWND hwnd, int id) {
    App& app = TheApp();
    if (g_welcome.busy || app.ending) return;
    g_welcome.busy = true;
    switch (id) {
        case IDC_cmdSetup:
            RunSetupButton(*app.ports, g_welcome);
            break;
        case IDC_cmdRepair:
            ShowRepair(hwnd);
            break;
        case IDC_cmdUninstall:
            ShowUninstall(hwnd);
            break;
        case IDC_cmdQuit:
            if (ConfirmQuit(*app.ui)) app.ending = true;
            break;
        default:
            break;
    }
    g_welcome.busy = false;
    AfterJob(hwnd);
}

INT_PTR CALLBACK WelcomeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            Init(hwnd);
            return TRUE;
        case WM_COMMAND:
            if (IsClick(wParam)) {
                const int id = LOWORD(wParam);
                if (id == IDC_cmdSetup || id == IDC_cmdRepair || id == IDC_cmdUninstall || id == IDC_cmdQuit) {
                    OnButton(hwnd, id);
                    return TRUE;
                }
                if (id == IDCANCEL) {
                    // Escape asks as the Quit button does.
                    OnButton(hwnd, IDC_cmdQuit);
                    return TRUE;
                }
            }
            break;
        case WM_CLOSE:
            // The close box ends the program without a question.
            if (!g_welcome.busy) DestroyWindow(hwnd);
            return TRUE;
        case WM_DESTROY:
            TheApp().ui->PopOwner(hwnd);
            TheApp().welcome = nullptr;
            PostQuitMessage(0);
            return TRUE;
        case WM_NCDESTROY:
            g_welcome.look.reset();
            g_welcome.hwnd = nullptr;
            return FALSE;
        default:
            break;
    }
    INT_PTR result = 0;
    if (g_welcome.look && g_welcome.look->Handle(message, wParam, lParam, &result)) return result;
    return FALSE;
}

}  // namespace

HWND ShowWelcome() {
    App& app = TheApp();
    if (!app.welcome) {
        app.welcome = CreateDialogParamA(app.instance, MAKEINTRESOURCEA(IDD_dlgWelcome), nullptr, WelcomeProc, 0);
        if (!app.welcome) return nullptr;
    }
    ShowWindow(app.welcome, SW_SHOW);
    SetForegroundWindow(app.welcome);
    return app.welcome;
}

void EndProgram(HWND jobWindow) {
    App& app = TheApp();
    app.ending = true;
    if (jobWindow && IsWindow(jobWindow)) {
        EnableWindow(jobWindow, TRUE);
        EndDialog(jobWindow, 0);
        ShowWindow(jobWindow, SW_HIDE);
    }
    if (app.welcome) ShowWindow(app.welcome, SW_HIDE);
    PostQuitMessage(0);
}

std::string ControlText(HWND dialog, int id) {
    const HWND control = GetDlgItem(dialog, id);
    const int length = control ? GetWindowTextLengthA(control) : 0;
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int n = control ? GetWindowTextA(control, text.data(), length + 1) : 0;
    text.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
    return text;
}

}  // namespace zd::app
