/*
 * Gives the program's dialogs their common colours, fonts, buttons and placing. A WindowLook is
 * built over a dialog whose controls already exist: it gives the owner-drawn buttons their font
 * and ButtonProc, and Handle then answers the colour, drawing and cursor messages the window
 * itself left alone. ButtonProc tells the dialog manager which button takes Enter and
 * IsDefaultButton tells the drawing the same, so both must follow one rule: the focused button
 * first, then the default id. Fonts and control colours live as long as the WindowLook, the shared
 * brushes as long as the program.
 */
#include "app/win32_look.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/resource.h"
#include "app/win32_subclass.h"
#include "platform/win32/win32_ui.h"

namespace zd::look {
namespace {

// Measured once and kept. Without a screen context, or with a resolution that is not positive, the
// usual 96 is taken, so the callers can multiply by it unchecked.
int ScreenDpi() {
    static int dpi = 0;
    if (dpi == 0) {
        const WindowDC screen(nullptr);
        dpi = screen ? GetDeviceCaps(screen.Get(), LOGPIXELSY) : 96;
        if (dpi <= 0) dpi = 96;
    }
    return dpi;
}

// Brushes of the whole program, made once and kept until it ends.
HBRUSH BackgroundBrush() {
    static const GdiObject<HBRUSH> brush(CreateSolidBrush(kBackground));
    return brush.Get();
}

HBRUSH FaceBrush(bool enabled) {
    static const GdiObject<HBRUSH> face(CreateSolidBrush(kButtonFace));
    static const GdiObject<HBRUSH> faded(CreateSolidBrush(RGB(250, 214, 178)));
    return enabled ? face.Get() : faded.Get();
}

bool IsOwnerDrawButton(HWND control) {
    // A longer class name is cut to 15 characters and still cannot equal "Button". The button type
    // is a number in the low style bits, not a flag, so it is compared under BS_TYPEMASK.
    wchar_t name[16] = {};
    GetClassNameW(control, name, 16);
    return lstrcmpiW(name, L"Button") == 0 && (GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW;
}

// The focused control when it is one of the dialog's owner-drawn buttons.
HWND FocusedButton(HWND dialog) {
    const HWND focus = GetFocus();
    return focus && GetParent(focus) == dialog && IsOwnerDrawButton(focus) ? focus : nullptr;
}

void RedrawButtons(HWND dialog) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // No erasing is asked for, since DrawButton fills the whole rectangle itself; erasing
        // first would only flicker.
        if (IsOwnerDrawButton(child)) InvalidateRect(child, nullptr, FALSE);
    }
}

// Owner-drawn buttons take part in the dialog manager's default push
// button: the focused one answers as the default push button, so Enter
// presses it; the others as ordinary push buttons, so Enter elsewhere goes
// to the dialog's default id (DM_SETDEFID). The dialog manager's
// BM_SETSTYLE would turn them into plain push buttons: their style stays,
// and the look follows the focus when they are drawn.
LRESULT CALLBACK ButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    switch (message) {
        case WM_GETDLGCODE:
            return DLGC_BUTTON | (GetFocus() == button ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
        case BM_SETSTYLE:
            // lParam says whether the caller wants a redraw. That wish is met, while the style
            // asked for is dropped.
            if (lParam) RedrawButtons(GetParent(button));
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            const LRESULT r = DefSubclassProc(button, message, wParam, lParam);
            // All buttons are marked, not just this one, because the outline may move to or from
            // the default button. They are painted later, when the focus has settled.
            RedrawButtons(GetParent(button));
            return r;
        }
        default:
            break;
    }
    return app::PassOn(button, message, wParam, lParam, ButtonProc);
}

}  // namespace

void SetDefaultButton(HWND dialog, int controlId) {
    SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(controlId), 0);
    RedrawButtons(dialog);
}

