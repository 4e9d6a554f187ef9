"""The setup wizard's two pages under Wine: the agreement, Next with its
tests, the options page, Back, Finish enabling, Close, and the folder
browser writing into the wizard's path box."""

import os
import re
import unittest

from harness import BROWSER, DIST, DIST_WIN, IDS, ROOT, WELCOME, WIZARD, E2ETestCase, control_id

WM_COMMAND = 0x0111
LB_SETCURSEL = 0x0186
LBN_DBLCLK = 2



def wizard_controls():
    """The control names of the wizard's template (IDD_Wizard in app/app.rc), in order."""
    with open(os.path.join(ROOT, 'app', 'app.rc'), encoding='latin-1') as f:
        block = re.search(r'^IDD_Wizard\s.*?^BEGIN$(.*?)^END$', f.read(), re.M | re.S).group(1)
    return re.findall(r'\bIDC_(\w+)', block)


def page_controls(page):
    """The controls of a wizard page as the program forms it: those whose ids
    lie in the page's range (IDC_<page>PageFirst..Last in app/resource.h)."""
    first, last = IDS['IDC_%sPageFirst' % page], IDS['IDC_%sPageLast' % page]
    return [name for name in wizard_controls() if first <= IDS['IDC_' + name] <= last]


AGREEMENT_PAGE = page_controls('Agreement')
OPTIONS_PAGE = page_controls('Options')
OPTIONS = ['DesktopShortcut', 'StartMenuShortcut', 'LaunchAfterBoot']
NOT_EXIST = 'Provided path does not exist!'


class WizardPageListsTest(unittest.TestCase):
    """The page lists above, read from the program's sources (no Wine)."""

    def test_every_control_of_the_wizard_is_on_exactly_one_page(self):
        controls = wizard_controls()
        self.assertEqual(len(controls), len(set(controls)), 'a control twice in the template')
        self.assertEqual(sorted(AGREEMENT_PAGE + OPTIONS_PAGE), sorted(controls))
        self.assertFalse(set(AGREEMENT_PAGE) & set(OPTIONS_PAGE))
        for name in ('AgreementText', 'PathBox', 'Next', 'Close'):
            self.assertIn(name, AGREEMENT_PAGE)
        for name in ('AgreementAccepted', 'Finish', 'OptionsClose', 'InstallNotice'):
            self.assertIn(name, OPTIONS_PAGE)


class WizardCase(E2ETestCase):
    """Opens the wizard through the welcome dialog's Setup button."""

    def open_wizard(self):
        s = self.session
        pid = s.start()
        welcome = s.wait_window(WELCOME, timeout=30)
        s.click(welcome, 'Setup')
        wizard = s.wait_window(WIZARD, timeout=30)
        s.wait_until(lambda: s.visible(wizard, 'Next'), 10, 'the agreement page')
        return pid, welcome, wizard

    def assert_agreement_page(self, wizard):
        s = self.session
        for name in AGREEMENT_PAGE:
            self.assertTrue(s.visible(wizard, name), name + ' is shown on the agreement page')
        for name in OPTIONS_PAGE:
            self.assertFalse(s.visible(wizard, name), name + ' is hidden on the agreement page')

    def assert_options_page(self, wizard):
        s = self.session
        for name in OPTIONS_PAGE:
            self.assertTrue(s.visible(wizard, name), name + ' is shown on the options page')
        for name in AGREEMENT_PAGE:
            self.assertFalse(s.visible(wizard, name), name + ' is hidden on the options page')

    def next_to_options(self, wizard):
        s = self.session
        s.click(wizard, 'Next')
        s.wait_until(lambda: s.visible(wizard, 'AgreementAccepted'), 10, 'the options page')

    def back_to_agreement(self, wizard):
        s = self.session
        s.click(wizard, 'BackToAgreement')
        s.wait_until(lambda: s.visible(wizard, 'Next'), 10, 'the agreement page')

    def next_refused(self, wizard, path):
        """Next with path in PathBox; returns the message box (answered)."""
        s = self.session
        s.set_text(wizard, 'PathBox', path)
        s.click(wizard, 'Next')
        box = s.wait_message()
        s.answer(box, 'ok')
        s.wait_gone(box)
        return box


