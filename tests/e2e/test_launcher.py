"""The start-up and the welcome dialog under Wine: single instance, Quit,
the close box, and the Setup button with the prerequisite installer."""

import unittest

from harness import DIST_WIN, IDNO, IDYES, WELCOME, WIZARD, E2ETestCase

QUIT_QUESTION = 'Do you want to exit Zedozivu Anti-Malware Setup?'
QUIT_TITLE = 'Zedozivu Suite Setup'
PREREQ = DIST_WIN + '\\files\\setup.exe'


class WelcomeTest(E2ETestCase):

    def open_welcome(self):
        s = self.session
        pid = s.start()
        w = s.wait_window(WELCOME, timeout=30)
        return pid, w

    def controls(self, w):
        """(id, text, visible, enabled) of every control: the dialog's look as far as a test reads it."""
        return [(c.id, c.text, c.visible, c.enabled) for c in self.session.children(w)]

    def test_welcome_dialog_shows_its_buttons(self):
        s = self.session
        pid, w = self.open_welcome()
        self.assertEqual([pid], [t.pid for t in s.windows(pid=pid)])
        for name, caption in [('Setup', '&Setup'), ('Repair', '&Repair'), ('Uninstall', '&Uninstall'),
                              ('Close', '&Quit'), ('ProductName', 'Zedozivu Anti-Malware Suite'),
                              ('Tagline', '... an effective shield against malware.')]:
            with self.subTest(control=name):
                self.assertEqual(caption, s.text(w, name))
                self.assertEqual((True, True, True), s.state(w, name))
        self.assertEqual((True, True, True), s.state(w))
        s.screenshot('welcome', w)

    def test_second_copy_ends_without_a_window_and_the_first_stays(self):
        s = self.session
        first, w = self.open_welcome()
        before = self.controls(w)
        second = s.start()
        s.wait_exit(second, timeout=30)
        self.assertTrue(s.running(first))
        welcomes = [t for t in s.windows(all=True) if t.caption == WELCOME]
        self.assertEqual([first], [t.pid for t in welcomes])
        self.assertEqual((True, True, True), s.state(w))
        self.assertEqual(before, self.controls(w))

    def test_quit_then_no_keeps_the_dialog_enabled_and_unchanged(self):
        s = self.session
        pid, w = self.open_welcome()
        before = self.controls(w)
        s.click(w, 'Close')
        box = s.wait_message(pid=pid)
        self.assertEqual((QUIT_TITLE, QUIT_QUESTION, 'question'), (box.title, box.text, box.icon))
        self.assertEqual([IDYES, IDNO], sorted(box.buttons))
        s.screenshot('quit-question', box)
        self.assertFalse(s.enabled(w), 'the dialog takes no input while the question is shown')
        s.answer(box, 'no')
        s.wait_gone(box)
        s.wait_until(lambda: s.enabled(w), 10, 'the welcome dialog to be enabled again')
        self.assertTrue(s.running(pid))
        self.assertEqual((True, True, True), s.state(w))
        self.assertEqual(before, self.controls(w))

    def test_quit_then_yes_ends_the_program(self):
        s = self.session
        pid, w = self.open_welcome()
        s.click(w, 'Close')
        box = s.wait_message(pid=pid)
        self.assertEqual(QUIT_QUESTION, box.text)
        s.answer(box, 'yes')
        self.assertIsNotNone(s.exit_code(pid, 20), 'the program ends on Yes')
        self.assertEqual([], s.windows(pid=pid, all=True))
        self.assertEqual([], [p for p in s.processes() if p.pid == pid])

    def test_close_box_ends_the_program_without_a_question(self):
        s = self.session
        for how in ('close_box', 'close_window'):  # WM_SYSCOMMAND SC_CLOSE, WM_CLOSE
            with self.subTest(how=how):
                pid, w = self.open_welcome()
                getattr(s, how)(w)
                code = s.exit_code(pid, 20)
                if code is None:
                    boxes = [t for t in s.windows(pid=pid) if t.cls == '#32770']
                    s.terminate(pid)
                    self.fail('the program still runs after %s; message boxes: %r' % (how, boxes))
                self.assertEqual([], s.windows(pid=pid, all=True))


