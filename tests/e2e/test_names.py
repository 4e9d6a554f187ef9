"""Names that the ANSI code page lacks, under Wine, with a user whose name
holds Greek and CJK letters (the prefix is booted for that user with UTF-8
host text; the ANSI code page stays 1252): Setup from the profile's Downloads
folder (the prerequisite installer runs and the agreement shows) and an
install from there; an uninstall that removes that profile's virtual-store
folder; an install root with such letters typed into the wizard and chosen
in the folder browser; a distribution folder whose name holds them."""

import os
import shutil

import flows
from flows import Installation, finish_install, start_quiet
from harness import BROWSER, DIST, PROGRAM, UNINSTALL, WELCOME, WIZARD, E2ETestCase, control_id

USER = '\u0391\u03bb\u03c6\u03b1\u6771\u4eac'  # Greek and CJK letters
PROFILE = 'C:\\users\\' + USER
DOWNLOADS_DIST = PROFILE + '\\Downloads\\Zedozivu Setup'
NAMED_DIST = 'C:\\\u0394\u03b9\u03b1\u03bd\u03bf\u03bc\u03ae \u914d\u5e03'
NAMED_ROOT = 'C:\\\u03a9\u03bc\u03ad\u03b3\u03b1 \u76ee\u5f55'
VIRTUAL_STORE = PROFILE + '\\AppData\\Local\\VirtualStore\\Program Files\\Zedozivu'

WM_COMMAND = 0x0111
LB_SETCURSEL = 0x0186
LBN_DBLCLK = 2