class WizardPagesTest(WizardCase):

    def test_agreement_page_shows_the_agreement_and_the_default_root(self):
        s = self.session
        _, welcome, wizard = self.open_wizard()
        with open(os.path.join(DIST, 'files', 'EULA.txt'), 'rb') as f:
            agreement = f.read().decode('cp1252')
        self.assertTrue(agreement.strip())
        self.assertEqual(agreement.replace('\r\n', '\n'), s.text(wizard, 'AgreementText').replace('\r\n', '\n'))
        self.assertEqual('C:\\Program Files', s.text(wizard, 'PathBox'))
        self.assertEqual('Click Next to continue with setup', s.text(wizard, 'AgreementHint'))
        for name, caption in [('Browse', '&Browse'), ('BackToWelcome', '&Back'), ('Next', '&Next'),
                              ('Close', '&Close'), ('Finish', '&Finish'), ('OptionsClose', '&Close'),
                              ('BackToAgreement', '&Back'), ('PathCaption', 'Install Path:'),
                              ('AgreementAccepted', 'I have Read and Accepted the Usage-License Agreement')]:
            self.assertEqual(caption, s.text(wizard, name), name)
        self.assert_agreement_page(wizard)
        for name in OPTIONS + ['AgreementAccepted']:
            self.assertEqual(0, s.checked(wizard, name), name + ' is unchecked at load')
        self.assertFalse(s.enabled(wizard, 'Finish'), 'Finish is disabled at load')
        self.assertEqual(welcome.hwnd, s.owner(wizard))
        s.screenshot('agreement-page', wizard)

    def test_next_on_the_default_root_reaches_the_options_page(self):
        s = self.session
        _, _, wizard = self.open_wizard()
        self.assertEqual('', s.text(wizard, 'PathDisplay'))
        self.next_to_options(wizard)
        self.assert_options_page(wizard)
        for name in OPTIONS:
            self.assertEqual(1, s.checked(wizard, name), name + ' is checked on arrival')
        self.assertEqual(0, s.checked(wizard, 'AgreementAccepted'))
        self.assertFalse(s.enabled(wizard, 'Finish'))
        self.assertEqual('C:\\Program Files', s.text(wizard, 'PathDisplay'))
        self.assertEqual('Setup Options', s.text(wizard, 'OptionsFrame'))
        s.screenshot('options-page', wizard)

    def test_a_missing_folder_or_a_file_is_refused(self):
        s = self.session
        _, _, wizard = self.open_wizard()
        for path in ['C:\\zd-no-such-folder', DIST_WIN + '\\files\\EULA.txt', 'Q:\\Program Files', '']:
            with self.subTest(path=path):
                box = self.next_refused(wizard, path)
                self.assertEqual((NOT_EXIST, 'Setup', 'error'), (box.text, box.title, box.icon))
                self.assert_agreement_page(wizard)
                self.assertEqual(path, s.text(wizard, 'PathDisplay'), 'the path display is set on refusal too')
                for name in OPTIONS:
                    self.assertEqual(0, s.checked(wizard, name))

    def test_blanks_around_the_path_are_trimmed_for_the_tests_and_the_display(self):
        s = self.session
        _, _, wizard = self.open_wizard()
        s.set_text(wizard, 'PathBox', '   C:\\Program Files  ')
        self.next_to_options(wizard)
        self.assertEqual('C:\\Program Files', s.text(wizard, 'PathDisplay'))
        self.back_to_agreement(wizard)
        self.assertEqual('   C:\\Program Files  ', s.text(wizard, 'PathBox'), 'PathBox keeps what was typed')
        box = self.next_refused(wizard, '  C:\\zd-no-such-folder ')
        self.assertEqual(NOT_EXIST, box.text)
        self.assertEqual('C:\\zd-no-such-folder', s.text(wizard, 'PathDisplay'))

    def test_unchecked_option_is_checked_again_after_back_and_next(self):
        s = self.session
        _, _, wizard = self.open_wizard()
        self.next_to_options(wizard)
        for name in OPTIONS:
            s.click(wizard, name)
            s.wait_until(lambda: s.checked(wizard, name) == 0, 5, name + ' to be unchecked')
        self.back_to_agreement(wizard)
        self.next_to_options(wizard)
        for name in OPTIONS:
            self.assertEqual(1, s.checked(wizard, name), name)

    def test_read_box_enables_finish_and_survives_back_and_next(self):
        s = self.session
        _, _, wizard = self.open_wizard()
        self.next_to_options(wizard)
        s.click(wizard, 'AgreementAccepted')
        s.wait_until(lambda: s.enabled(wizard, 'Finish'), 5, 'Finish to be enabled')
        self.assertEqual(1, s.checked(wizard, 'AgreementAccepted'))
        self.back_to_agreement(wizard)
        self.next_to_options(wizard)
        self.assertEqual(1, s.checked(wizard, 'AgreementAccepted'))
        self.assertTrue(s.enabled(wizard, 'Finish'))
        s.screenshot('options-page-read', wizard)
        s.click(wizard, 'AgreementAccepted')
        s.wait_until(lambda: not s.enabled(wizard, 'Finish'), 5, 'Finish to be disabled')
        self.assertEqual(0, s.checked(wizard, 'AgreementAccepted'))

    def test_close_then_setup_again_opens_a_fresh_wizard(self):
        s = self.session
        _, welcome, wizard = self.open_wizard()
        for close in ('OptionsClose', 'Close', 'BackToWelcome', 'close box'):
            with self.subTest(close=close):
                s.set_text(wizard, 'PathBox', 'C:\\windows')
                self.next_to_options(wizard)
                s.click(wizard, 'AgreementAccepted')
                s.wait_until(lambda: s.enabled(wizard, 'Finish'), 5, 'Finish to be enabled')
                if close == 'OptionsClose':
                    s.click(wizard, 'OptionsClose')
                else:
                    self.back_to_agreement(wizard)
                    if close == 'close box':
                        s.close_box(wizard)
                    else:
                        s.click(wizard, close)
                s.wait_gone(wizard)
                s.wait_until(lambda: s.enabled(welcome), 10, 'the welcome dialog to take input again')
                self.assertEqual((True, True, True), s.state(welcome))
                s.click(welcome, 'Setup')
                wizard = s.wait_window(WIZARD, timeout=30)
                s.wait_until(lambda: s.visible(wizard, 'Next'), 10, 'the agreement page')
                self.assert_agreement_page(wizard)
                self.assertEqual('C:\\Program Files', s.text(wizard, 'PathBox'))
                self.assertEqual('', s.text(wizard, 'PathDisplay'))
                for name in OPTIONS + ['AgreementAccepted']:
                    self.assertEqual(0, s.checked(wizard, name), name)
                self.assertFalse(s.enabled(wizard, 'Finish'))


