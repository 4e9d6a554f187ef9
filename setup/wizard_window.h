// The setup wizard's window.
#pragma once

#include "app/win32_app.h"

namespace zd::app {

// Reads the agreement and shows the wizard modally over owner; without a
// readable agreement a message says why and no wizard opens. Back on the
// agreement page brings the main window to the front again.
void ShowWizard(HWND owner);

}  // namespace zd::app
