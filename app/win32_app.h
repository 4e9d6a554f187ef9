// The running program's windows and ports, shared by the window sources.
#pragma once

#include "platform/win32/win32_ui.h"  // first: windows.h without its Yield macro

#include <string>

#include "platform/ports.h"

namespace zd::app {

struct App {
    HINSTANCE instance = nullptr;
    Ports* ports = nullptr;
    Win32Ui* ui = nullptr;
    HWND welcome = nullptr;
    // The job windows while they are loaded (each is modal over the welcome
    // dialog, so at most one at a time).
    HWND wizard = nullptr;
    HWND repair = nullptr;
    HWND uninstall = nullptr;
    bool procedureRunning = false;  // no second procedure starts meanwhile
    bool ending = false;            // a finished job ends the program
};

App& TheApp();

// welcome_window.cpp: the welcome dialog, shown modelessly (again: brought
// to the front).
HWND ShowWelcome();
// Ends the program from inside a job window: the job window goes, the
// welcome dialog goes, WM_QUIT is posted; no window comes back.
void EndProgram(HWND jobWindow);

// The job windows, each modal over owner.
void ShowWizard(HWND owner);     // setup/wizard_window.cpp
void ShowRepair(HWND owner);     // repair/repair_window.cpp
void ShowUninstall(HWND owner);  // uninstall/uninstall_window.cpp
// The folder browser, modal over a job window (app/folder_browser_window.cpp).
void ShowFolderBrowser(HWND owner);

// Common dialog plumbing: the notification of a button click (a double
// click on an owner-drawn button counts as a click too).
inline bool IsClick(WPARAM wParam) {
    const WORD code = HIWORD(wParam);
    return code == BN_CLICKED || code == BN_DOUBLECLICKED;
}

// Text of a control.
std::string ControlText(HWND dialog, int id);

}  // namespace zd::app
