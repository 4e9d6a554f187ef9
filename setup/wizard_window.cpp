// The setup wizard: the agreement page and the options page in one
// dialog, each page the controls of its id range (app/resource.h). The
// page decisions live in setup/wizard.cpp; Finish runs the install
// procedure.
#include "setup/wizard_window.h"

#include <exception>
#include <string>

#include "app/folder_browser_window.h"
#include "app/resource.h"
#include "app/win32_dialog.h"
#include "platform/error.h"
#include "product/layout.h"
#include "system/locations.h"
#include "product/texts.h"
#include "setup/install.h"
#include "setup/wizard.h"

namespace zd::app {
namespace {

// Posted by Init to this same window and answered in HandleMessage. Numbers from WM_APP up are
// left to applications, so it cannot be mistaken for a system message.
constexpr UINT kScrollAgreementToTop = WM_APP + 1;
constexpr INT_PTR kClosed = 1;
// Handed to EndDialog and compared in ShowWizard; it is the one result that brings the welcome
// dialog back.
constexpr INT_PTR kBackToWelcome = 2;

// One object is the dialog and both of its views, so the page handlers and the install procedure
// act on the same controls. SetInstallEnabled is declared in both interfaces and the single
// override serves both. The view methods work through hwnd, so they need the dialog to exist.
class WizardWindow final : public Dialog, public WizardView, public InstallView {
public:
    explicit WizardWindow(std::string agreement) : Dialog(true), agreement_(std::move(agreement)) {}

    // Shows the wizard modally over owner; returns how it was left.
    INT_PTR Show(HWND ownerWindow) { return ShowModal(IDD_Wizard, ownerWindow); }

    // WizardView
    std::string PathText() override { return ControlText(hwnd, IDC_PathBox); }
    void SetPathDisplay(const std::string& text) override { SetDlgItemTextW(hwnd, IDC_PathDisplay, Wide(text).c_str()); }
    void SetOptionsChecked() override {
        CheckDlgButton(hwnd, IDC_DesktopShortcut, BST_CHECKED);
        CheckDlgButton(hwnd, IDC_StartMenuShortcut, BST_CHECKED);
        CheckDlgButton(hwnd, IDC_LaunchAfterBoot, BST_CHECKED);
    }
    void ShowOptionsPage() override { ShowPage(false); }
    void ShowAgreementPage() override { ShowPage(true); }
    bool ReadChecked() override { return IsDlgButtonChecked(hwnd, IDC_AgreementAccepted) == BST_CHECKED; }
    void SetInstallEnabled(bool enabled) override { EnableWindow(GetDlgItem(hwnd, IDC_Finish), enabled); }

    // InstallView
    std::string InstallRoot() override { return PathText(); }
    bool WantsLaunchAfterBoot() override { return IsDlgButtonChecked(hwnd, IDC_LaunchAfterBoot) == BST_CHECKED; }
    bool WantsDesktopShortcut() override { return IsDlgButtonChecked(hwnd, IDC_DesktopShortcut) == BST_CHECKED; }
    bool WantsStartMenuShortcut() override { return IsDlgButtonChecked(hwnd, IDC_StartMenuShortcut) == BST_CHECKED; }
    void SetNotice(const std::string& text) override {
        SetDlgItemTextW(hwnd, IDC_InstallNotice, Wide(text).c_str());
        // The install runs on this thread, inside the click's handler, so the notice is painted at
        // once instead of waiting for the message loop to get round to it.
        UpdateWindow(GetDlgItem(hwnd, IDC_InstallNotice));
    }
    // Disabling the dialog keeps mouse and keyboard input from its controls too, so no second
    // click can start while the install works.
    void SetWindowEnabled(bool enabled) override { EnableWindow(hwnd, enabled); }
    void ShowAgreementPageSelectPath() override {
        ShowPage(true);
        // Has to follow ShowPage, which puts the focus on Next.
        FocusAndSelectAll(hwnd, IDC_PathBox);
    }
    void EndProgram() override { app::EndProgram(hwnd); }

private:
    std::optional<INT_PTR> HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Init();
    void ShowPage(bool agreement);
    void OnCommand(int id);
    void Finish();

