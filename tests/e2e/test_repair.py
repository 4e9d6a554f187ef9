"""The repair under Wine on the demo distribution: over an installation that
lost files and shortcuts, and on an install root that does not exist."""

import os
import unittest

import flows
from flows import X86_FILES, Installation, install, start_quiet
from harness import IDOK, REPAIR, WELCOME, E2ETestCase

PROMPT = 'Please ensure Zedozivu Suite is closed before clicking OK.'
REPAIRED = ("Your Zedozivu's installation has been successfully repaired.\r\n"
            'Please visit our website to download and apply any recent \r\n'
            'software upgrades and signature updates that are available.\r\n'
            '\r\n'
            'Thank you.')
WAITING = 'Please Wait ...'
DONE = 'Please Wait ... Stage 5 of 5 is completed.'
MAIN_IMAGE = 'Zedozivu +.exe'
NO_ICON = ('none', 'unknown')
KILLED = ['AcroRd32.exe', 'qvDeletionAgent.exe', 'ZedozivuUpdater.exe', 'qvMEV.exe', 'qvOSGuardScan.exe',
          'qvSafeWebNav.exe', 'Zedozivu +.exe', 'Zedozivu Suite.exe', 'ZedozivuOSGuard.exe', 'InfoBox.exe']


class RepairCase(E2ETestCase):

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        flows.reap()

    def open_repair(self, root=None):
        """Starts the program and opens the repair window; returns (pid, window)."""
        s = self.session
        pid = start_quiet(s)
        welcome = s.wait_window(WELCOME, timeout=30)
        s.click(welcome, 'Repair')
        w = s.wait_window(REPAIR, timeout=20)
        if root is not None:
            s.set_text(w, 'PathBox', root)
        return pid, w

    def assert_ended(self, pid):
        s = self.session
        self.assertIsNotNone(s.exit_code(pid, 30), 'the program ends after the repair')
        self.assertEqual([], s.windows(pid=pid, all=True))
        self.assertIsNone(s.find_window(WELCOME), 'the welcome dialog does not come back')


