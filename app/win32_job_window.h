// The repair and uninstall windows share one shape: an install root in
// the path box with a Browse button, one action button that runs a
// procedure, and a Close button. JobWindow is that shape; each window adds
// its procedure.
#pragma once

#include "app/win32_dialog.h"

#include <string>

#include "app/resource.h"

namespace zd::app {

class JobWindow : public Dialog {
protected:
    // actionId: the button that runs the procedure.
    explicit JobWindow(int actionId) : Dialog(true), actionId_(actionId) {}

    std::string PathText() const { return ControlText(hwnd, IDC_PathBox); }
    void SelectPath() { FocusAndSelectAll(hwnd, IDC_PathBox); }
    // Extra fonts and colours of the window's own controls.
    virtual void Style(look::WindowLook&) {}
    // Runs the procedure; a second click cannot start it meanwhile.
    virtual void RunProcedure() = 0;

private:
    std::optional<INT_PTR> HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    int actionId_;
};

}  // namespace zd::app
