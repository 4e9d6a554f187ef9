// The look shared by every window of the program: the pale-peach
// background, the light-orange owner-drawn buttons with their "Comic Sans
// MS" captions, the fonts and colours of single controls, the product's
// icon and the busy pointer.
#pragma once

#include <windows.h>

#include <map>
#include <vector>

#include "platform/win32/win32_scoped.h"

namespace zd::look {

inline constexpr COLORREF kBackground = RGB(255, 224, 192);
inline constexpr COLORREF kButtonFace = RGB(255, 192, 128);
inline constexpr COLORREF kNoticeText = RGB(0, 255, 0);
inline constexpr COLORREF kRed = RGB(255, 0, 0);
inline constexpr COLORREF kBlack = RGB(0, 0, 0);
inline constexpr COLORREF kWhite = RGB(255, 255, 255);

struct FontSpec {
    const char* face;
    double points;
    bool bold;
};

// The look of one dialog. Create it in WM_INITDIALOG; the fonts it made are
// deleted with it.
class WindowLook {
public:
    explicit WindowLook(HWND dialog);
    ~WindowLook();
    WindowLook(const WindowLook&) = delete;
    WindowLook& operator=(const WindowLook&) = delete;

    // Gives a control a font of its own, at the point size scaled by the DPI.
    void SetFont(int controlId, const FontSpec& wanted);
    // Gives a static control (or read-only edit, check box, frame) its
    // text and background colours.
    void SetColors(int controlId, COLORREF text, COLORREF back);

    // The look's messages: WM_CTLCOLOR*, WM_DRAWITEM of the buttons,
    // WM_SETCURSOR while busy. True when handled, with the dialog
    // procedure's return value in *result.
    bool Handle(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result);

private:
    struct Colors {
        COLORREF text = 0;
        COLORREF back = 0;
        GdiObject<HBRUSH> brush;
    };
    HFONT MakeFont(const FontSpec& wanted);
    void DrawButton(const DRAWITEMSTRUCT& item);

    HWND dialog_;
    HFONT buttonFont_ = nullptr;  // one of fonts_
    std::vector<GdiObject<HFONT>> fonts_;
    std::map<int, Colors> colors_;
};

// The default push button of a dialog (Enter while the focus is on no
// button), drawn with a dark outline; a focused button takes Enter itself.
void SetDefaultButton(HWND dialog, int controlId);
// Whether a button of the dialog takes Enter now: the focused button, or
// the default one while the focus is on no button.
bool IsDefaultButton(HWND dialog, HWND button);

// Font height in pixels for a point size on this screen.
int PixelHeight(double points);
// The product's icon on a window (title bar and task switcher).
void SetProductIcon(HWND window);
// Centres a window over another window (or the screen when owner is null).
void CentreOver(HWND window, HWND owner);
// Makes a window topmost without moving or resizing it.
void MakeTopmost(HWND window);
// Item height of an owner-drawn list on this screen.
int ListItemHeight();

}  // namespace zd::look
