// The folder browser: a drive list and a folder list. OK answers the open
// folder; the window that opened the browser shows it.
#include "app/folder_browser_window.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "app/folder_list.h"
#include "app/resource.h"
#include "app/win32_dialog.h"
#include "app/win32_subclass.h"
#include "platform/text.h"
#include "platform/win32/win32_scoped.h"
#include "product/texts.h"

#include <commctrl.h>  // after windows.h

namespace zd::app {
namespace {

// Ready means that the volume answers at all: the name buffers are null and the values read are
// dropped. A drive without a disc or card fails the query, which lets OnDriveChange refuse it
// before any state has changed.
bool DriveReady(const std::string& root) {
    DWORD serial = 0, maxLength = 0, flags = 0;
    return GetVolumeInformationW(Wide(root).c_str(), nullptr, 0, &serial, &maxLength, &flags, nullptr, 0) != FALSE;
}

// The subfolders of a folder, sorted without regard to case; hidden
// folders are left out.
std::vector<std::string> Subfolders(const std::string& folder) {
    std::vector<std::string> names;
    for (const WIN32_FIND_DATAW& entry : FolderEntries(folder)) {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) {
            continue;
        }
        // Every name the system holds, but one that UTF-8 cannot (a
        // surrogate without its partner), which no path could reach.
        bool exact = true;
        std::string name = Narrow(entry.cFileName, &exact);
        if (exact) names.push_back(std::move(name));
    }
    // Names that differ only in case count as equal here, and std::sort promises no order among
    // equals.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return LowerAscii(a) < LowerAscii(b); });
    return names;
}

// The folder list takes Enter: it opens the highlighted folder, as a
// double click does, instead of pressing the default button.
LRESULT CALLBACK FolderListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    switch (message) {
        case WM_GETDLGCODE: {
            // The dialog manager also asks this without a message, so lParam may be null.
            // DLGC_WANTMESSAGE is added for Enter alone; Tab, Escape and the arrows keep the list
            // box's usual answer.
            const LRESULT code = DefSubclassProc(list, message, wParam, lParam);
            const auto* msg = reinterpret_cast<const MSG*>(lParam);
            if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) return code | DLGC_WANTMESSAGE;
            return code;
        }
        case WM_KEYDOWN:
            if (wParam == VK_RETURN) {
                // The parent gets the same notification a double click sends, so HandleMessage has
                // one path for both. SendMessageW returns after the folder has been opened and the
                // list refilled.
                SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_DBLCLK),
                             reinterpret_cast<LPARAM>(list));
                return 0;
            }
            break;
        case WM_CHAR:
            // Enter arrives a second time as a character once the key message is translated; it is
            // swallowed so that the list box does not take it as typed text.
            if (wParam == '\r') return 0;
            break;
        default:
            break;
    }
    return PassOn(list, message, wParam, lParam, FolderListProc);
}

// One object serves one modal run. OpenFolder is the single place that changes the open folder and
// the rows; Init, OnDriveChange and a double click all go through it.
class FolderBrowser final : public Dialog {
public:
    // Message boxes of the program stay owned by the job window beneath.
    FolderBrowser() : Dialog(false) {}

    // The open folder on OK; nothing on Cancel, Escape or the close box.
    std::optional<std::string> Choose(HWND ownerWindow) {
        // A dialog that could not be created does not return IDOK either, so that case also
        // answers nothing. The path is a member of this object, not text in a control, and can
        // still be read after the window has gone.
        if (ShowModal(IDD_FolderBrowser, ownerWindow) != IDOK) return std::nullopt;
        return openPath_;
    }

private:
    std::optional<INT_PTR> HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Init();
    void FillDrives();
    void SelectDrive(char letter);
    void OnDriveChange();
    void OpenFolder(const std::string& path);
    void DrawFolder(const DRAWITEMSTRUCT& item);

    // Row i of the list box stands for entries_[i]: drawing and double clicks both index by row
    // number, so the rows must keep the order in which OpenFolder adds them.
    std::vector<FolderEntry> entries_;
    std::string openPath_;
    // Lower case, like the letters FillDrives stores with the combo items (DriveRoot folds them),
    // so that plain comparison works.
    char drive_ = 'c';
};

