/*
 * Keeps the program's one App object, made on first use, and the helpers through which windows
 * show, end, read and focus each other.
 */
#include "app/win32_app.h"

namespace zd::app {

App& TheApp() {
    static App app;
    return app;
}

void ShowMainWindow() {
    const HWND main = TheApp().mainWindow;
    if (!main) return;
    ShowWindow(main, SW_SHOW);
    SetForegroundWindow(main);
}

void EndProgram(HWND jobWindow) {
    App& app = TheApp();
    // Set first, so that the dialogs already drop commands and close requests while the windows
    // below go.
    app.ending = true;
    if (jobWindow && IsWindow(jobWindow)) {
        EnableWindow(jobWindow, TRUE);
        EndDialog(jobWindow, 0);
        ShowWindow(jobWindow, SW_HIDE);
    }
    if (app.mainWindow) ShowWindow(app.mainWindow, SW_HIDE);
    PostQuitMessage(0);
}

std::string ControlText(HWND dialog, int id) {
    const HWND control = GetDlgItem(dialog, id);
    const int length = control ? GetWindowTextLengthW(control) : 0;
    // The extra character is room for the closing null; the text is then cut to the length copied.
    // A missing control gives an empty string.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int n = control ? GetWindowTextW(control, text.data(), length + 1) : 0;
    text.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
    return Narrow(text);
}

void FocusAndSelectAll(HWND dialog, int id) {
    const HWND box = GetDlgItem(dialog, id);
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(box), TRUE);
    SendMessageW(box, EM_SETSEL, 0, -1);
}

}  // namespace zd::app
