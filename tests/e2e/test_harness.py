"""The harness and zd_driver against a small probe window of their own
(tests/driver/probe_window.cpp), so that the bench is known to work before
any test of the setup program relies on it."""

import os
import unittest

from harness import E2ETestCase, HarnessError, IDNO, IDOK, IDYES, WIN64_BUILD

PROBE = 'zd probe window'
PROBE_EXE = os.path.join(WIN64_BUILD, 'tests', 'driver', 'zd_probe.exe')


class DriverTest(E2ETestCase):
    dist = None

    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(PROBE_EXE):
            raise unittest.SkipTest('no %s (build the win64 preset)' % PROBE_EXE)
        super().setUpClass()
        s = cls.session
        with open(PROBE_EXE, 'rb') as f:
            s.write_file('C:\\probe\\zd_probe.exe', f.read())

    def start_probe(self):
        s = self.session
        pid = s.start('C:\\probe\\zd_probe.exe')
        return pid, s.wait_window(PROBE, timeout=20)

    def test_controls_text_state_and_check_box(self):
        s = self.session
        pid, w = self.start_probe()
        self.assertEqual(s.text(w), PROBE)
        self.assertEqual(s.text(w, 102), 'C:\\Program Files')
        s.set_text(w, 102, 'D:\\Tab\there')
        self.assertEqual(s.text(w, 102), 'D:\\Tab\there')
        self.assertEqual((True, True, True), s.state(w))
        self.assertEqual(0, s.checked(w, 103))
        s.click(w, 103)
        s.wait_until(lambda: s.checked(w, 103) == 1, 5, 'the check box to be checked')
        ids = [c.id for c in s.children(w)]
        self.assertEqual(ids, list(range(101, 109)))
        self.assertEqual([pid], [t.pid for t in s.windows(pid=pid)])
        with self.assertRaises(HarnessError):
            s.control(w, 999)

    def test_message_boxes_report_title_text_icon_and_take_answers(self):
        s = self.session
        pid, w = self.start_probe()
        cases = [(104, 'question', [IDYES, IDNO], 'yes', 'yes'),
                 (104, 'question', [IDYES, IDNO], 'no', 'no'),
                 (105, 'warning', [IDOK], 'ok', 'ok'),
                 (106, 'information', [IDOK], 'ok', 'ok'),
                 (107, 'error', [IDOK], 'ok', 'ok')]
        for button, icon, buttons, answer, label in cases:
            with self.subTest(button=button, answer=answer):
                s.set_text(w, 101, '')
                s.click(w, button)
                box = s.wait_message(pid=pid)
                self.assertEqual(box.icon, icon)
                self.assertEqual(sorted(box.buttons), sorted(buttons))
                self.assertIn(box.title, ('zd probe question', 'zd probe notice'))
                self.assertFalse(s.enabled(w), 'the owner is disabled under its message box')
                s.answer(box, answer)
                s.wait_until(lambda: s.text(w, 101) == label, 5, 'the answer to arrive')
                self.assertTrue(s.enabled(w))

    def test_modal_window_disables_its_owner_until_closed(self):
        s = self.session
        pid, w = self.start_probe()
        s.click(w, 108)
        modal = s.wait_window('zd probe modal')
        self.assertEqual(s.owner(modal), w.hwnd)
        self.assertFalse(s.enabled(w))
        s.close_window(modal)
        s.wait_gone(modal)
        s.wait_until(lambda: s.text(w, 101) == 'back', 5, 'the modal loop to return')
        self.assertTrue(s.enabled(w))

    def test_second_copy_ends_and_close_box_ends_the_first(self):
        s = self.session
        pid, w = self.start_probe()
        second = s.start('C:\\probe\\zd_probe.exe')
        self.assertEqual(3, s.wait_exit(second))
        self.assertTrue(s.running(pid))
        self.assertEqual(['zd_probe.exe'], [p.image for p in s.processes('zd_probe.exe')])
        s.close_box(w)
        self.assertEqual(0, s.wait_exit(pid))
        self.assertEqual([], s.processes('zd_probe.exe'))

    def test_standin_records_its_command_line(self):
        s = self.session
        s.put_standin('shutdown')
        self.assertEqual([], s.trace('shutdown'))
        r = s.wine('cmd.exe', '/c', 'shutdown.exe -r -t 0')
        self.assertEqual(0, r.returncode, r.stderr)
        self.assertEqual(['-r -t 0'], s.trace('shutdown'))
        # Where a 32-bit program takes its tools from: the stand-in too.
        r = s.wine('C:\\windows\\syswow64\\shutdown.exe', '-s', '-t', '5')
        self.assertEqual(0, r.returncode, r.stderr)
        self.assertEqual(['-r -t 0', '-s -t 5'], s.trace('shutdown'))

    def test_standins_started_at_once_each_record_one_whole_line(self):
        # As the repair starts its kill commands: ten copies without a wait.
        s = self.session
        s.put_standin('taskkill')
        lines = ['/im "image number %d.exe" /f' % n for n in range(10)]
        for line in lines:
            s.start('C:\\windows\\system32\\taskkill.exe', line)
        s.wait_until(lambda: len(s.trace('taskkill')) >= len(lines), 90, 'ten lines from the stand-ins',
                     seen=lambda: s.trace('taskkill'))
        self.assertEqual(sorted(lines), sorted(s.trace('taskkill')))

    def test_registry_query_and_screenshot(self):
        s = self.session
        root = s.reg_query('HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion', 'SystemRoot')
        self.assertEqual(root.lower(), 'c:\\windows')
        self.assertIsNone(s.reg_query('HKLM\\Software\\NoSuchKeyHere', 'x'))
        self.start_probe()
        path = s.screenshot('probe')
        with open(path, 'rb') as f:
            self.assertEqual(f.read(8), b'\x89PNG\r\n\x1a\n')


if __name__ == '__main__':
    unittest.main()
