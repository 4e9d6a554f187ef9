// Subclass procedures that end with their window: each one hands every
// message on through PassOn, which takes the subclass off again when the
// window is destroyed.
#pragma once

#include <windows.h>

#include <commctrl.h>  // after windows.h

namespace zd::app {

// Puts `proc` in front of the window's own procedure for the window's life.
inline void Subclass(HWND hwnd, SUBCLASSPROC proc) { SetWindowSubclass(hwnd, proc, 0, 0); }

// The end of the subclass procedure `self`: the message goes on to the
// window's own procedure; on WM_NCDESTROY the subclass is taken off first.
inline LRESULT PassOn(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, SUBCLASSPROC self) {
    if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, self, 0);
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace zd::app
