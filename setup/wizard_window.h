// The setup wizard's window.
#pragma once

#include "app/win32_app.h"

namespace zd::app {

// Reads the agreement and shows the wizard modally over owner; without a
// readable agreement a message says why and no wizard opens. Back on the
// agreement page brings the main window to the front again.
void ShowWizard(HWND owner);

// The wizard's pages. Each control of the wizard belongs to the page whose
// id range (app/resource.h) holds its id; None for any other id.
enum class WizardPage { None, Agreement, Options };
WizardPage WizardPageOf(int controlId);

}  // namespace zd::app