class RepairInstallationTest(RepairCase):
    """One install with only the start-menu shortcuts chosen; then files and
    a shortcut are lost and the main program runs while the repair starts."""

    LOST_FILES = ['Documentation.pdf', 'qvMEV.exe', 'SYSINFO.OCX', 'ZedozivuSrvc.exe', 'qvskne.SIG',
                  'zedozivushell.exe']
    LOST_X86 = ['00F.qvm', '00J.qvm']

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.inst = install(cls.session, unchecked=('DesktopShortcut', 'LaunchAfterBoot'))
        except BaseException:
            cls.session.close()
            raise

    def test_repair_restores_files_and_all_shortcuts_and_starts_the_main_program(self):
        s = self.session
        inst = self.inst
        links = Installation.links()
        # What the install left: start-menu links only, every member in place.
        self.assertEqual([False, False, True, True, False], [s.file_exists(l) for l in links])
        installed = {name: s.read_file(inst.product_file(name), binary=True) for name in flows.PRODUCT_FILES}
        installed_x86 = {name: s.read_file(inst.x86_folder + '\\' + name, binary=True) for name in X86_FILES}
        self.assertTrue(all(len(v) > 0 for v in installed.values()))

        # Losses: product files, x86 files, the start-menu manual link.
        for name in self.LOST_FILES:
            s.remove(inst.product_file(name))
        for name in self.LOST_X86:
            s.remove(inst.x86_folder + '\\' + name)
        s.remove(links[3])
        for path in [inst.product_file(n) for n in self.LOST_FILES] + [links[3]]:
            self.assertFalse(s.file_exists(path), path)

        # The main program runs when the repair starts.
        old_main = s.start(inst.main_program)
        s.wait_until(lambda: [w for w in s.windows(pid=old_main)], 20, 'the main program to show its window')

        pid, w = self.open_repair()
        self.assertEqual('C:\\Program Files', s.text(w, 'PathBox'))
        s.click(w, 'Repair')
        box = s.wait_message(pid=pid)
        self.assertEqual(('Repair', PROMPT, [IDOK]), (box.title, box.text, box.buttons))
        # No icon: Wine leaves the empty icon control visible, which reads 'unknown'.
        self.assertIn(box.icon, NO_ICON)
        self.assertEqual(WAITING, s.text(w, 'RepairNotice'))
        s.screenshot('prompt-and-notice')
        # The kill commands have been started: the running main program ends.
        self.assertIsNotNone(s.exit_code(old_main, 30), 'the repair ends the running main program')
        s.answer(box, 'ok')
        s.wait_gone(box)

        box = s.wait_message(120, pid=pid)
        self.assertEqual(('Zedozivu Repair', REPAIRED, 'information', [IDOK]),
                         (box.title, box.text, box.icon, box.buttons))
        self.assertEqual(DONE, s.text(w, 'RepairNotice'))
        # Out of the busy state (the window itself is disabled by the box it owns).
        self.assertTrue(s.enabled(w, 'Repair'), 'the repair button is enabled again when the result is shown')
        s.screenshot('repaired')
        s.screenshot('repair-window-notice', w)
        self.assertEqual([], s.processes(MAIN_IMAGE), 'the main program starts only after the message')
        s.answer(box, 'ok')
        self.assert_ended(pid)

        # Every file is back, as it was installed.
        self.assertEqual(sorted(flows.PRODUCT_FILES, key=str.lower),
                         sorted(s.listdir(inst.product_folder), key=str.lower))
        for name, data in installed.items():
            self.assertEqual(data, s.read_file(inst.product_file(name), binary=True), name)
        for name, data in installed_x86.items():
            self.assertEqual(data, s.read_file(inst.x86_folder + '\\' + name, binary=True), name)
        # Nobody else may write them any more (Wine keeps an access list as the
        # Unix mode and no owner at all: the owner reads back only on Windows).
        for path in (inst.product_folder, inst.x86_folder):
            self.assertEqual(0, os.stat(s.host_path(path)).st_mode & 0o002, path)
        # All three shortcuts, whatever was chosen at install.
        self.assertEqual([True] * 5, [s.file_exists(l) for l in links])
        for link in (links[0], links[2], links[4]):
            self.assertTrue(flows.link_names_target(s, link, inst.main_program), link)
        for link in (links[1], links[3]):
            self.assertTrue(flows.link_names_target(s, link, inst.product_file('Documentation.pdf')), link)
        # The main program runs again, a new process.
        running = s.wait_until(lambda: s.processes(MAIN_IMAGE), 20, 'the main program to run')
        self.assertEqual(1, len(running))
        self.assertNotEqual(old_main, running[0].pid)
        s.started.append(running[0].pid)  # ended with the test


class RepairMissingRootTest(RepairCase):
    """No installation and an install root that does not exist."""

    ROOT = 'C:\\No Such Root'

    def test_missing_install_root_shows_the_failure_and_ends(self):
        s = self.session
        s.put_standin('taskkill')
        self.assertFalse(s.file_exists(self.ROOT))
        pid, w = self.open_repair(self.ROOT)
        s.click(w, 'Repair')
        # The product folder is taken before any process is ended: the
        # failure comes first, no kill command is started.
        box = s.wait_message(60, pid=pid)
        s.screenshot('failure', box)
        self.assertEqual(('Repair', 'error', [IDOK]), (box.title, box.icon, box.buttons))
        self.assertTrue(box.text.startswith('Zedozivu Suite could not be repaired.\r\n\r\n'), box.text)
        self.assertIn(self.ROOT + '\\Zedozivu', box.text, 'the description names the folder it could not create')
        s.answer(box, 'ok')
        self.assert_ended(pid)
        self.assertEqual([], s.trace('taskkill'))
        self.assertFalse(s.file_exists(self.ROOT))
        self.assertEqual([], s.processes(MAIN_IMAGE))
        self.assertEqual([False] * 5, [s.file_exists(l) for l in Installation.links()])


if __name__ == '__main__':
    unittest.main()