void FolderBrowser::FillDrives() {
    const HWND combo = GetDlgItem(hwnd, IDC_DriveList);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    wchar_t buffer[512] = {};
    // The call writes null-ended strings one after another, with an empty one at the end. For
    // "A:\" and "C:\" it returns 8, and p steps from 0 to 4 to 8, where the empty string stops the
    // loop. A result of 0 is a failure and one of 512 or more is the size it would need; both
    // leave the list empty.
    const DWORD n = GetLogicalDriveStringsW(511, buffer);
    for (const wchar_t* p = buffer; n > 0 && n < 512 && *p; p += std::wcslen(p) + 1) {
        if (p[0] > 0x7F) continue;  // drives have ASCII letters
        const std::string root = DriveRoot(static_cast<char>(p[0]));
        // "c:\" is shown as "c:", or as "c: [Data]" when a fixed drive has the label Data.
        std::string shown = root.substr(0, 2);
        // Volume labels only of fixed drives: asking an empty removable
        // drive is slow. A label may hold any character.
        const std::wstring wideRoot = Wide(root);
        if (GetDriveTypeW(wideRoot.c_str()) == DRIVE_FIXED) {
            wchar_t label[MAX_PATH + 1] = {};
            if (GetVolumeInformationW(wideRoot.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0) &&
                label[0]) {
                shown += " [" + Narrow(label) + "]";
            }
        }
        const LRESULT index = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(shown).c_str()));
        // The letter travels with the item, so later lookups depend neither on the item's position
        // nor on the label in its text. A negative index means that the item was not added.
        if (index >= 0) SendMessageW(combo, CB_SETITEMDATA, index, static_cast<unsigned char>(root[0]));
    }
}

// CB_SETCURSEL sends no CBN_SELCHANGE, so a selection made here does not run OnDriveChange. A
// letter that is not in the list leaves the selection as it was.
void FolderBrowser::SelectDrive(char letter) {
    const HWND combo = GetDlgItem(hwnd, IDC_DriveList);
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        if (static_cast<char>(SendMessageW(combo, CB_GETITEMDATA, i, 0)) == letter) {
            SendMessageW(combo, CB_SETCURSEL, i, 0);
            return;
        }
    }
}

void FolderBrowser::OpenFolder(const std::string& path) {
    openPath_ = path;
    // On a double click path refers to a string inside entries_. It is copied to openPath_ and
    // read in full before the assignment replaces the vector; below this line it must not be used.
    entries_ = FolderListEntries(path, Subfolders(path));
    const HWND list = GetDlgItem(hwnd, IDC_FolderList);
    // Painting is off while the rows are replaced, so the list is drawn once, when it is complete,
    // instead of after each row.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const FolderEntry& e : entries_) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(e.name).c_str()));
    }
    // With "c:\Temp" open and subfolders a and b, the rows are c:\, Temp, a, b and the highlight
    // goes to row 1. Enter there opens the same folder again and so reads its subfolders afresh.
    const std::size_t open = OpenEntryIndex(entries_);
    SendMessageW(list, LB_SETCURSEL, open, 0);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

void FolderBrowser::OnDriveChange() {
    const HWND combo = GetDlgItem(hwnd, IDC_DriveList);
    const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (index < 0) return;
    const char letter = static_cast<char>(SendMessageW(combo, CB_GETITEMDATA, index, 0));
    // Picking the current drive again keeps the folder open in it; only a change of drive goes to
    // a root.
    if (letter == drive_) return;
    const std::string root = DriveRoot(letter);
    if (!DriveReady(root)) {
        // Keep the previous drive and folder.
        SelectDrive(drive_);
        const std::string text = texts::DriveNotReadyText(root.substr(0, 2));
        MessageBoxW(hwnd, Wide(text).c_str(), Wide(texts::title::kFolderBrowser).c_str(),
                    MB_OK | MB_ICONEXCLAMATION | MB_TOPMOST);
        return;
    }
    drive_ = letter;
    OpenFolder(root);
}