bool IsDefaultButton(HWND dialog, HWND button) {
    // With the focus on Cancel, Cancel is outlined though OK is the default id; with the focus in
    // a list, OK is. DM_GETDEFID answers the id in the low word and DC_HASDEFID in the high word
    // when there is one.
    if (const HWND focused = FocusedButton(dialog)) return focused == button;
    const LRESULT id = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    return HIWORD(id) == DC_HASDEFID && LOWORD(id) == GetDlgCtrlID(button);
}

// A point is 1/72 inch: 12 points are 16 pixels at 96 dpi and 20 at 120 dpi.
int PixelHeight(double points) { return static_cast<int>(std::lround(points * ScreenDpi() / 72.0)); }

// 18 pixels at 96 dpi, 27 at 144, and at least 16. It needs no WindowLook because the dialog base
// asks for it before WM_INITDIALOG, when none has been made yet.
int ListItemHeight() { return std::max(16, MulDiv(18, ScreenDpi(), 96)); }

WindowLook::WindowLook(HWND dialog) : dialog_(dialog) {
    buttonFont_ = MakeFont({"Comic Sans MS", 12, true});
    // Only direct children that exist now are reached; a button created later would get neither
    // the font nor ButtonProc.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsOwnerDrawButton(child)) continue;
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(buttonFont_), FALSE);
        app::Subclass(child, ButtonProc);
    }
    SetProductIcon(dialog);
}

WindowLook::~WindowLook() {
    // The controls may still be alive while the dialog goes: give them the
    // system font back before their fonts are deleted.
    if (IsWindow(dialog_)) {
        for (HWND child = GetWindow(dialog_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            SendMessageW(child, WM_SETFONT, 0, FALSE);
        }
    }
    // The fonts and brushes are deleted with their owners.
}

HFONT WindowLook::MakeFont(const FontSpec& wanted) {
    // A negative height asks for the height of the characters; a positive one would include the
    // space above them and make the text smaller. fonts_ owns the font, so the handle returned is
    // good only while this object lives, and it is null on failure.
    const HFONT font = CreateFontW(-PixelHeight(wanted.points), 0, 0, 0, wanted.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                                   FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                   DEFAULT_PITCH | FF_DONTCARE, Wide(wanted.face).c_str());
    if (font) fonts_.emplace_back(font);
    return font;
}

void WindowLook::SetFont(int controlId, const FontSpec& wanted) {
    const HFONT font = MakeFont(wanted);
    if (font) SendDlgItemMessageW(dialog_, controlId, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

// The colour goes behind the text and the brush fills the rest of the control, so both are made
// from the same value. A second call for a control replaces its colours.
void WindowLook::SetColors(int controlId, COLORREF text, COLORREF back) {
    auto& c = colors_[controlId];
    c.text = text;
    c.back = back;
    c.brush.Reset(CreateSolidBrush(back));
}

// True means that *result holds the dialog procedure's answer; on false it is left untouched and
// the system's own handling applies.
bool WindowLook::Handle(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
    switch (message) {
        case WM_CTLCOLORDLG:
            *result = reinterpret_cast<INT_PTR>(BackgroundBrush());
            return true;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX: {
            const HDC dc = reinterpret_cast<HDC>(wParam);
            const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
            const auto it = colors_.find(id);
            // Colours set for a control win whatever its kind. Of the others, text boxes and lists
            // keep the system's colours, while labels and buttons take the dialog's background. A
            // read-only or disabled text box asks as WM_CTLCOLORSTATIC and so counts as a label.
            if (it != colors_.end()) {
                SetTextColor(dc, it->second.text);
                SetBkColor(dc, it->second.back);
                SetBkMode(dc, OPAQUE);
                *result = reinterpret_cast<INT_PTR>(it->second.brush.Get());
                return true;
            }
            if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX) return false;
            SetBkColor(dc, kBackground);
            SetBkMode(dc, TRANSPARENT);
            *result = reinterpret_cast<INT_PTR>(BackgroundBrush());
            return true;
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item->CtlType != ODT_BUTTON) return false;
            DrawButton(*item);
            *result = TRUE;
            return true;
        }
        case WM_SETCURSOR:
            if (!Win32Ui::PointerBusy()) return false;
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
            // For WM_SETCURSOR the dialog manager takes the answer from DWLP_MSGRESULT, not from
            // the returned value as with the colour messages. Without it the normal pointer would
            // come back at the next mouse move.
            SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, TRUE);
            *result = TRUE;
            return true;
        default:
            return false;
    }
}