class NonAnsiUserTest(E2ETestCase):
    """One prefix booted for USER; the tests run in the order of their names."""

    user = USER

    def copy_dist(self, folder):
        s = self.session
        host = s.host_path(folder)
        if not os.path.isdir(host):
            os.makedirs(os.path.dirname(host), exist_ok=True)
            shutil.copytree(DIST, host)
        return folder + '\\' + PROGRAM

    def open_wizard_from(self, exe):
        """Setup from the welcome dialog of the program at exe: the
        prerequisite installer runs, then the wizard shows the agreement."""
        s = self.session
        runs = len(s.trace('prereq'))
        pid = start_quiet(s, exe)
        welcome = s.wait_window(WELCOME, timeout=30)
        s.click(welcome, 'Setup')
        wizard = s.wait_window(WIZARD, timeout=60)
        self.assertEqual(runs + 1, len(s.trace('prereq')), 'the prerequisite installer ran')
        s.wait_until(lambda: s.visible(wizard, 'Next'), 15, 'the agreement page')
        with open(os.path.join(DIST, 'files', 'EULA.txt'), 'rb') as f:
            first_line = f.read().decode('cp1252').splitlines()[0].strip()
        self.assertTrue(first_line)
        self.assertIn(first_line, s.text(wizard, 'AgreementText'), 'the agreement shows')
        return pid, welcome, wizard

    def test_1_the_prefix_has_the_non_ansi_profile(self):
        s = self.session
        self.assertIn(USER, os.listdir(s.host_path('C:\\users')))
        self.assertTrue(os.path.isdir(s.host_path(PROFILE + '\\Downloads')))
        self.assertFalse(os.path.islink(s.host_path(PROFILE + '\\Downloads')))
        # Wine's own profile variable names it (cmd.exe tests it in UTF-16;
        # Wine's cmd.exe finds nothing by a quoted name, and the names hold
        # no blank).
        r = s.wine('cmd.exe', '/c', 'if exist %USERPROFILE%\\Downloads if exist ' + PROFILE + '\\Downloads echo found')
        self.assertEqual('found', r.stdout.strip(), r.stdout + r.stderr)
        # The ANSI code page cannot hold the name: it stays the Western one.
        self.assertEqual('1252', s.reg_query('HKLM\\System\\CurrentControlSet\\Control\\Nls\\CodePage', 'ACP'))
        self.assertRaises(UnicodeEncodeError, USER.encode, 'cp1252')

    def test_2_setup_from_the_profiles_downloads_folder_installs(self):
        s = self.session
        exe = self.copy_dist(DOWNLOADS_DIST)
        s.put_standin('shutdown')
        if not s.file_exists(Installation().x86_folder):
            s.wine('cmd.exe', '/c', 'mkdir', Installation().x86_folder)
        pid, _, wizard = self.open_wizard_from(exe)
        s.screenshot('wizard-from-downloads', wizard)
        s.click(wizard, 'Next')
        s.wait_until(lambda: s.visible(wizard, 'AgreementAccepted'), 15, 'the options page')
        s.click(wizard, 'AgreementAccepted')
        s.wait_until(lambda: s.enabled(wizard, 'Finish'), 10, 'Finish to be enabled')
        s.click(wizard, 'Finish')
        finish_install(s, pid, timeout=180)
        inst = Installation()
        for name in flows.PRODUCT_FILES:
            self.assertTrue(s.file_exists(inst.product_file(name)), name)

    def test_3_uninstall_removes_the_profiles_virtual_store_folder(self):
        s = self.session
        if not s.file_exists(Installation().main_program):
            flows.install(s, timeout=180)
        s.write_file(VIRTUAL_STORE + '\\settings.ini', '[demo]\r\n')
        s.write_file(VIRTUAL_STORE + '\\Logs\\old.log', 'log\r\n')
        pid = start_quiet(s)
        welcome = s.wait_window(WELCOME, timeout=30)
        s.click(welcome, 'Uninstall')
        w = s.wait_window(UNINSTALL, timeout=20)
        s.click(w, 'Uninstall')
        boxes = flows.messages_until(s, pid, 'Setup', timeout=120)
        self.assertFalse(s.file_exists(VIRTUAL_STORE), [b.text for b in boxes])
        self.assertTrue(s.file_exists(PROFILE + '\\AppData\\Local'), 'only the product\'s folder goes')
        self.assertFalse(s.file_exists(Installation().product_folder))

    def test_4_an_install_root_typed_into_the_wizard(self):
        s = self.session
        os.makedirs(s.host_path(NAMED_ROOT), exist_ok=True)
        inst = flows.install(s, root=NAMED_ROOT, timeout=180)
        self.assertEqual(NAMED_ROOT + '\\Zedozivu', inst.product_folder)
        for name in flows.PRODUCT_FILES:
            self.assertTrue(s.file_exists(inst.product_file(name)), name)

    def test_5_an_install_root_chosen_in_the_folder_browser(self):
        s = self.session
        os.makedirs(s.host_path(NAMED_ROOT), exist_ok=True)
        pid = start_quiet(s)
        welcome = s.wait_window(WELCOME, timeout=30)
        s.click(welcome, 'Setup')
        wizard = s.wait_window(WIZARD, timeout=60)
        s.wait_until(lambda: s.visible(wizard, 'Next'), 15, 'the agreement page')
        s.click(wizard, 'Browse')
        browser = s.wait_window(BROWSER, timeout=20)
        s.wait_until(lambda: s.visible(browser, 'FolderList'), 10, 'the folder list')
        # The folder list: "c:\" and then the folders of C:, sorted with
        # only ASCII letters folded (hidden ones left out).
        names = [n for n in s.listdir('C:\\') if not n.startswith('.') and os.path.isdir(s.host_path('C:\\' + n))]
        names.sort(key=lambda n: ''.join(c.lower() if c.isascii() else c for c in n))
        index = 1 + names.index(NAMED_ROOT[3:])
        folder_list = s.control(browser, 'FolderList')
        s.post(folder_list, LB_SETCURSEL, index, 0)
        s.post(browser, WM_COMMAND, (LBN_DBLCLK << 16) | control_id('FolderList'), int(folder_list, 16))
        s.screenshot('browser-non-ansi-folder', browser)
        s.click(browser, 'BrowserOk')
        s.wait_gone(browser)
        self.assertEqual('c:\\' + NAMED_ROOT[3:], s.text(wizard, 'PathBox'))
        # Next takes the chosen folder: it exists.
        s.click(wizard, 'Next')
        s.wait_until(lambda: s.visible(wizard, 'AgreementAccepted'), 15, 'the options page')
        s.terminate(pid)

    def test_6_a_distribution_folder_named_with_such_letters(self):
        s = self.session
        exe = self.copy_dist(NAMED_DIST)
        pid, _, wizard = self.open_wizard_from(exe)
        s.screenshot('wizard-from-named-dist', wizard)
        s.terminate(pid)
