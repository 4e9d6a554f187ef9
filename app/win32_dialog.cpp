#include "app/win32_dialog.h"

namespace zd::app {
namespace {

unsigned long long g_windowsCreated = 0;
// Windows created before this order are held back (0: none).
unsigned long long g_heldBelow = 0;

}  // namespace

ProcedureScope::ProcedureScope() : previous_(g_heldBelow) { g_heldBelow = g_windowsCreated + 1; }

ProcedureScope::~ProcedureScope() { g_heldBelow = previous_; }

bool ProcedureScope::HoldsBack(unsigned long long order) { return TheApp().ending || order < g_heldBelow; }

Dialog::~Dialog() {
    // A window that outlives its object no longer reaches it.
    if (hwnd && IsWindow(hwnd)) SetWindowLongPtrW(hwnd, DWLP_USER, 0);
}

INT_PTR Dialog::ShowModal(int dialogId, HWND ownerWindow) {
    owner = ownerWindow;
    return DialogBoxParamW(TheApp().instance, MAKEINTRESOURCEW(dialogId), ownerWindow, Procedure,
                           reinterpret_cast<LPARAM>(this));
}

bool Dialog::CreateModeless(int dialogId, HWND ownerWindow) {
    owner = ownerWindow;
    return CreateDialogParamW(TheApp().instance, MAKEINTRESOURCEW(dialogId), ownerWindow, Procedure,
                              reinterpret_cast<LPARAM>(this)) != nullptr;
}

INT_PTR CALLBACK Dialog::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MEASUREITEM) {
        // Sent while an owner-drawn list is created, before WM_INITDIALOG:
        // its items are as high as the look's list items.
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (item->CtlType == ODT_LISTBOX) {
            item->itemHeight = look::ListItemHeight();
            return TRUE;
        }
    }
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<Dialog*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->hwnd = window;
        self->order_ = ++g_windowsCreated;
        self->look_ = std::make_unique<look::WindowLook>(window);
    }
    auto* self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, DWLP_USER));
    return self ? self->Dispatch(message, wParam, lParam) : FALSE;
}

INT_PTR Dialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    // A click, a key's command or a close request while a procedure runs
    // (or the program ends) would start work inside the running work.
    if ((message == WM_COMMAND || message == WM_CLOSE) && ProcedureScope::HoldsBack(order_)) {
        return message == WM_CLOSE ? TRUE : FALSE;
    }
    const std::optional<INT_PTR> answer = HandleMessage(message, wParam, lParam);
    switch (message) {
        case WM_INITDIALOG:
            if (ownsMessageBoxes_) TheApp().messageBoxOwners.Push(hwnd);
            break;
        case WM_DESTROY:
            if (ownsMessageBoxes_) TheApp().messageBoxOwners.Pop(hwnd);
            look_.reset();
            break;
        case WM_NCDESTROY:
            SetWindowLongPtrW(hwnd, DWLP_USER, 0);
            hwnd = nullptr;
            break;
        default:
            break;
    }
    if (answer) return *answer;
    INT_PTR result = FALSE;
    if (look_ && look_->Handle(message, wParam, lParam, &result)) return result;
    return FALSE;
}

}  // namespace zd::app
