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
    for (int id : {IDC_fraIntro, IDC_txtInfo, IDC_lblInfo, IDC_cmdChangePath, IDC_txtPath, IDC_cmdBack2Welcome,
                   IDC_cmdNext, IDC_cmdQuit}) {
        EXPECT_EQ(pages[WizardPage::Agreement].count(id), 1u) << id;
    }
    for (int id : {IDC_PathCaption, IDC_PathDisplay, IDC_fraInstall, IDC_chkShortDesk, IDC_chkShortStartMenu,
                   IDC_chkBootStart, IDC_chkRead, IDC_cmdBack, IDC_cmdInstall, IDC_OptionsClose, IDC_lblInstallNotice}) {
        EXPECT_EQ(pages[WizardPage::Options].count(id), 1u) << id;
    }
    EXPECT_EQ(WizardPageOf(IDOK), WizardPage::None);
    EXPECT_EQ(WizardPageOf(IDCANCEL), WizardPage::None);
    EXPECT_EQ(WizardPageOf(IDC_cmdSetup), WizardPage::None);
}

}  // namespace
}  // namespace zd::app
