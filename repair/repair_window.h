// The repair window.
#pragma once

#include "app/win32_app.h"

namespace zd::app {

// Shows the repair window modally over owner.
void ShowRepair(HWND owner);

}  // namespace zd::app