void WindowLook::DrawButton(const DRAWITEMSTRUCT& item) {
    const HDC dc = item.hDC;
    RECT r = item.rcItem;
    const bool pressed = item.itemState & ODS_SELECTED;
    const bool disabled = item.itemState & ODS_DISABLED;
    // ODS_NOFOCUSRECT is set while Windows hides the keyboard cues.
    const bool focused = (item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT);

    FillRect(dc, &r, BackgroundBrush());
    if (!disabled && IsDefaultButton(dialog_, item.hwndItem)) {
        // The button that takes Enter gets a dark outline.
        FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        // The face and edge drawn next stay inside the outline; without the shrinking they would
        // paint over it.
        InflateRect(&r, -1, -1);
    }
    FillRect(dc, &r, FaceBrush(!disabled));
    DrawEdge(dc, &r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);

    wchar_t caption[128] = {};
    GetWindowTextW(item.hwndItem, caption, 128);
    {
        const SelectedObject font(dc, buttonFont_);
        SetBkMode(dc, TRANSPARENT);
        RECT text = r;
        InflateRect(&text, -3, -2);
        // The caption moves one pixel down and right with the sunken edge, so the button seems to
        // go in.
        if (pressed) OffsetRect(&text, 1, 1);
        const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
        if (disabled) {
            // Disabled text looks engraved: a white copy one pixel down and right, then the brown
            // text over it. The order matters, as the second covers the first.
            RECT shadow = text;
            OffsetRect(&shadow, 1, 1);
            SetTextColor(dc, kWhite);
            DrawTextW(dc, caption, -1, &shadow, format);
            SetTextColor(dc, RGB(160, 120, 88));
        } else {
            SetTextColor(dc, kBlack);
        }
        DrawTextW(dc, caption, -1, &text, format);
    }

    if (focused && !disabled) {
        RECT f = r;
        // Measured from the rectangle already shrunk for the outline, so on the button that takes
        // Enter the mark sits 5 pixels in, not 4.
        InflateRect(&f, -4, -4);
        SetTextColor(dc, kBlack);
        SetBkColor(dc, kButtonFace);
        DrawFocusRect(dc, &f);
    }
}

void SetProductIcon(HWND window) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // LR_SHARED leaves the icons to the system, which hands out the same ones again for later
    // windows; they must not be destroyed here.
    const auto big = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
    const auto small = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON,
                                                     GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                                     LR_SHARED));
    if (big) SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    if (small) SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

void CentreOver(HWND window, HWND owner) {
    RECT w;
    GetWindowRect(window, &w);
    RECT area;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT o = area;
    // A hidden owner is no useful place, and a minimized one reports a position off the screen;
    // the window is then centred in the work area, the screen without the taskbar.
    if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &o);
    const int width = w.right - w.left;
    const int height = w.bottom - w.top;
    int x = o.left + ((o.right - o.left) - width) / 2;
    int y = o.top + ((o.bottom - o.top) - height) / 2;
    // With a work area 1920 wide, a window of 400 over an owner from 1700 to 1900 would start at
    // 1600 and is moved back to 1520. The left and top limits are applied last, so a window larger
    // than the area keeps its upper left corner in view.
    x = std::max<int>(area.left, std::min<int>(x, area.right - width));
    y = std::max<int>(area.top, std::min<int>(y, area.bottom - height));
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MakeTopmost(HWND window) {
    // The zeros are ignored because of the two flags; only the place in the stacking order
    // changes.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

}  // namespace zd::look
