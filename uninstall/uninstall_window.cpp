// The uninstall window frmUninstall: an install root, a Browse button and
// the button that runs the uninstall procedure.
#include <exception>
#include <memory>
#include <string>

#include "launcher/resource.h"
#include "launcher/win32_app.h"
#include "launcher/win32_look.h"
#include "uninstall/uninstall.h"

namespace zd::app {
namespace {

class UninstallWindow : public UninstallView {
public:
    std::string InstallRoot() override { return ControlText(hwnd, IDC_txtPath); }
    void FocusAndSelectPath() override {
        const HWND path = GetDlgItem(hwnd, IDC_txtPath);
        SendMessageA(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(path), TRUE);
        SendMessageA(path, EM_SETSEL, 0, -1);
    }
    void EndProgram() override { app::EndProgram(hwnd); }

    INT_PTR Proc(UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd = nullptr;

private:
    void Uninstall();
    std::unique_ptr<look::WindowLook> look_;
};

void UninstallWindow::Uninstall() {
    App& app = TheApp();
    if (app.procedureRunning) return;
    app.procedureRunning = true;
    try {
        RunUninstall(*app.ports, *this);
    } catch (const std::exception& e) {
        // The uninstall reports its own failures step by step; this only
        // catches what escapes it.
        app.ui->SetBusyPointer(false);
        app.ui->ShowMessage(e.what(), "Uninstall", MessageIcon::Critical, MessageButtons::Ok);
    }
    app.procedureRunning = false;
}

INT_PTR UninstallWindow::Proc(UINT message, WPARAM wParam, LPARAM lParam) {
    App& app = TheApp();
    switch (message) {
        case WM_INITDIALOG:
            look_ = std::make_unique<look::WindowLook>(hwnd);
            SetDlgItemTextA(hwnd, IDC_txtPath, "C:\\Program Files");
            app.uninstall = hwnd;
            app.ui->PushOwner(hwnd);
            SendMessageA(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(hwnd, IDC_cmdUninstall)), TRUE);
            return FALSE;
        case WM_COMMAND:
            if (!IsClick(wParam) || app.procedureRunning || app.ending) return FALSE;
            switch (LOWORD(wParam)) {
                case IDC_cmdChangePath: ShowFolderBrowser(hwnd); return TRUE;
                case IDC_cmdUninstall: Uninstall(); return TRUE;
                case IDC_cmdQuit: EndDialog(hwnd, 0); return TRUE;
                default: return FALSE;
            }
        case WM_CLOSE:
            if (!app.procedureRunning) EndDialog(hwnd, 0);
            return TRUE;
        case WM_DESTROY:
            app.ui->PopOwner(hwnd);
            app.uninstall = nullptr;
            look_.reset();
            return FALSE;
        default:
            break;
    }
    INT_PTR result = 0;
    if (look_ && look_->Handle(message, wParam, lParam, &result)) return result;
    return FALSE;
}

INT_PTR CALLBACK UninstallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        reinterpret_cast<UninstallWindow*>(lParam)->hwnd = hwnd;
    }
    auto* self = reinterpret_cast<UninstallWindow*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    return self ? self->Proc(message, wParam, lParam) : FALSE;
}

}  // namespace

void ShowUninstall(HWND owner) {
    UninstallWindow window;
    DialogBoxParamA(TheApp().instance, MAKEINTRESOURCEA(IDD_frmUninstall), owner, UninstallProc,
                    reinterpret_cast<LPARAM>(&window));
}

}  // namespace zd::app
