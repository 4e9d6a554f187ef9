"""The whole install under Wine on the demo distribution, from the welcome
dialog: Setup, Next, the agreement, Finish.

Each class runs one full install in its own prefix (setUpClass, 20-30 s:
the install pauses 3 s, extracts the archive and runs sc.exe twice)
and its tests then look at what the install left and at what it showed on
the way: the product folder and the x86 folder, the shortcut files (read
back with the host's `lnkinfo`), the service entry in the registry, the
messages, the restart tool (a recording stand-in for shutdown.exe) and the
end of the program. sc.exe and taskkill.exe are Wine's own.

    FreshInstallTest  no product folder and no x86 folder; first a Finish on
                      an install root that was removed after Next; the
                      desktop option unchecked
    OverInstallTest   an earlier installation with its main program running,
                      in a folder only its owner may write (as an elevated
                      setup leaves it) that holds other files and a folder,
                      and a pre-made x86 folder of the same kind; the
                      override question, No, then Yes; all three options
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

from harness import (DIST, DIST_WIN, IDNO, IDOK, IDYES, PROGRAM, ROOT, WELCOME, WIN64_BUILD, WIZARD, E2ETestCase, skip_without_archive,
                     HarnessError)
from flows import (ALL_USERS_DESKTOP, ALL_USERS_STARTUP, INSTALLED, INSTALLED_TITLE, MANUAL_LINK, OVERRIDE,
                   FILE_SET_ROWS, MAIN_PROGRAM_FILE, PRODUCT_FILES, PROGRAM_LINK, RESTART, RESTART_TITLE, SERVICE_KEY,
                   X86_FILES, X86_FOLDER, Installation, temporary_names)

INSTALLATION = Installation()
PRODUCT = INSTALLATION.product_folder
MAIN_PROGRAM = INSTALLATION.main_program
DOCUMENTATION = INSTALLATION.product_file('Documentation.pdf')
START_MENU = Installation.start_menu_folder()

# The temporary names under which some members are written first.
TEMPORARY_NAMES = temporary_names()

# What a standard user put into the product folder before the install over
# it: a file and a folder of their own, and a link to a folder outside.
USERS_OWN = ('user-notes.txt', 'data', 'elsewhere')

# Messages.
NOT_EXIST = 'Install path does not exist!'
NOTICE = 'Please Wait ... Installation is in progress ...'

# The service entry as the install creates it.
SERVICE = {
    'DisplayName': 'Zedozivu Anti-Malware Service',
    # The wrapper by its full path, quoted (none is placed under Wine: the
    # system folder's), and its configuration file in the Windows folder
    # (Wine's is C:\windows).
    'ImagePath': '"C:\\windows\\system32\\srvstart.exe" ZedozivuService -c C:\\windows\\ZedozivuService.ini',
    'Start': '0x2',  # SERVICE_AUTO_START
    'Description': 'Protects your computer from threats. Executes vital functions that are critical for '
                   'Zedozivu Anti-Malware Suite to work.',
}

LINKS = {  # link file -> (target, description)
    PROGRAM_LINK: (MAIN_PROGRAM, 'Opens Zedozivu Anti-Malware'),
    MANUAL_LINK: (DOCUMENTATION, "Opens Zedozivu Anti-Malware's Documentation"),
}

HAS_ARGUMENTS, HAS_ICON_LOCATION = 0x20, 0x40  # link flags of the header

INSTALL_TIMEOUT = 600.0  # seconds from Finish to the success message, on a busy machine

# A small probe that reports the focused control of a window's thread and the
# selection of an edit control: "<focus hwnd> <selection start> <end> <length>".
FOCUS_PROBE_C = r'''
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char** argv) {
    if (argc < 3) return 2;
    HWND window = (HWND)(INT_PTR)strtoull(argv[1], NULL, 16);
    HWND edit = (HWND)(INT_PTR)strtoull(argv[2], NULL, 16);
    GUITHREADINFO info;
    ZeroMemory(&info, sizeof info);
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, NULL), &info)) return 1;
    DWORD_PTR sel = (DWORD_PTR)SendMessageA(edit, EM_GETSEL, 0, 0);
    LRESULT length = SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0);
    printf("0x%llx %u %u %d\n", (unsigned long long)(UINT_PTR)info.hwndFocus, (unsigned)LOWORD(sel),
           (unsigned)HIWORD(sel), (int)length);
    return 0;
}
'''


def expected_contents():
    """The bytes that the demo archive carries for each member name: the data
    members as demo/package/make_data_members.py writes them, the programs as
    the win64 build made them (the main program's stand-in and the one of
    every other program). None when the demo programs are not there."""
    members = os.path.join(WIN64_BUILD, 'demo', 'package', 'members')
    if not os.path.isfile(os.path.join(members, 'demo_program.exe')):
        return None
    programs = {}
    for name in ('demo_main.exe', 'demo_program.exe'):
        with open(os.path.join(members, name), 'rb') as f:
            programs[name] = f.read()
    stage = tempfile.mkdtemp(prefix='zd-e2e-members-')
    try:
        listing = os.path.join(stage, 'file-sets.tsv')
        with open(listing, 'w', encoding='utf-8') as f:
            f.writelines('%d\t%s\t%s\t%s\n' % row for row in FILE_SET_ROWS)
        data = os.path.join(stage, 'data')
        subprocess.run([sys.executable, os.path.join(ROOT, 'demo', 'package', 'make_data_members.py'), data, listing],
                       check=True, stdout=subprocess.DEVNULL)
        contents = {}
        for name in os.listdir(data):
            with open(os.path.join(data, name), 'rb') as f:
                contents[name] = f.read()
    finally:
        shutil.rmtree(stage, ignore_errors=True)
    for _, member, _, _ in FILE_SET_ROWS:
        if member.lower().endswith('.exe'):
            contents[member] = programs['demo_main.exe' if member == MAIN_PROGRAM_FILE else 'demo_program.exe']
    return contents


def link_header(path):
    """(link flags, show command, hot key) from a shell link's 76-byte header."""
    with open(path, 'rb') as f:
        header = f.read(76)
    if len(header) < 76 or struct.unpack_from('<I', header, 0)[0] != 76:
        raise AssertionError('%s is not a shell link' % path)
    flags, = struct.unpack_from('<I', header, 0x14)
    show, = struct.unpack_from('<I', header, 0x3C)
    hotkey, = struct.unpack_from('<H', header, 0x40)
    return flags, show, hotkey


