// The running program: its ports, the state its windows share, and the
// plumbing every window uses. The windows themselves live beside their
// logic (launcher/, setup/, repair/, uninstall/) and build on app/.
#pragma once

#include "platform/win32/win32_text.h"
#include "platform/win32/win32_ui.h"

#include <string>

#include "platform/ports.h"

namespace zd::app {

struct App {
    HINSTANCE instance = nullptr;
    // The ports, as every procedure and handler takes them; their user
    // interface is a Win32Ui over `messageBoxOwners` in the program.
    Ports* ports = nullptr;
    // The windows that own the message boxes (each dialog that owns them
    // pushes itself while it lives).
    MessageBoxOwners messageBoxOwners;
    // The program's main window (the welcome dialog) while it lives; every
    // job window is modal over it, so at most one is shown at a time.
    HWND mainWindow = nullptr;
    // A finished job ends the program (no window takes input any more,
    // see ProcedureScope in win32_dialog.h).
    bool ending = false;
};

App& TheApp();

// Brings the main window to the front again (shown and activated).
void ShowMainWindow();
// Ends the program from inside a job window: the job window goes, the
// main window goes, WM_QUIT is posted; no window comes back.
void EndProgram(HWND jobWindow);

// The notification of a button click (a double click on an owner-drawn
// button counts as a click too).
inline bool IsClick(WPARAM wParam) {
    const WORD code = HIWORD(wParam);
    return code == BN_CLICKED || code == BN_DOUBLECLICKED;
}

// Text of a control.
std::string ControlText(HWND dialog, int id);

// Gives a text box the focus and selects its whole text.
void FocusAndSelectAll(HWND dialog, int id);

}  // namespace zd::app
