// The wizard's pages are derived from its controls' ids: every control of
// the wizard's template lies in exactly one page's range, so that showing
// one page hides all of the other.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/resource.h"
#include "setup/wizard_window.h"

namespace zd::app {
namespace {

INT_PTR CALLBACK Plain(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST(WizardPages, EveryControlOfTheWizardBelongsToExactlyOnePage) {
    const HWND wizard = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_Wizard), nullptr, Plain, 0);
    ASSERT_NE(wizard, nullptr);
    std::map<WizardPage, std::set<int>> pages;
    int controls = 0;
    for (HWND control = GetWindow(wizard, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(control);
        const bool agreement = id >= IDC_AgreementPageFirst && id <= IDC_AgreementPageLast;
        const bool options = id >= IDC_OptionsPageFirst && id <= IDC_OptionsPageLast;
        EXPECT_EQ(int(agreement) + int(options), 1) << "control " << id << " is in " << int(agreement) + int(options)
                                                    << " page ranges";
        EXPECT_NE(WizardPageOf(id), WizardPage::None) << "control " << id;
        EXPECT_TRUE(pages[WizardPageOf(id)].insert(id).second) << "control id " << id << " twice";
        ++controls;
    }
    DestroyWindow(wizard);
    EXPECT_EQ(controls, 19);
    // The controls the program names for each page, by their page.
    for (int id : {IDC_AgreementFrame, IDC_AgreementText, IDC_AgreementHint, IDC_Browse, IDC_PathBox, IDC_BackToWelcome,
                   IDC_Next, IDC_Close}) {
        EXPECT_EQ(pages[WizardPage::Agreement].count(id), 1u) << id;
    }
    for (int id : {IDC_PathCaption, IDC_PathDisplay, IDC_OptionsFrame, IDC_DesktopShortcut, IDC_StartMenuShortcut,
                   IDC_LaunchAfterBoot, IDC_AgreementAccepted, IDC_BackToAgreement, IDC_Finish, IDC_OptionsClose,
                   IDC_InstallNotice}) {
        EXPECT_EQ(pages[WizardPage::Options].count(id), 1u) << id;
    }
    EXPECT_EQ(WizardPageOf(IDOK), WizardPage::None);
    EXPECT_EQ(WizardPageOf(IDCANCEL), WizardPage::None);
    EXPECT_EQ(WizardPageOf(IDC_Setup), WizardPage::None);
}

}  // namespace
}  // namespace zd::app
