// The uninstall window.
#pragma once

#include "app/win32_app.h"

namespace zd::app {

// Shows the uninstall window modally over owner.
void ShowUninstall(HWND owner);

}  // namespace zd::app