def lnkinfo(path):
    """The fields of a shell link as the host's lnkinfo prints them: {field: value}."""
    r = subprocess.run(['lnkinfo', path], capture_output=True, timeout=60)
    if r.returncode != 0:
        raise AssertionError('lnkinfo %s failed: %s' % (path, r.stderr.decode(errors='replace')))
    fields = {}
    for line in r.stdout.decode('utf-8', errors='replace').splitlines():
        if ':' in line and line.startswith('\t'):
            key, value = line.strip().split(':', 1)
            fields.setdefault(key.strip(), value.strip())
    return fields


class InstallCase(E2ETestCase):
    """One full install per class, run by setUpClass; the tests check its outcome.

    The flow records what it saw in cls.seen; a step that did not come to
    pass leaves cls.broken, and the tests that need that step fail with it."""

    root_removed_before_finish = False  # first Finish on a root that Next accepted and that then went away
    earlier_install = False             # a product folder with a running main program beforehand
    x86_folder = False                  # a pre-made C:\x86
    unchecked = ()                      # options to uncheck before Finish

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        skip_without_archive(cls)
        cls.seen = {}
        cls.broken = None
        try:
            cls.prepare()
            cls.run_install()
        except Exception as e:  # noqa: BLE001 - any stop is reported by the tests; the class still ends cleanly
            cls.broken = '%s: %s' % (type(e).__name__, e)
            try:
                cls.session.screenshot('install-stopped')
            except (HarnessError, OSError, subprocess.SubprocessError):
                pass

    # The flow.

    @classmethod
    def prepare(cls):
        s = cls.session
        s.put_standin('shutdown')
        s.remove(X86_FOLDER)
        if cls.x86_folder:
            # Made by an administrator: only its owner may write it (one
            # that others may write is skipped, tests/setup/completion_test.cpp).
            os.makedirs(s.host_path(X86_FOLDER))
            os.chmod(s.host_path(X86_FOLDER), 0o755)
        if cls.earlier_install:
            cls.prepare_earlier_install()

    @classmethod
    def prepare_earlier_install(cls):
        """A product folder from an earlier install: an older main program, which
        is started, and a file of the user's own."""
        s = cls.session
        program = os.path.join(WIN64_BUILD, 'demo', 'package', 'members', 'demo_main.exe')
        with open(program, 'rb') as f:
            old = f.read() + b'\0an earlier install of the main program\0'
        s.write_file(MAIN_PROGRAM, old)
        s.write_file(PRODUCT + '\\user-notes.txt', 'kept\r\n')
        # As an elevated setup leaves it: only the owner may write the folder
        # and what it holds (Wine keeps no owners; the adapter reads the mode
        # instead). A folder others may write is refused before any change
        # (tests/setup/install_test.cpp).
        s.write_file(PRODUCT + '\\data\\settings.ini', 'kept\r\n')
        for path, mode in ((PRODUCT, 0o755), (PRODUCT + '\\data', 0o755), (MAIN_PROGRAM, 0o644),
                           (PRODUCT + '\\user-notes.txt', 0o644), (PRODUCT + '\\data\\settings.ini', 0o644)):
            os.chmod(s.host_path(path), mode)
        cls.seen['old main program'] = old
        pid = s.start(MAIN_PROGRAM, cwd=PRODUCT)
        s.wait_until(lambda: [w for w in s.windows(pid=pid) if w.caption.startswith('Zedozivu Anti-Malware Suite')],
                     30, 'the earlier main program to show its window')
        cls.seen['old main pid'] = pid

    @classmethod
    def start_setup(cls):
        """Starts the setup program from C:\\zd-dist through a `wine` of its own
        whose output goes nowhere; returns its pid.

        Not through the driver: under Wine a program inherits the standard
        output of the process that started it, and the console tools that the
        install runs (taskkill, cmd and sc) would write into the driver's
        replies."""
        s = cls.session
        dist = s.host_path(DIST_WIN)
        cls.host_process = subprocess.Popen(['wine', DIST_WIN + '\\' + PROGRAM], env=s.env, cwd=dist,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL, start_new_session=True)
        pids = s.wait_until(lambda: [p.pid for p in s.processes(PROGRAM)], 30, 'the setup program to start')
        if len(pids) != 1:
            raise HarnessError('%d copies of %s run' % (len(pids), PROGRAM))
        s.running(pids[0])  # the driver keeps a handle from now on, for the exit code
        return pids[0]

    @classmethod
    def tearDownClass(cls):
        s = cls.session
        pid = cls.__dict__.get('seen', {}).get('pid')
        try:
            if pid and s.running(pid):
                s.terminate(pid)
        except HarnessError:
            pass
        host = cls.__dict__.get('host_process')
        super().tearDownClass()
        if host is not None:
            try:
                host.wait(30)
            except subprocess.TimeoutExpired:
                host.kill()
                host.wait(10)

    @classmethod
    def open_options_page(cls, wizard):
        s = cls.session
        s.click(wizard, 'Next')
        s.wait_until(lambda: s.visible(wizard, 'AgreementAccepted'), 15, 'the options page')

    @classmethod
    def run_install(cls):
        s = cls.session
        seen = cls.seen
        pid = cls.start_setup()
        seen['pid'] = pid
        welcome = s.wait_window(WELCOME, timeout=30)
        s.click(welcome, 'Setup')
        wizard = s.wait_window(WIZARD, timeout=30)
        cls.wizard = wizard
        s.wait_until(lambda: s.visible(wizard, 'Next'), 15, 'the agreement page')

        if cls.root_removed_before_finish:
            cls.finish_on_a_removed_root(wizard)

        s.set_text(wizard, 'PathBox', 'C:\\Program Files')
        cls.open_options_page(wizard)
        seen['options on arrival'] = {n: s.checked(wizard, n)
                                      for n in ('DesktopShortcut', 'StartMenuShortcut', 'LaunchAfterBoot')}
        for name in cls.unchecked:
            s.click(wizard, name)
            s.wait_until(lambda: s.checked(wizard, name) == 0, 5, name + ' to be unchecked')
        if not s.checked(wizard, 'AgreementAccepted'):
            s.click(wizard, 'AgreementAccepted')
        s.wait_until(lambda: s.enabled(wizard, 'Finish'), 5, 'Finish to be enabled')
        seen['options at finish'] = {n: s.checked(wizard, n)
                                     for n in ('DesktopShortcut', 'StartMenuShortcut', 'LaunchAfterBoot')}
        s.screenshot('options-before-finish', wizard)

        if cls.earlier_install:
            cls.override_no_then_yes(wizard)
        else:
            s.click(wizard, 'Finish')

        # Installing: the window is disabled and shows its notice (the pause
        # alone keeps it so for three seconds).
        s.wait_until(lambda: not s.enabled(wizard, 'Finish'), 30, 'Finish to be disabled')
        seen['notice while installing'] = s.text(wizard, 'InstallNotice')
        seen['wizard enabled while installing'] = s.enabled(wizard)

        box = s.wait_message(timeout=INSTALL_TIMEOUT, pid=pid)
        seen['success box'] = box
        s.screenshot('success-message', box)
        seen['service before success ok'] = s.reg_query(SERVICE_KEY)
        s.answer(box, 'ok')
        s.wait_gone(box)

        box = s.wait_message(timeout=120, pid=pid)
        seen['restart box'] = box
        s.screenshot('restart-prompt', box)
        seen['service at restart prompt'] = s.reg_query(SERVICE_KEY)
        seen['restarts before ok'] = s.trace('shutdown')
        s.answer(box, 'ok')
        seen['exit code'] = s.exit_code(pid, 60)
        seen['windows after exit'] = s.windows(pid=pid, all=True)
        s.wait_until(lambda: s.trace('shutdown'), 30, 'the restart tool to run')
        seen['restarts'] = s.trace('shutdown')

    @classmethod
    def finish_on_a_removed_root(cls, wizard):
        """Next on a folder, which is then removed; Finish reports it."""
        s = cls.session
        seen = cls.seen
        root = 'C:\\zd-root-removed'
        os.makedirs(s.host_path(root))
        s.set_text(wizard, 'PathBox', root)
        cls.open_options_page(wizard)
        s.click(wizard, 'AgreementAccepted')
        s.wait_until(lambda: s.enabled(wizard, 'Finish'), 5, 'Finish to be enabled')
        s.remove(root)
        s.click(wizard, 'Finish')
        box = s.wait_message(timeout=30, pid=seen['pid'])
        seen['missing root box'] = box
        s.screenshot('missing-root-message', box)
        s.answer(box, 'ok')
        s.wait_gone(box)
        s.wait_until(lambda: s.visible(wizard, 'PathBox'), 10, 'the agreement page')
        seen['missing root page'] = {n: s.visible(wizard, n) for n in ('PathBox', 'Next', 'AgreementAccepted', 'Finish')}
        seen['missing root wizard enabled'] = s.enabled(wizard)
        seen['missing root focus'] = cls.focus_and_selection(wizard, 'PathBox')
        seen['missing root path'] = s.text(wizard, 'PathBox')
        seen['missing root written'] = [p for p in (root, root + '\\Zedozivu', PRODUCT) if s.file_exists(p)]
        seen['missing root second box'] = [w for w in s.windows(pid=seen['pid']) if w.cls == '#32770'
                                           and w.caption not in (WIZARD, WELCOME)]
        s.screenshot('missing-root-agreement-page', wizard)

    @classmethod
    def override_no_then_yes(cls, wizard):
        s = cls.session
        seen = cls.seen
        before = cls.snapshot()
        s.click(wizard, 'Finish')
        box = s.wait_message(timeout=30, pid=seen['pid'])
        seen['override box'] = box
        s.screenshot('override-question', box)
        s.answer(box, 'no')
        s.wait_gone(box)
        s.wait_until(lambda: s.enabled(wizard), 10, 'the wizard to take input again')
        seen['after no'] = cls.snapshot()
        seen['before no'] = before
        seen['after no page'] = {n: s.state(wizard, n) for n in ('AgreementAccepted', 'Finish', 'PathBox')}
        seen['after no old main running'] = s.running(seen['old main pid'])
        s.click(wizard, 'Finish')
        box = s.wait_message(timeout=30, pid=seen['pid'])
        seen['override box again'] = box
        s.answer(box, 'yes')

    @classmethod
    def snapshot(cls):
        """What an install would change: files of the product and x86 folders
        (with their bytes), link files, the service entry, restarts."""
        s = cls.session
        files = {}
        for folder in (PRODUCT, X86_FOLDER, ALL_USERS_DESKTOP, START_MENU, ALL_USERS_STARTUP):
            if s.file_exists(folder):
                for name in s.listdir(folder):
                    path = folder + '\\' + name
                    files[path] = s.read_file(path, binary=True) if os.path.isfile(s.host_path(path)) else None
        modes = {path: os.lstat(s.host_path(path)).st_mode for path in [PRODUCT, X86_FOLDER] + list(files)
                 if os.path.lexists(s.host_path(path))}
        return {'files': files, 'modes': modes, 'service': s.reg_query(SERVICE_KEY), 'restarts': s.trace('shutdown')}

    @classmethod
    def focus_and_selection(cls, window, name):
        """(focused control is `name`, selection start, selection end, text length), or
        None when no MinGW compiler is there to build the probe."""
        s = cls.session
        compiler = shutil.which('x86_64-w64-mingw32-gcc')
        if not compiler:
            return None
        host = s.host_path('C:\\zd-probe')
        os.makedirs(host, exist_ok=True)
        with open(os.path.join(host, 'focus.c'), 'w') as f:
            f.write(FOCUS_PROBE_C)
        subprocess.run([compiler, '-O1', '-o', os.path.join(host, 'focus.exe'), os.path.join(host, 'focus.c'),
                        '-luser32'], check=True, capture_output=True, timeout=120)
        control = s.control(window, name)
        r = s.wine('C:\\zd-probe\\focus.exe', window.hwnd, control)
        fields = r.stdout.split()
        if r.returncode != 0 or len(fields) != 4:
            raise HarnessError('focus probe failed (%d): %r %r' % (r.returncode, r.stdout, r.stderr))
        return (int(fields[0], 16) == int(control, 16), int(fields[1]), int(fields[2]), int(fields[3]))

    # For the tests.

    def need(self, *keys):
        """The recorded observations, or a failure naming where the flow stopped."""
        missing = [k for k in keys if k not in self.seen]
        if missing:
            self.fail('the install flow did not get to %s; it stopped with %s' % (', '.join(missing), self.broken))
        return [self.seen[k] for k in keys] if len(keys) > 1 else self.seen[keys[0]]

    def assert_product_folder_holds_both_sets(self):
        s = self.session
        self.need('exit code')
        self.assertEqual(sorted(PRODUCT_FILES), sorted(n for n in s.listdir(PRODUCT) if n not in USERS_OWN))
        contents = expected_contents()
        if contents is None:
            print('  (contents not compared: no demo programs in %s)' % WIN64_BUILD)
            return
        for name in PRODUCT_FILES:
            with self.subTest(member=name):
                data = s.read_file(PRODUCT + '\\' + name, binary=True)
                self.assertIn(name, contents)
                self.assertTrue(data == contents[name], '%s: %d bytes installed, %d bytes packed' %
                                (name, len(data), len(contents[name])))

    def assert_links(self, folder, names):
        """The link files of a folder, read back: target, description, working directory."""
        s = self.session
        self.assertTrue(s.file_exists(folder), folder + ' exists')
        present = [n for n in s.listdir(folder) if n.lower().endswith('.lnk')]
        self.assertEqual(sorted(names), sorted(present), 'the link files in ' + folder)
        for name in names:
            with self.subTest(link=folder + '\\' + name):
                info = lnkinfo(s.host_path(folder + '\\' + name))
                target, description = LINKS[name]
                self.assertEqual(description, info.get('Description'), info)
                self.assertEqual(PRODUCT, info.get('Working directory'), info)
                self.assertEqual(target, info.get('Local path'), info)
                flags, show, hotkey = link_header(s.host_path(folder + '\\' + name))
                self.assertEqual(1, show, 'a normal window')
                self.assertEqual(0, hotkey, 'no hot key')
                self.assertEqual(0, flags & (HAS_ARGUMENTS | HAS_ICON_LOCATION), 'no arguments, no icon of its own')

    def assert_no_links(self, folder):
        s = self.session
        if s.file_exists(folder):
            self.assertEqual([], [n for n in s.listdir(folder) if n in (PROGRAM_LINK, MANUAL_LINK)],
                             'no link files in ' + folder)

    # Tests that every install shares.

    def test_success_message_exactly(self):
        box = self.need('success box')
        self.assertEqual((INSTALLED, INSTALLED_TITLE, 'information', [IDOK]),
                         (box.text, box.title, box.icon, box.buttons))

    def test_while_installing_the_wizard_is_disabled_and_shows_the_notice(self):
        notice, enabled = self.need('notice while installing', 'wizard enabled while installing')
        self.assertEqual(NOTICE, notice)
        self.assertFalse(enabled)

    def test_the_service_is_created_after_the_success_message(self):
        self.assertEqual({}, self.need('service before success ok'))

    def test_restart_prompt_then_restart_tool_with_r_t_0_and_the_program_ends(self):
        box, before, restarts, code, windows = self.need('restart box', 'restarts before ok', 'restarts',
                                                         'exit code', 'windows after exit')
        self.assertEqual((RESTART, RESTART_TITLE, 'information', [IDOK]), (box.text, box.title, box.icon, box.buttons))
        self.assertEqual([], before, 'no restart before the prompt is answered')
        self.assertEqual(['-r -t 0'], restarts)
        self.assertIsNotNone(code, 'the program ends after the restart prompt')
        self.assertEqual([], windows)
        self.assertIsNone(self.session.find_window(WELCOME))

    def test_service_entry_is_registered_before_the_restart_prompt(self):
        values = self.need('service at restart prompt')
        self.assertTrue(values, 'no key ' + SERVICE_KEY)
        for name, value in SERVICE.items():
            with self.subTest(value=name):
                self.assertEqual(value, values.get(name))
        self.assertEqual(values, self.session.reg_query(SERVICE_KEY), 'the entry stays as it was created')

    def test_every_member_of_5327_and_7492_under_its_final_name(self):
        self.assert_product_folder_holds_both_sets()
        leftovers = [n for n in self.session.listdir(PRODUCT) if n in TEMPORARY_NAMES]
        self.assertEqual([], leftovers, 'no temporary name is left')


