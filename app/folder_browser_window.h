// The folder browser, modal over the window that opens it.
#pragma once

#include "app/win32_app.h"

#include <optional>
#include <string>

namespace zd::app {

// Lets the user pick a folder from the drive and folder lists; the folder
// open on OK ("c:\" for a drive root, else without a trailing backslash),
// nothing when the browser is cancelled. The caller shows it where it
// belongs.
std::optional<std::string> ChooseFolder(HWND owner);

}  // namespace zd::app
