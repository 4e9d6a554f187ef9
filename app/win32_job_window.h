// The repair and uninstall windows share one shape: an install root in
// txtPath with a Browse button, one action button that runs a procedure, and
// a Close button. JobWindow is that shape; each window adds its procedure.
#pragma once

#include "app/win32_app.h"  // first: windows.h without its Yield macro

#include <memory>
#include <string>

#include "app/resource.h"
#include "app/win32_look.h"

namespace zd::app {

// The dialog procedure of a window object that came as the dialog's creation
// parameter: the object is kept in DWLP_USER and its Proc gets the messages.
template <class Window>
INT_PTR CALLBACK DialogProcOf(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        reinterpret_cast<Window*>(lParam)->hwnd = hwnd;
    }
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    return self ? self->Proc(message, wParam, lParam) : FALSE;
}

// Gives a text box the focus and selects its whole text.
void FocusAndSelectAll(HWND dialog, int id);

class JobWindow {
public:
    virtual ~JobWindow() = default;

    // Shows the window modally over owner; returns when it is unloaded.
    void ShowModal(int dialogId, HWND owner);
    INT_PTR Proc(UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd = nullptr;

protected:
    // actionId: the button that runs the procedure; slot: where the program
    // keeps this window while it is loaded.
    JobWindow(int actionId, HWND App::*slot) : actionId_(actionId), slot_(slot) {}

    std::string PathText() const;
    void SelectPath() { FocusAndSelectAll(hwnd, IDC_txtPath); }
    // Extra fonts and colours of the window's own controls.
    virtual void Style(look::WindowLook&) {}
    // Runs the procedure; a second click cannot start it meanwhile.
    virtual void RunProcedure() = 0;

private:
    int actionId_;
    HWND App::*slot_;
    std::unique_ptr<look::WindowLook> look_;
};

}  // namespace zd::app
