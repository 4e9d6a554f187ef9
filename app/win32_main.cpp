// Start-up routine: one copy of the program at a time, the welcome dialog
// shown modelessly as the main window, the message loop for as long as it
// lives.
#include "app/win32_app.h"

#include <commctrl.h>

// The one place where the shell names a window of a subsystem: the main
// window it starts with.
#include "launcher/welcome_window.h"
#include "platform/win32/win32_filesystem.h"
#include "platform/win32/win32_processes.h"
#include "platform/win32/win32_runtime_calls.h"
#include "platform/win32/win32_shell.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_ui.h"
#include "product/texts.h"
#include "zd_pins.h"

namespace {

// DLLs are looked for in the system folder only. The call is missing on
// systems without the loader update, so it comes from the table of run-time
// look-ups; there the current folder at least leaves the search order.
void RestrictDllSearch() {
    const auto set = zd::Runtime().SetDefaultDllDirectories;
    if (!set || !set(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryW(L"");
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    RestrictDllSearch();
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);

    // A second copy, in this session or any other, ends without showing
    // anything. The lock is held until the program ends. A lock that some
    // other program holds is said, instead of ending silently.
    const zd::SingleInstance singleInstance;
    if (singleInstance.AnotherCopyRunning()) return 0;
    if (singleInstance.State() == zd::LockState::HeldByAnotherProgram) {
        MessageBoxW(nullptr, zd::Wide(zd::texts::kLockHeldMessage).c_str(), zd::Wide(zd::texts::title::kSuiteSetup).c_str(),
                    MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
        return 1;
    }

    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    zd::Win32FileSystem fs;
    zd::Win32Shell shell;
    // What the process starts tell the message boxes about the foreground.
    zd::ForegroundHandOff foregroundHandOff;
    zd::Win32Processes processes(foregroundHandOff);
    // A release build knows it carries digests even when its resources
    // cannot be read: then it refuses the files instead of checking nothing.
    zd::Win32SystemInfo system(ZD_PINNED != 0);
    zd::app::App& app = zd::app::TheApp();
    zd::Win32Ui ui(app.messageBoxOwners, foregroundHandOff);
    zd::Win32Clock clock;
    zd::Ports ports{fs, shell, processes, system, ui, clock};
    app.instance = instance;
    app.ports = &ports;

    zd::app::WelcomeWindow welcome;
    if (!welcome.Show()) return 1;

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!zd::Win32Ui::RouteToDialog(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    welcome.Destroy();
    return 0;
}