class WizardBrowseTest(WizardCase):

    def open_browser(self, wizard):
        s = self.session
        s.click(wizard, 'Browse')
        browser = s.wait_window(BROWSER, timeout=20)
        s.wait_until(lambda: s.visible(browser, 'FolderList'), 10, 'the folder list')
        return browser

    def open_entry(self, browser, index):
        """Highlights entry index of the folder list and, with open, double-clicks it."""
        s = self.session
        folder_list = s.control(browser, 'FolderList')
        s.post(folder_list, LB_SETCURSEL, index, 0)
        return folder_list

    def double_click(self, browser, folder_list):
        self.session.post(browser, WM_COMMAND, (LBN_DBLCLK << 16) | control_id('FolderList'), int(folder_list, 16))

    def first_folder_of_c(self):
        """The first entry below "c:\\" in the folder list: the folders of C:
        sorted without regard to case (hidden ones are not listed)."""
        s = self.session
        names = [n for n in s.listdir('C:\\')
                 if not n.startswith('.') and os.path.isdir(s.host_path('C:\\' + n))]
        return sorted(names, key=lambda n: n.lower())[0]

    def test_ok_at_once_writes_the_root_of_c(self):
        s = self.session
        _, _, wizard = self.open_wizard()
        browser = self.open_browser(wizard)
        self.assertEqual(wizard.hwnd, s.owner(browser))
        self.assertEqual(('OK', 'Cancel'), (s.text(browser, 'BrowserOk'), s.text(browser, 'BrowserCancel')))
        s.screenshot('browser', browser)
        s.click(browser, 'BrowserOk')
        s.wait_gone(browser)
        self.assertEqual('c:\\', s.text(wizard, 'PathBox'))
        self.assert_agreement_page(wizard)

    def test_cancel_after_navigating_keeps_the_old_text(self):
        s = self.session
        _, _, wizard = self.open_wizard()
        browser = self.open_browser(wizard)
        folder_list = self.open_entry(browser, 1)
        self.double_click(browser, folder_list)
        s.click(browser, 'BrowserCancel')
        s.wait_gone(browser)
        self.assertEqual('C:\\Program Files', s.text(wizard, 'PathBox'))
        browser = self.open_browser(wizard)
        s.close_box(browser)
        s.wait_gone(browser)
        self.assertEqual('C:\\Program Files', s.text(wizard, 'PathBox'))

    def test_ok_writes_the_open_folder_not_the_highlighted_one(self):
        s = self.session
        _, _, wizard = self.open_wizard()
        first = self.first_folder_of_c()
        # Highlighted only: the root stays open.
        browser = self.open_browser(wizard)
        self.open_entry(browser, 1)
        s.click(browser, 'BrowserOk')
        s.wait_gone(browser)
        self.assertEqual('c:\\', s.text(wizard, 'PathBox'))
        # Opened with a double click: that folder, without a trailing backslash.
        browser = self.open_browser(wizard)
        folder_list = self.open_entry(browser, 1)
        self.double_click(browser, folder_list)
        s.screenshot('browser-opened', browser)
        s.click(browser, 'BrowserOk')
        s.wait_gone(browser)
        self.assertEqual('c:\\' + first, s.text(wizard, 'PathBox'))


class MissingAgreementTest(WizardCase):

    def test_missing_agreement_is_reported_and_the_welcome_dialog_stays(self):
        s = self.session
        s.remove(DIST_WIN + '\\files\\EULA.txt')
        pid = s.start()
        welcome = s.wait_window(WELCOME, timeout=30)
        s.click(welcome, 'Setup')
        box = s.wait_message(pid=pid)
        s.screenshot('missing-agreement', box)
        self.assertIn('EULA.txt', box.text)
        self.assertEqual(('Setup', 'error'), (box.title, box.icon))
        s.answer(box, 'ok')
        s.wait_gone(box)
        s.wait_until(lambda: s.enabled(welcome), 10, 'the welcome dialog to take input again')
        self.assertIsNone(s.find_window(WIZARD))
        self.assertTrue(s.running(pid))


if __name__ == '__main__':
    unittest.main()
