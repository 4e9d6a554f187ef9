// The base of every window of the program. Each window is a dialog from
// app.rc driven by an object of a class derived from Dialog: one dialog
// procedure hands the messages to the object's HandleMessage, the look is
// made before the window's own WM_INITDIALOG work and consulted for every
// message the window leaves alone, and the tear-down (message-box owner,
// the look's fonts and brushes) is shared.
#pragma once

#include "app/win32_app.h"

#include <memory>
#include <optional>

#include "app/win32_look.h"

namespace zd::app {

// Held while a procedure runs on the UI thread. The procedure's yields and
// message boxes dispatch every message, so while a scope is held the
// dialog base drops the input commands (WM_COMMAND) and close requests
// (WM_CLOSE) of every window of the program that was there when the scope
// began, before the window's own handler sees them. A window that the work
// itself opens (a job window shown from the welcome dialog's button) takes
// input as usual, until a scope of its own is held. Scopes nest. Once the
// program is ending (App::ending) no window takes either any more.
class ProcedureScope {
public:
    ProcedureScope();
    ~ProcedureScope();
    ProcedureScope(const ProcedureScope&) = delete;
    ProcedureScope& operator=(const ProcedureScope&) = delete;

    // Whether a window created as the order-th is held back now.
    static bool HoldsBack(unsigned long long order);

private:
    unsigned long long previous_;
};

class Dialog {
public:
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

protected:
    // ownsMessageBoxes: while the window lives, the program's message
    // boxes are owned by it (the main window and the job windows).
    explicit Dialog(bool ownsMessageBoxes) : ownsMessageBoxes_(ownsMessageBoxes) {}

    // Shows the dialog modally over owner; returns when it has ended, with
    // the value given to EndDialog.
    INT_PTR ShowModal(int dialogId, HWND owner);
    // Creates the dialog modelessly over owner (null: a window of its own);
    // false when it cannot be created.
    bool CreateModeless(int dialogId, HWND owner);

    // The window's own messages, WM_INITDIALOG included. A value is the
    // dialog procedure's answer; std::nullopt hands the message on to the
    // look (which answers FALSE for what it does not draw).
    virtual std::optional<INT_PTR> HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

    look::WindowLook& Look() { return *look_; }

    HWND hwnd = nullptr;   // from WM_INITDIALOG to WM_NCDESTROY
    HWND owner = nullptr;  // the window it was shown over

private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    std::unique_ptr<look::WindowLook> look_;
    bool ownsMessageBoxes_;
    unsigned long long order_ = 0;  // the how-manieth window of the program (from 1)
};

}  // namespace zd::app
