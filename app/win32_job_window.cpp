#include "app/win32_job_window.h"

namespace zd::app {

void FocusAndSelectAll(HWND dialog, int id) {
    const HWND box = GetDlgItem(dialog, id);
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(box), TRUE);
    SendMessageA(box, EM_SETSEL, 0, -1);
}

void JobWindow::ShowModal(int dialogId, HWND owner) {
    DialogBoxParamA(TheApp().instance, MAKEINTRESOURCEA(dialogId), owner, DialogProcOf<JobWindow>,
                    reinterpret_cast<LPARAM>(this));
}

std::string JobWindow::PathText() const { return ControlText(hwnd, IDC_txtPath); }

INT_PTR JobWindow::Proc(UINT message, WPARAM wParam, LPARAM lParam) {
    App& app = TheApp();
    switch (message) {
        case WM_INITDIALOG:
            look_ = std::make_unique<look::WindowLook>(hwnd);
            Style(*look_);
            SetDlgItemTextA(hwnd, IDC_txtPath, "C:\\Program Files");
            app.*slot_ = hwnd;
            app.ui->PushOwner(hwnd);
            look::SetDefaultButton(hwnd, actionId_);
            SendMessageA(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(hwnd, actionId_)), TRUE);
            return FALSE;
        case WM_COMMAND:
            if (!IsClick(wParam) || app.procedureRunning || app.ending) return FALSE;
            if (LOWORD(wParam) == IDC_cmdChangePath) {
                ShowFolderBrowser(hwnd);
                return TRUE;
            }
            if (LOWORD(wParam) == actionId_) {
                app.procedureRunning = true;
                RunProcedure();
                app.procedureRunning = false;
                return TRUE;
            }
            if (LOWORD(wParam) == IDC_cmdQuit || LOWORD(wParam) == IDCANCEL) {  // Close, or Escape
                EndDialog(hwnd, 0);
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE:
            if (!app.procedureRunning) EndDialog(hwnd, 0);
            return TRUE;
        case WM_DESTROY:
            app.ui->PopOwner(hwnd);
            app.*slot_ = nullptr;
            look_.reset();
            return FALSE;
        default:
            break;
    }
    INT_PTR result = 0;
    if (look_ && look_->Handle(message, wParam, lParam, &result)) return result;
    return FALSE;
}

}  // namespace zd::app