    // UTF-8 with CR LF line ends, as LoadAgreement gives it; converted to wide text when Init
    // fills the edit control.
    std::string agreement_;
};

void WizardWindow::Init() {
    auto& lk = Look();
    lk.SetFont(IDC_AgreementText, {"Courier", 9.75, false});
    lk.SetColors(IDC_AgreementText, look::kBlack, look::kBackground);
    lk.SetFont(IDC_AgreementHint, {"Courier", 9.75, false});
    lk.SetFont(IDC_PathBox, {"Georgia", 9.75, false});
    lk.SetFont(IDC_OptionsFrame, {"Georgia", 9.75, false});
    lk.SetColors(IDC_PathDisplay, look::kBlack, look::kWhite);
    for (int id : {IDC_DesktopShortcut, IDC_StartMenuShortcut, IDC_LaunchAfterBoot, IDC_AgreementAccepted}) {
        lk.SetFont(id, {"Verdana", 8.25, true});
    }
    lk.SetFont(IDC_InstallNotice, {"Georgia", 9.75, true});
    lk.SetColors(IDC_InstallNotice, look::kNoticeText, look::kBlack);

    const HWND info = GetDlgItem(hwnd, IDC_AgreementText);
    // Zero stands for the largest limit the edit control allows, not for no text at all.
    SendMessageW(info, EM_SETLIMITTEXT, 0, 0);
    SetWindowTextW(info, Wide(agreement_).c_str());
    // The agreement is read from its start: scroll it to the top once the
    // window is shown (the edit control scrolls to its caret on setting).
    PostMessageW(hwnd, kScrollAgreementToTop, 0, 0);
    SetDlgItemTextW(hwnd, IDC_PathBox, Wide(DefaultInstallRoot(TheApp().ports->system)).c_str());
    // Finish stays off until WizardReadClicked finds the acceptance box checked.
    EnableWindow(GetDlgItem(hwnd, IDC_Finish), FALSE);

    look::MakeTopmost(hwnd);
    // Both pages' controls live in this one dialog, so the options page has to be hidden before
    // the user sees it.
    ShowPage(true);
}

void WizardWindow::ShowPage(bool agreement) {
    const WizardPage shown = agreement ? WizardPage::Agreement : WizardPage::Options;
    // Goes through the dialog's child windows and sorts them by id. A control outside both ranges
    // keeps its visibility, so it appears on both pages or on neither.
    for (HWND control = GetWindow(hwnd, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT)) {
        const WizardPage page = WizardPageOf(GetDlgCtrlID(control));
        if (page != WizardPage::None) ShowWindow(control, page == shown ? SW_SHOW : SW_HIDE);
    }
    // Enter goes on: Next on the agreement page, Finish on the options page.
    look::SetDefaultButton(hwnd, agreement ? IDC_Next : IDC_Finish);
    // A disabled button cannot take the focus, so the options page starts on the acceptance box
    // while that is unchecked, and on Finish once it is checked.
    const int focus = agreement ? IDC_Next : (ReadChecked() ? IDC_Finish : IDC_AgreementAccepted);
    // TRUE says that wParam is a window handle, not a direction. Unlike a bare SetFocus, this
    // message lets the dialog manager keep the default button's border in step with the focus.
    SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(hwnd, focus)), TRUE);
}

void WizardWindow::Finish() {
    App& app = TheApp();
    // Lives until Finish returns, so it spans the error message in the handler as well as the
    // install.
    const ProcedureScope running;
    try {
        RunInstall(*app.ports, *this);
    } catch (const std::exception& e) {
        // The install procedure reports its own failures; this only catches
        // what escapes it, so that the wizard is given back.
        app.ports->ui.SetBusyPointer(false);
        app.ports->ui.ShowMessage(texts::SetupErrorText(e.what()), texts::title::kSuiteSetup, MessageIcon::Critical,
                            MessageButtons::Ok);
        // RunInstall disables both before it starts work; without these two calls an escaped
        // exception would leave a wizard that takes no input.
        SetWindowEnabled(true);
        SetInstallEnabled(true);
    }
}