class FreshInstallTest(InstallCase):
    """A machine without the product and without C:\\x86. A first Finish on a
    root that was removed after Next; then the install into C:\\Program Files
    with the desktop option unchecked."""

    root_removed_before_finish = True
    unchecked = ('DesktopShortcut',)

    def test_removed_root_is_reported_and_the_agreement_page_takes_the_path(self):
        box, page, enabled, written, second = self.need(
            'missing root box', 'missing root page', 'missing root wizard enabled', 'missing root written',
            'missing root second box')
        self.assertEqual((NOT_EXIST, 'Setup', 'warning', [IDOK]), (box.text, box.title, box.icon, box.buttons))
        self.assertEqual({'PathBox': True, 'Next': True, 'AgreementAccepted': False, 'Finish': False}, page,
                         'back on the agreement page')
        self.assertTrue(enabled, 'the wizard takes input again')
        self.assertEqual([], written, 'nothing is written')
        self.assertEqual([], second, 'no second message')

    def test_removed_root_puts_the_focus_in_the_path_box_with_all_its_text_selected(self):
        focus, path = self.need('missing root focus', 'missing root path')
        if focus is None:
            self.skipTest('no x86_64-w64-mingw32-gcc to build the focus probe')
        self.assertEqual('C:\\zd-root-removed', path)
        self.assertEqual((True, 0, len(path), len(path)), focus, '(focused, selection start, end, text length)')

    def test_no_override_question_when_there_is_no_product_folder(self):
        box = self.need('success box')
        self.assertEqual(INSTALLED, box.text, 'the first message after Finish is the success message')
        self.assertNotIn('override box', self.seen)

    def test_options_are_checked_on_arrival_and_finish_uses_the_ones_left(self):
        arrival, at_finish = self.need('options on arrival', 'options at finish')
        self.assertEqual({'DesktopShortcut': 1, 'StartMenuShortcut': 1, 'LaunchAfterBoot': 1}, arrival)
        self.assertEqual({'DesktopShortcut': 0, 'StartMenuShortcut': 1, 'LaunchAfterBoot': 1}, at_finish)

    def test_only_the_chosen_shortcuts(self):
        self.need('exit code')
        self.assert_no_links(ALL_USERS_DESKTOP)
        self.assert_links(START_MENU, [PROGRAM_LINK, MANUAL_LINK])
        self.assert_links(ALL_USERS_STARTUP, [PROGRAM_LINK])

    def test_the_new_product_folder_lets_nobody_else_write(self):
        self.need('exit code')
        s = self.session
        for path in (PRODUCT, MAIN_PROGRAM):
            with self.subTest(path=path):
                self.assertEqual(0, os.stat(s.host_path(path)).st_mode & 0o002)

    def test_without_an_x86_folder_nothing_is_put_there_and_no_error(self):
        box = self.need('success box')
        self.assertEqual(INSTALLED, box.text)
        self.assertFalse(self.session.file_exists(X86_FOLDER), 'the install does not create C:\\x86')
        for name in X86_FILES:
            self.assertFalse(self.session.file_exists(PRODUCT + '\\' + name), name + ' is not in the product folder')


