// The user-interface port over the Win32 API: message boxes owned by the
// active job window, the busy pointer and yielding to the event loop.
#pragma once

#include <windows.h>
#include <vector>

#include "platform/foreground_hand_off.h"
#include "platform/ports.h"

namespace zd {

// The windows that own the program's message boxes, the innermost last: the
// welcome dialog, then the job window shown over it. The windows push and
// pop themselves (app/win32_dialog.cpp); Win32Ui asks which one owns the
// next box.
class MessageBoxOwners {
public:
    void Push(HWND window);
    void Pop(HWND window);
    // The innermost window that is still there and visible; null when none.
    HWND Current() const;

private:
    std::vector<HWND> owners_;
};

class Win32Ui : public UserInterface {
public:
    // `handOff`: what the process starts noted for the next message box
    // (platform/foreground_hand_off.h).
    Win32Ui(const MessageBoxOwners& owners, ForegroundHandOff& handOff) : owners_(owners), handOff_(handOff) {}

    MessageAnswer ShowMessage(const std::string& text, const std::string& title, MessageIcon icon,
                              MessageButtons buttons) override;
    // SetCursor at once; the windows keep the hourglass while PointerBusy()
    // by answering WM_SETCURSOR.
    void SetBusyPointer(bool busy) override;
    // Pumps pending messages when about 15 ms have passed since the last
    // pump, so per-byte calls stay cheap.
    void LetWindowsUpdate() override;
    // One look at the clock answers a whole run of yields.
    void LetWindowsUpdateMany(std::uint32_t count) override;

    // Pumps pending messages now (dialog keyboard handling included). A
    // WM_QUIT met on the way is posted again for the main loop.
    static void Pump();

    static bool PointerBusy();
    // Gives a message to the dialog it belongs to (IsDialogMessage on its
    // top-level dialog); true when the dialog took it.
    static bool RouteToDialog(MSG* msg);

private:
    const MessageBoxOwners& owners_;
    ForegroundHandOff& handOff_;
    ULONGLONG lastPump_ = 0;
};

}  // namespace zd