void WizardWindow::OnCommand(int id) {
    App& app = TheApp();
    switch (id) {
        case IDC_Next:
            WizardNext(*app.ports, *this);
            break;
        case IDC_Browse:
            // When the chooser gives no folder, the path already in the box stays.
            if (const auto folder = ChooseFolder(hwnd)) SetDlgItemTextW(hwnd, IDC_PathBox, Wide(*folder).c_str());
            break;
        case IDC_BackToWelcome:
            // EndDialog only marks the dialog as ended; the modal loop stops after this handler
            // returns, and the value then comes out of Show.
            EndDialog(hwnd, kBackToWelcome);
            break;
        case IDC_Close:
        case IDC_OptionsClose:
            EndDialog(hwnd, kClosed);
            break;
        case IDC_BackToAgreement:
            WizardBack(*this);
            break;
        case IDC_AgreementAccepted:
            WizardReadClicked(*this);
            break;
        case IDC_Finish:
            Finish();
            break;
        default:
            break;
    }
}

std::optional<INT_PTR> WizardWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            Init();
            // TRUE would let the dialog manager move the focus away from the control ShowPage
            // chose.
            return FALSE;  // the focus is set
        case WM_COMMAND:
            // Notifications that are not clicks, such as edits in the path box, fall through, as
            // do ids outside both page ranges.
            if (IsClick(wParam) && WizardPageOf(LOWORD(wParam)) != WizardPage::None) {
                OnCommand(LOWORD(wParam));
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                // Escape: the Close button of either page.
                OnCommand(IDC_Close);
                return TRUE;
            }
            return FALSE;
        case kScrollAgreementToTop: {
            const HWND info = GetDlgItem(hwnd, IDC_AgreementText);
            // Puts the caret at the start and brings it into view, then scrolls to the first line.
            SendMessageW(info, EM_SETSEL, 0, 0);
            SendMessageW(info, EM_SCROLLCARET, 0, 0);
            SendMessageW(info, WM_VSCROLL, SB_TOP, 0);
            return TRUE;
        }
        case WM_CLOSE:
            // The title bar's close ends the wizard with the same result as its Close buttons.
            EndDialog(hwnd, kClosed);
            return TRUE;
        default:
            return std::nullopt;
    }
}

}  // namespace

// Ties a control to its page by id alone, both for showing it and for accepting its clicks. A new
// control needs an id inside its page's range, or ShowPage ignores it and its clicks never reach
// OnCommand.
WizardPage WizardPageOf(int controlId) {
    static_assert(IDC_AgreementPageFirst <= IDC_AgreementPageLast && IDC_AgreementPageLast < IDC_OptionsPageFirst &&
                      IDC_OptionsPageFirst <= IDC_OptionsPageLast,
                  "the wizard's page ranges are in order and apart");
    if (controlId >= IDC_AgreementPageFirst && controlId <= IDC_AgreementPageLast) return WizardPage::Agreement;
    if (controlId >= IDC_OptionsPageFirst && controlId <= IDC_OptionsPageLast) return WizardPage::Options;
    return WizardPage::None;
}

void ShowWizard(HWND owner) {
    App& app = TheApp();
    std::string agreement;
    try {
        // Loaded before any window is made, so a failure has nothing to close.
        agreement = LoadAgreement(app.ports->fs, app.ports->system.SetupSourceFolder());
    } catch (const Error& e) {
        // Without its agreement the wizard cannot be used: back to the
        // welcome dialog.
        app.ports->ui.ShowMessage(e.Description(), texts::title::kSetup, MessageIcon::Critical, MessageButtons::Ok);
        return;
    }
    WizardWindow window(std::move(agreement));
    // Show returns only when the wizard has been left, so the local window object outlives the
    // dialog. The ending flag is tested as well, so that a program on its way out does not open
    // the welcome dialog again.
    if (window.Show(owner) == kBackToWelcome && !app.ending) ShowMainWindow();
}

}  // namespace zd::app