class OverInstallTest(InstallCase):
    """An earlier installation in C:\\Program Files\\Zedozivu whose main program
    runs, and a pre-made C:\\x86. Finish: the override question, No, then
    Finish again and Yes; all three options."""

    earlier_install = True
    x86_folder = True

    def test_override_question(self):
        for key in ('override box', 'override box again'):
            box = self.need(key)
            with self.subTest(box=key):
                self.assertEqual((OVERRIDE, 'Setup', 'information'), (box.text, box.title, box.icon))
                self.assertEqual([IDYES, IDNO], sorted(box.buttons))

    def test_no_leaves_everything_as_it_was(self):
        before, after, page, running = self.need('before no', 'after no', 'after no page', 'after no old main running')
        self.assertEqual(sorted(before['files']), sorted(after['files']))
        self.assertTrue(before['files'] == after['files'], 'the files keep their bytes')
        self.assertEqual(before['modes'], after['modes'], 'owners and lists stay as they were')
        self.assertEqual({}, after['service'], 'no service entry')
        self.assertEqual([], after['restarts'])
        self.assertTrue(running, 'the earlier main program still runs')
        self.assertEqual({'AgreementAccepted': (True, True, True), 'Finish': (True, True, True),
                          'PathBox': (True, False, True)}, page, 'the options page, Finish enabled')

    def test_yes_installs_over_it(self):
        self.assert_product_folder_holds_both_sets()
        self.assertEqual('kept\r\n', self.session.read_file(PRODUCT + '\\user-notes.txt'),
                         'a file of the user stays')

    def test_the_product_folder_and_all_it_held_became_the_administrators(self):
        """Wine keeps no owner and keeps a list as the Unix mode: what it can
        show is that everyone else lost the right to write (the others' write
        bit), on the folder, on everything it held and on what the install
        wrote; the owner itself reads back only on Windows (docs/security.md)."""
        self.need('exit code')
        s = self.session
        for path in (PRODUCT, PRODUCT + '\\data', PRODUCT + '\\data\\settings.ini', PRODUCT + '\\user-notes.txt',
                     MAIN_PROGRAM, DOCUMENTATION):
            with self.subTest(path=path):
                self.assertEqual(0, os.stat(s.host_path(path)).st_mode & 0o002, 'others may still write it')
        # Nothing was deleted for it.
        self.assertEqual('kept\r\n', s.read_file(PRODUCT + '\\data\\settings.ini'))

    def test_the_pre_made_x86_folder_stays_the_administrators(self):
        """Wine keeps no owners: the mode stands for the list (docs/security.md)."""
        self.need('exit code')
        self.assertEqual(0, os.stat(self.session.host_path(X86_FOLDER)).st_mode & 0o002)

    def test_the_running_main_program_is_ended_and_replaced(self):
        self.need('exit code')
        s = self.session
        pid = self.seen['old main pid']
        self.assertFalse(s.running(pid), 'the earlier main program was ended')
        self.assertEqual([], s.processes('Zedozivu +.exe'))
        new = s.read_file(MAIN_PROGRAM, binary=True)
        self.assertNotEqual(self.seen['old main program'], new, 'the main program is replaced')
        contents = expected_contents()
        if contents is not None:
            self.assertTrue(contents['Zedozivu +.exe'] == new, 'the main program is the packed one')

    def test_x86_folder_gets_the_members_of_3815(self):
        self.need('exit code')
        s = self.session
        self.assertEqual(sorted(X86_FILES), s.listdir(X86_FOLDER))
        contents = expected_contents()
        if contents is None:
            return
        for name in X86_FILES:
            self.assertTrue(contents[name] == s.read_file(X86_FOLDER + '\\' + name, binary=True), name)

    def test_all_three_shortcuts(self):
        arrival, at_finish = self.need('options on arrival', 'options at finish')
        self.assertEqual({'DesktopShortcut': 1, 'StartMenuShortcut': 1, 'LaunchAfterBoot': 1}, at_finish)
        self.assert_links(ALL_USERS_DESKTOP, [PROGRAM_LINK, MANUAL_LINK])
        self.assert_links(START_MENU, [PROGRAM_LINK, MANUAL_LINK])
        self.assert_links(ALL_USERS_STARTUP, [PROGRAM_LINK])


del InstallCase  # not a test class of its own (its subclasses run its tests)

if __name__ == '__main__':
    unittest.main()
