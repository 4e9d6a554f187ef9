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
#include "platform/win32/win32_shell.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_ui.h"
#include "product/texts.h"
#include "zd_pins.h"

namespace {

// DLLs are looked for in the system folder only. The call is missing on
// systems without the loader update, so it is looked up at run time; there
// the current folder at least leaves the search order.
void RestrictDllSearch() {
    using SetDirs = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const auto set = kernel ? reinterpret_cast<SetDirs>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories"))) : nullptr;
    if (!set || !set(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryA("");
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
        MessageBoxA(nullptr, zd::texts::kLockHeldMessage, zd::texts::title::kSuiteSetup,
                    MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
        return 1;
    }

    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    zd::Win32FileSystem fs;
    zd::Win32Shell shell;
    zd::Win32Processes processes;
    // A release build knows it carries digests even when its resources
    // cannot be read: then it refuses the files instead of checking nothing.
    zd::Win32SystemInfo system(ZD_PINNED != 0);
    zd::app::App& app = zd::app::TheApp();
    zd::Win32Ui ui(app.messageBoxOwners);
    zd::Win32Clock clock;
    zd::Ports ports{fs, shell, processes, system, ui, clock};
    app.instance = instance;
    app.ports = &ports;

    zd::app::WelcomeWindow welcome;
    if (!welcome.Show()) return 1;

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (!zd::Win32Ui::RouteToDialog(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    welcome.Destroy();
    return 0;
}