class SetupButtonTest(E2ETestCase):

    def open_welcome(self):
        s = self.session
        pid = s.start()
        return pid, s.wait_window(WELCOME, timeout=30)

    def close_wizard(self, wizard, welcome):
        s = self.session
        s.click(wizard, 'Close')
        s.wait_gone(wizard)
        s.wait_until(lambda: s.enabled(welcome), 10, 'the welcome dialog to take input again')

    def test_setup_waits_for_the_prerequisite_hidden_then_opens_the_wizard_modally(self):
        s = self.session
        pid, w = self.open_welcome()
        runs = len(s.trace('prereq'))
        s.hold('prereq')
        try:
            s.click(w, 'Setup')
            s.wait_until(lambda: len(s.trace('prereq')) == runs + 1, 20, 'the prerequisite installer to run')
            self.assertEqual(1, len(s.processes('setup.exe')))
            s.wait_until(lambda: not s.visible(w), 10, 'the welcome dialog to hide')
            self.assertEqual((True, False, False), s.state(w), 'hidden and disabled while the installer runs')
            self.assertIsNone(s.find_window(WIZARD), 'no wizard before the installer has ended')
        finally:
            s.release('prereq')
        wizard = s.wait_window(WIZARD, timeout=20)
        self.assertEqual([], s.processes('setup.exe'))
        self.assertTrue(s.visible(w), 'the welcome dialog is shown again behind the wizard')
        self.assertFalse(s.enabled(w), 'the wizard is modal over the welcome dialog')
        self.assertEqual(w.hwnd, s.owner(wizard))
        self.assertEqual(pid, s.windows(pid=pid)[0].pid)
        s.screenshot('wizard-over-welcome')
        self.close_wizard(wizard, w)
        self.assertEqual((True, True, True), s.state(w))

    def test_the_prerequisite_runs_in_its_private_folder_with_its_own_temp_which_go_afterwards(self):
        s = self.session
        pid, w = self.open_welcome()
        before = s.read_file('C:\\zd-trace\\prereq.where').splitlines() if s.file_exists(
            'C:\\zd-trace\\prereq.where') else []
        s.click(w, 'Setup')
        wizard = s.wait_window(WIZARD, timeout=20)
        lines = s.read_file('C:\\zd-trace\\prereq.where').splitlines()
        self.assertEqual(len(before) + 1, len(lines), lines)
        folder, temp, tmp = lines[-1].split('\t')
        self.assertRegex(folder.lower(), r'^c:\\windows\\temp\\zedozivuprerequisite\.\d+\.\d+$')
        self.assertEqual(folder + '\\Temp', temp)
        self.assertEqual(temp, tmp)
        # The folder, its Temp and the copy are gone before the wizard opens.
        self.assertFalse(s.file_exists(folder), folder)
        self.close_wizard(wizard, w)

    def test_setup_twice_runs_the_prerequisite_each_time(self):
        s = self.session
        pid, w = self.open_welcome()
        runs = len(s.trace('prereq'))
        for n in (1, 2):
            s.click(w, 'Setup')
            wizard = s.wait_window(WIZARD, timeout=20)
            self.assertEqual(runs + n, len(s.trace('prereq')), 'the installer ran before wizard %d' % n)
            self.close_wizard(wizard, w)
        self.assertTrue(s.running(pid))


class MissingPrerequisiteTest(E2ETestCase):

    def test_missing_prerequisite_gives_a_message_and_the_wizard_still_opens(self):
        s = self.session
        s.remove(PREREQ)
        self.assertFalse(s.file_exists(PREREQ))
        pid = s.start()
        w = s.wait_window(WELCOME, timeout=30)
        s.click(w, 'Setup')
        box = s.wait_message(pid=pid)
        s.screenshot('missing-prerequisite', box)
        self.assertIn(PREREQ.lower(), box.text.lower())
        self.assertEqual(QUIT_TITLE, box.title)
        self.assertIn(box.icon, ('warning', 'error', 'information'))
        s.answer(box, 'ok')
        wizard = s.wait_window(WIZARD, timeout=20)
        self.assertEqual(w.hwnd, s.owner(wizard))
        self.assertEqual([], s.trace('prereq'))


if __name__ == '__main__':
    unittest.main()
