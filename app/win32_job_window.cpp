#include "app/win32_job_window.h"

#include "app/folder_browser_window.h"

namespace zd::app {

std::optional<INT_PTR> JobWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            Style(Look());
            SetDlgItemTextA(hwnd, IDC_txtPath, "C:\\Program Files");
            look::SetDefaultButton(hwnd, actionId_);
            SendMessageA(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(hwnd, actionId_)), TRUE);
            return FALSE;
        case WM_COMMAND:
            if (!IsClick(wParam)) return FALSE;
            if (LOWORD(wParam) == IDC_cmdChangePath) {
                if (const auto folder = ChooseFolder(hwnd)) SetDlgItemTextA(hwnd, IDC_txtPath, folder->c_str());
                return TRUE;
            }
            if (LOWORD(wParam) == actionId_) {
                const ProcedureScope running;
                RunProcedure();
                return TRUE;
            }
            if (LOWORD(wParam) == IDC_cmdQuit || LOWORD(wParam) == IDCANCEL) {  // Close, or Escape
                EndDialog(hwnd, 0);
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE:
            EndDialog(hwnd, 0);
            return TRUE;
        default:
            return std::nullopt;
    }
}

}  // namespace zd::app