void FolderBrowser::DrawFolder(const DRAWITEMSTRUCT& item) {
    // An empty owner-drawn list asks for its focus mark with item -1. The second test keeps the
    // index inside entries_ if rows and entries differ for a moment during a refill.
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= entries_.size()) return;
    const FolderEntry& e = entries_[item.itemID];
    const HDC dc = item.hDC;
    const bool selected = item.itemState & ODS_SELECTED;
    RECT r = item.rcItem;
    FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));

    const int height = r.bottom - r.top;
    // One unit is both the indentation step and the base of the folder's size. In a row 18 high,
    // unit is 12 and width 16, so a level 2 folder starts 26 pixels from the left and its name at
    // 47.
    const int unit = std::max(8, height * 2 / 3);
    int x = r.left + 2 + e.level * unit;
    // A small folder: a tab and a body, drawn open on the way to the open folder.
    const int top = r.top + height / 4;
    const int bottom = r.bottom - height / 5;
    const int width = unit + unit / 3;
    {
        // Brush and pen are declared before the selections, so they are destroyed after them: GDI
        // does not delete an object that is still selected into a device context.
        const GdiObject<HBRUSH> body(CreateSolidBrush(e.onTheWay ? RGB(255, 220, 110) : RGB(230, 180, 60)));
        const GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, RGB(140, 100, 20)));
        const SelectedObject brushInDc(dc, body.Get());
        const SelectedObject penInDc(dc, pen.Get());
        // The tab's last pixel row is the body's first, so the two outlines join into one line.
        Rectangle(dc, x, top, x + width / 2, top + 3);
        Rectangle(dc, x, top + 2, x + width, bottom);
        if (e.onTheWay) {
            // The front flap leans right: its upper corners lie 2 pixels further right than its
            // lower ones. Polygon closes the shape itself.
            const POINT flap[] = {{x + 2, top + 5}, {x + width + 2, top + 5}, {x + width, bottom - 1}, {x, bottom - 1}};
            Polygon(dc, flap, 4);
        }
    }

    x += width + 5;
    RECT text = {x, r.top, r.right - 2, r.bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    // DT_NOPREFIX shows an ampersand in a folder name as it is, instead of underlining the next
    // letter.
    DrawTextW(dc, Wide(e.name).c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    // The focus rectangle is drawn by XOR, so it comes last, over a row that was filled afresh
    // above.
    if (item.itemState & ODS_FOCUS) DrawFocusRect(dc, &item.rcItem);
}

void FolderBrowser::Init() {
    look::MakeTopmost(hwnd);
    look::CentreOver(hwnd, owner);
    look::SetDefaultButton(hwnd, IDC_BrowserOk);
    Subclass(GetDlgItem(hwnd, IDC_FolderList), FolderListProc);
    // The combo must be filled before SelectDrive can find the letter in it. The browser starts at
    // the root of drive c each time.
    FillDrives();
    drive_ = 'c';
    SelectDrive(drive_);
    OpenFolder("c:\\");
    SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(hwnd, IDC_FolderList)), TRUE);
}

std::optional<INT_PTR> FolderBrowser::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            Init();
            // FALSE tells the dialog manager to leave the focus where Init has put it; TRUE would
            // move it to the default control.
            return FALSE;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const WORD code = HIWORD(wParam);
            if (id == IDC_DriveList && code == CBN_SELCHANGE) {
                OnDriveChange();
                return TRUE;
            }
            if (id == IDC_FolderList && code == LBN_DBLCLK) {
                const LRESULT sel = SendDlgItemMessageW(hwnd, IDC_FolderList, LB_GETCURSEL, 0, 0);
                // OpenFolder takes this path by reference although it replaces entries_, see
                // there.
                if (sel >= 0 && static_cast<std::size_t>(sel) < entries_.size()) OpenFolder(entries_[sel].path);
                return TRUE;
            }
            // Init made IDC_BrowserOk the default id, so Enter outside the folder list and the
            // buttons arrives as a click on it.
            if ((id == IDC_BrowserOk && IsClick(wParam)) || id == IDOK) {
                // The open folder, not a merely highlighted one.
                EndDialog(hwnd, IDOK);
                return TRUE;
            }
            // IDCANCEL is what the dialog manager sends for Escape.
            if ((id == IDC_BrowserCancel && IsClick(wParam)) || id == IDCANCEL) {
                EndDialog(hwnd, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        }
        case WM_CLOSE:
            EndDialog(hwnd, IDCANCEL);
            return TRUE;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            // Owner-drawn buttons get no answer here, so the base class passes them to the look,
            // which draws them.
            if (item->CtlType == ODT_LISTBOX) {
                DrawFolder(*item);
                return TRUE;
            }
            break;
        }
        default:
            break;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ChooseFolder(HWND owner) {
    // The object can live on the stack because Choose returns only when the modal dialog has
    // ended.
    FolderBrowser browser;
    return browser.Choose(owner);
}

}  // namespace zd::app
