#include "platform/win32/win32_ui.h"

#include <algorithm>
#include <cwchar>

#include "platform/win32/win32_foreground.h"
#include "platform/win32/win32_text.h"

namespace zd {
namespace {

bool g_pointerBusy = false;
constexpr ULONGLONG kPumpIntervalMs = 15;

bool IsDialogWindow(HWND window) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    return std::wcscmp(name, L"#32770") == 0;
}

}  // namespace

MessageAnswer Win32Ui::ShowMessage(const std::string& text, const std::string& title, MessageIcon icon,
                                   MessageButtons buttons) {
    UINT flags = buttons == MessageButtons::YesNo ? MB_YESNO : MB_OK;
    switch (icon) {
        case MessageIcon::None: break;
        case MessageIcon::Critical: flags |= MB_ICONSTOP; break;
        case MessageIcon::Question: flags |= MB_ICONQUESTION; break;
        case MessageIcon::Exclamation: flags |= MB_ICONEXCLAMATION; break;
        case MessageIcon::Information: flags |= MB_ICONINFORMATION; break;
    }
    // A program with a window of its own that ended since the last box
    // may have taken the activation: the box must take the keyboard.
    RestoreForegroundBeforeMessage(handOff_);
    const HWND owner = owners_.Current();
    // A box owned by a topmost window (the wizard) must show above it.
    if (owner && (GetWindowLongPtrW(owner, GWL_EXSTYLE) & WS_EX_TOPMOST)) flags |= MB_TOPMOST;
    // The box comes to the front unless the user has gone to another
    // program meanwhile.
    if (!AnotherProgramIsInFront()) flags |= MB_SETFOREGROUND;
    const ForegroundWatch watch;
    const int answer = MessageBoxW(owner, Wide(text).c_str(), Wide(title).c_str(), flags);
    if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
    return answer == IDYES ? MessageAnswer::Yes : MessageAnswer::No;
}

void Win32Ui::SetBusyPointer(bool busy) {
    g_pointerBusy = busy;
    // IDC_WAIT and IDC_ARROW, in the wide form.
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(busy ? 32514 : 32512)));
}

bool Win32Ui::PointerBusy() { return g_pointerBusy; }

void Win32Ui::LetWindowsUpdate() {
    const ULONGLONG now = GetTickCount64();
    if (now - lastPump_ < kPumpIntervalMs) return;
    lastPump_ = now;
    Pump();
}

void Win32Ui::LetWindowsUpdateMany(std::uint32_t count) {
    if (count > 0) LetWindowsUpdate();
}

void Win32Ui::Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (!RouteToDialog(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

bool Win32Ui::RouteToDialog(MSG* msg) {
    if (!msg->hwnd) return false;
    const HWND root = GetAncestor(msg->hwnd, GA_ROOT);
    return root && IsDialogWindow(root) && IsDialogMessageW(root, msg);
}

void MessageBoxOwners::Push(HWND window) { owners_.push_back(window); }

void MessageBoxOwners::Pop(HWND window) {
    const auto it = std::find(owners_.rbegin(), owners_.rend(), window);
    if (it != owners_.rend()) owners_.erase(std::next(it).base());
}

HWND MessageBoxOwners::Current() const {
    for (auto it = owners_.rbegin(); it != owners_.rend(); ++it) {
        if (IsWindow(*it) && IsWindowVisible(*it)) return *it;
    }
    return nullptr;
}

}  // namespace zd
