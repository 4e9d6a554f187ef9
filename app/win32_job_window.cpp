#include "app/win32_job_window.h"

#include "app/folder_browser_window.h"
#include "app/win32_app.h"
#include "system/locations.h"

namespace zd::app {

std::optional<INT_PTR> JobWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            Style(Look());
            SetDlgItemTextW(hwnd, IDC_PathBox, Wide(DefaultInstallRoot(TheApp().ports->system)).c_str());
            // No default button: the action button deletes and ends
            // processes before it asks anything, so only a press on it
            // starts it. Enter in the path box (an Enter still held from the
            // welcome dialog lands there too) comes as IDOK, which nothing
            // answers.
            SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(hwnd, IDC_PathBox)), TRUE);
            return FALSE;
        case WM_COMMAND:
            if (!IsClick(wParam)) return FALSE;
            if (LOWORD(wParam) == IDC_Browse) {
                if (const auto folder = ChooseFolder(hwnd)) SetDlgItemTextW(hwnd, IDC_PathBox, Wide(*folder).c_str());
                return TRUE;
            }
            if (LOWORD(wParam) == actionId_) {
                const ProcedureScope running;
                RunProcedure();
                return TRUE;
            }
            if (LOWORD(wParam) == IDC_Close || LOWORD(wParam) == IDCANCEL) {  // Close, or Escape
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
