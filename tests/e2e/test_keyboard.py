"""The program with the keyboard only, as a user meets it: real key events
through the X server (xdotool) into the session's Wine virtual desktop,
which hands them to the active window as Windows does. No window message
is posted to the program in these tests; the driver only reads windows.

Also the look in the screenshots: colours sampled inside the control
rectangles that the windows report.
"""

import re
import subprocess
import time
import unittest

from flows import (INSTALLED, INSTALLED_TITLE, PRODUCT_FILES, RESTART, RESTART_TITLE, SERVICE_KEY, X86_FILES,
                   X86_FOLDER, Installation, start_quiet)
from harness import BROWSER, REPAIR, UNINSTALL, WELCOME, WIZARD, E2ETestCase

BACKGROUND = (255, 224, 192)   # every window
BUTTON_FACE = (255, 192, 128)  # every button
NOTICE_TEXT = (0, 255, 0)      # progress notice, on black
BLACK = (0, 0, 0)


class KeyboardCase(E2ETestCase):
    def wait_active(self, window, what=None):
        """Waits until window is the active window of its thread and the foreground window."""
        s = self.session
        s.wait_until(lambda: s.gui(window)[0] == window.hwnd and s.gui(window)[2] == window.hwnd, 15,
                     (what or 'window %s' % (window,)) + ' to be the active window',
                     seen=lambda: ('in front:', s.foreground_description()))

    def wait_focus(self, window, name):
        s = self.session
        control = s.control(window, name)
        s.wait_until(lambda: s.focused(window) == control, 10, name + ' to have the focus')

    def tab_to(self, window, name, limit=12):
        """Presses Tab until the control has the focus."""
        s = self.session
        control = s.control(window, name)
        for _ in range(limit):
            if s.focused(window) == control:
                return
            s.keys('Tab')
        self.fail('Tab never reached %s' % name)

    def open_wizard(self):
        """Alt+S on the welcome dialog; the wizard once it is the active window."""
        s = self.session
        s.keys('alt+s')
        wizard = s.wait_window(WIZARD, timeout=30)
        self.wait_active(wizard, 'the wizard')
        return wizard

    def start_welcome(self):
        s = self.session
        pid = start_quiet(s)
        welcome = s.wait_window(WELCOME, timeout=30)
        self.wait_active(welcome, 'the welcome dialog')
        return pid, welcome


class KeyboardInstallTest(KeyboardCase):
    """A whole install with the keyboard: Alt+S, Alt+N, Tab to the agreement
    box, Space, Alt+F, Enter on each message."""

    def test_install_with_the_keyboard_only(self):
        s = self.session
        inst = Installation()
        s.put_standin('shutdown')
        s.wine('cmd.exe', '/c', 'mkdir', X86_FOLDER)
        pid, welcome = self.start_welcome()

        wizard = self.open_wizard()
        s.wait_until(lambda: s.visible(wizard, 'Next'), 15, 'the agreement page')
        s.keys('alt+n')
        s.wait_until(lambda: s.visible(wizard, 'AgreementAccepted'), 15, 'the options page')
        self.tab_to(wizard, 'AgreementAccepted')
        s.keys('space')
        s.wait_until(lambda: s.checked(wizard, 'AgreementAccepted') == 1, 10, 'AgreementAccepted to be checked')
        s.wait_until(lambda: s.enabled(wizard, 'Finish'), 10, 'Finish to be enabled')
        s.keys('alt+f')

        boxes = []
        while True:
            box = s.wait_message(120, pid=pid)
            # Each message takes the keyboard: the active window, also after
            # the service commands' console windows.
            self.wait_active(box, 'the message "%s"' % box.text)
            if box.text == INSTALLED:
                self.check_notice(wizard)
            boxes.append((box.title, box.text))
            s.keys('Return')
            s.wait_gone(box)
            if box.text == RESTART or len(boxes) > 5:
                break
        self.assertEqual(boxes, [(INSTALLED_TITLE, INSTALLED), (RESTART_TITLE, RESTART)])
        s.wait_exit(pid, 30)

        for name in PRODUCT_FILES:
            self.assertTrue(s.file_exists(inst.product_file(name)), name)
        for name in X86_FILES:
            self.assertTrue(s.file_exists(X86_FOLDER + '\\' + name), name)
        for link in inst.links():
            self.assertTrue(s.file_exists(link), link)
        self.assertTrue(s.reg_query(SERVICE_KEY), 'no key ' + SERVICE_KEY)
        self.assertEqual(s.trace('shutdown'), ['-r -t 0'])

    def check_notice(self, wizard):
        """The progress notice: green text on black inside its rectangle."""
        s = self.session
        self.assertTrue(s.text(wizard, 'InstallNotice'), 'the notice is empty at the success message')
        shot = s.screenshot('notice')
        left, top, right, bottom = s.rect(wizard, 'InstallNotice')
        # Three rows of pixels through the middle of the label.
        colours = row_colours(shot, left + 2, (top + bottom) // 2, right - left - 4)
        self.assertIn(BLACK, colours, 'no black background in the notice')
        self.assertIn(NOTICE_TEXT, colours, 'no green text in the notice')


def row_colours(png, x, y, width):
    """The set of colours of three rows of pixels of a screenshot, centred on y."""
    out = subprocess.run(['convert', png, '-crop', '%dx3+%d+%d' % (width, x, y - 1), '+repage', '-depth', '8',
                          'txt:-'], capture_output=True, text=True, timeout=60, check=True).stdout
    colours = set()
    for line in out.splitlines():
        m = re.match(r'^\d+,\d+: \((\d+(?:\.\d+)?),(\d+(?:\.\d+)?),(\d+(?:\.\d+)?)', line)
        if m:
            colours.add(tuple(int(float(v)) for v in m.groups()))
    return colours


class KeyboardCasesTest(KeyboardCase):
    """Enter, Escape and access keys in the windows of the program."""

    def setUp(self):
        super().setUp()
        self.pid, self.welcome = self.start_welcome()

    def test_enter_presses_the_focused_button_and_escape_closes(self):
        s = self.session
        self.wait_focus(self.welcome, 'Setup')
        s.keys('Tab')
        self.wait_focus(self.welcome, 'Repair')
        s.keys('Return')
        repair = s.wait_window(REPAIR)
        self.wait_active(repair, 'the repair window')
        # The focus starts in the path box; Tab order follows the look:
        # Browse, the path box, Repair, Close.
        self.wait_focus(repair, 'PathBox')
        order = []
        for _ in range(4):
            s.keys('Tab')
            order.append(s.focused(repair))
        self.assertEqual(order, [s.control(repair, n) for n in ('Repair', 'Close', 'Browse', 'PathBox')])
        s.keys('Tab', 'Tab')  # on Close
        self.wait_focus(repair, 'Close')
        s.keys('Return')
        s.wait_gone(repair)
        self.wait_active(self.welcome, 'the welcome dialog')
        # Escape in a job window is its Close button.
        s.keys('alt+u')
        uninstall = s.wait_window('Uninstall Zedozivu Suite')
        self.wait_active(uninstall)
        s.keys('Escape')
        s.wait_gone(uninstall)
        # Escape in the wizard is its Close button too.
        wizard = self.open_wizard()
        s.keys('Escape')
        s.wait_gone(wizard)
        self.assertTrue(s.running(self.pid))

    def test_enter_in_the_path_box_presses_the_default_button(self):
        s = self.session
        wizard = self.open_wizard()
        self.tab_to(wizard, 'PathBox')
        s.keys('Return')  # Next is the default button of the agreement page
        s.wait_until(lambda: s.visible(wizard, 'AgreementAccepted'), 15, 'the options page')
        s.keys('alt+c')
        s.wait_gone(wizard)

    def test_folder_browser_keyboard(self):
        s = self.session
        s.wine('cmd.exe', '/c', 'mkdir', 'C:\\zzkeys')  # the last folder of C:\ in the list
        s.keys('alt+r')
        repair = s.wait_window(REPAIR)
        self.wait_active(repair)

        def browse():
            s.keys('alt+b')
            browser = s.wait_window(BROWSER)
            self.wait_active(browser, 'the folder browser')
            self.wait_focus(browser, 'FolderList')
            s.keys('End', 'Return')  # opens the highlighted folder; the dialog stays
            return browser

        browser = browse()
        self.assertTrue(s.exists(browser))
        s.keys('Escape')
        s.wait_gone(browser)
        self.assertEqual(s.text(repair, 'PathBox'), 'C:\\Program Files')

        browser = browse()
        self.tab_to(browser, 'BrowserCancel')
        s.keys('Return')
        s.wait_gone(browser)
        self.assertEqual(s.text(repair, 'PathBox'), 'C:\\Program Files')

        browser = browse()
        self.tab_to(browser, 'BrowserOk')
        s.keys('Return')
        s.wait_gone(browser)
        self.assertEqual(s.text(repair, 'PathBox').lower(), 'c:\\zzkeys')
        s.keys('Escape')
        s.wait_gone(repair)

    def test_quit_question_answered_with_n_then_y(self):
        s = self.session
        s.keys('alt+q')
        box = s.wait_message(pid=self.pid)
        self.assertEqual(box.text, 'Do you want to exit Zedozivu Anti-Malware Setup?')
        self.wait_active(box, 'the Quit question')
        s.keys('n')
        s.wait_gone(box)
        self.assertTrue(s.running(self.pid))
        self.wait_active(self.welcome, 'the welcome dialog')
        s.keys('alt+q')
        box = s.wait_message(pid=self.pid)
        self.wait_active(box, 'the Quit question')
        s.keys('y')
        s.wait_exit(self.pid, 15)


REPAIR_PROMPT = 'Please ensure Zedozivu Suite is closed before clicking OK.'
NOT_FOUND = 'Zedozivu was not found in the specified install path!'

# The repair and the uninstall window: the welcome dialog's button and access
# key that open it, its action button, and the first thing its job shows
# (with nothing installed: the repair's prompt after its kill commands, the
# uninstall's warning about the path).
JOB_WINDOWS = {
    'repair': (REPAIR, 'Repair', 'alt+r', 'Repair', REPAIR_PROMPT),
    'uninstall': (UNINSTALL, 'Uninstall', 'alt+u', 'Uninstall', NOT_FOUND),
}


class JobWindowEnterTest(KeyboardCase):
    """Only a deliberate press on Repair or Uninstall starts the job: Enter in
    the path box does nothing, an Enter held down from the welcome dialog
    neither runs the job nor answers its prompt, Space and Enter on the
    focused Close close the window, Space or Enter on the focused action
    button runs the job. Kill commands and service commands are recorded by
    stand-ins, so that a job that starts unseen is seen."""

    def setUp(self):
        super().setUp()
        s = self.session
        for tool in ('taskkill', 'sc'):
            s.put_standin(tool)
            s.remove('C:\\zd-trace\\%s.txt' % tool)
        # A repair takes (and makes) its product folder before its prompt: a
        # repair case leaves one under the default root, where the uninstall
        # cases expect none.
        s.remove('C:\\Program Files\\Zedozivu')
        self.pid, self.welcome = self.start_welcome()

    def assert_idle(self, window, what):
        """The job window is open, with the focus in the path box, and its job has not started."""
        s = self.session
        time.sleep(1.5)  # time for a job to begin, had one been started
        self.assertTrue(s.exists(window), what + ': the window is gone')
        self.assertEqual(s.focused(window), s.control(window, 'PathBox'), what + ': the focus left the path box')
        self.assertEqual(s.text(window, 'PathBox'), 'C:\\Program Files', what)
        others = [w.caption for w in s.windows(pid=self.pid) if w.hwnd not in (window.hwnd, self.welcome.hwnd)]
        self.assertEqual(others, [], what + ': a message is shown')
        self.assertEqual((s.trace('taskkill'), s.trace('sc')), ([], []), what + ': a command was started')

    def open_with(self, key, caption):
        s = self.session
        s.keys(key)
        window = s.wait_window(caption)
        self.wait_active(window)
        self.wait_focus(window, 'PathBox')
        return window

    def run_case(self, name, press):
        s = self.session
        caption, welcome_button, access_key, action, first_message = JOB_WINDOWS[name]

        # Enter in the path box.
        window = self.open_with(access_key, caption)
        s.keys('Return')
        self.assert_idle(window, 'Enter in the path box')

        # Space, then Enter, on the focused Close.
        for key in ('space', 'Return'):
            self.tab_to(window, 'Close')
            s.keys(key)
            s.wait_gone(window)
            self.wait_active(self.welcome, 'the welcome dialog')
            self.assertEqual((s.trace('taskkill'), s.trace('sc')), ([], []), key + ' on Close')
            if key == 'space':
                window = self.open_with(access_key, caption)

        # Enter held down on the welcome dialog's button: the key repeats
        # into the window that it opened.
        self.tab_to(self.welcome, welcome_button)
        s.keys(*['Return'] * 8, delay=0.05)
        window = s.wait_window(caption)
        self.assert_idle(window, 'Enter held from the welcome dialog')

        # A deliberate press on the focused action button runs the job.
        self.tab_to(window, action)
        s.keys(press)
        box = s.wait_message(30, pid=self.pid)
        self.assertEqual(box.text, first_message)
        self.wait_active(box, 'the job\'s first message')

    def test_repair_enter_on_the_button(self):
        self.run_case('repair', 'Return')
        # The kill commands were started before the prompt, as the repair
        # has them (they end on their own time).
        s = self.session
        s.wait_until(lambda: len(s.trace('taskkill')) == 10, 30, 'the ten kill commands',
                     seen=lambda: s.trace('taskkill'))

    def test_repair_space_on_the_button(self):
        self.run_case('repair', 'space')

    def test_uninstall_enter_on_the_button(self):
        self.run_case('uninstall', 'Return')
        # The path is wrong: nothing was started.
        self.assertEqual((self.session.trace('taskkill'), self.session.trace('sc')), ([], []))

    def test_uninstall_space_on_the_button(self):
        self.run_case('uninstall', 'space')


class LookTest(KeyboardCase):
    """The look's colours, sampled inside the rectangles of the controls."""

    def setUp(self):
        super().setUp()
        self.pid, self.welcome = self.start_welcome()

    def inside(self, window, name, dx=6, dy=6):
        left, top, _, _ = self.session.rect(window, name)
        return left + dx, top + dy

    def test_background_and_button_faces(self):
        s = self.session
        # The dialog's background between two labels, the face of a button
        # that is neither focused nor the default one.
        _, _, _, tagline_bottom = s.rect(self.welcome, 'Tagline')
        left, notice_top, right, _ = s.rect(self.welcome, 'UpperNotice')
        between = ((left + right) // 2, (tagline_bottom + notice_top) // 2)
        button = self.inside(self.welcome, 'Repair')
        notice = self.inside(self.welcome, 'UpperNotice')
        shot = s.screenshot_showing('welcome', {between: BACKGROUND, button: BUTTON_FACE, notice: BLACK})
        self.assertEqual(s.pixel(shot, *between), BACKGROUND)
        self.assertEqual(s.pixel(shot, *button), BUTTON_FACE)
        self.assertEqual(s.pixel(shot, *notice), BLACK)

        s.keys('alt+r')
        repair = s.wait_window(REPAIR)
        self.wait_active(repair)
        button = self.inside(repair, 'Close')
        notice = self.inside(repair, 'RepairNotice')
        _, frame_top, _, _ = s.rect(repair, 'PathFrame')
        left, top, _, _ = s.rect(repair, 'Close')
        inside_frame = (left + 2, (frame_top + top) // 2 + 20)
        shot = s.screenshot_showing('repair', {button: BUTTON_FACE, notice: BLACK, inside_frame: BACKGROUND})
        self.assertEqual(s.pixel(shot, *button), BUTTON_FACE)
        self.assertEqual(s.pixel(shot, *notice), BLACK)
        self.assertEqual(s.pixel(shot, *inside_frame), BACKGROUND)
        s.keys('Escape')
        s.wait_gone(repair)

    def test_default_button_is_outlined_while_the_focus_is_on_no_button(self):
        s = self.session
        wizard = self.open_wizard()
        self.tab_to(wizard, 'PathBox')

        def outlined(shot, name):
            left, top, _, bottom = s.rect(wizard, name)
            return s.pixel(shot, left, (top + bottom) // 2) == BLACK

        shot = s.screenshot('focus-in-path')
        self.assertEqual([outlined(shot, n) for n in ('BackToWelcome', 'Next', 'Close')], [False, True, False])
        self.tab_to(wizard, 'Close')
        shot = s.screenshot('focus-on-close')
        self.assertEqual([outlined(shot, n) for n in ('BackToWelcome', 'Next', 'Close')], [False, False, True])
        s.keys('Escape')
        s.wait_gone(wizard)

    def test_path_display_is_plain_white(self):
        s = self.session
        wizard = self.open_wizard()
        s.keys('alt+n')
        s.wait_until(lambda: s.visible(wizard, 'PathDisplay'), 15, 'the options page')
        left, top, right, bottom = s.rect(wizard, 'PathDisplay')
        shot = s.screenshot_showing('options-page', {(left, top): (255, 255, 255),
                                                     self.inside(wizard, 'BackToAgreement'): BUTTON_FACE})
        # White to its very edge: no sunken border.
        for x, y in ((left, top), (right - 1, bottom - 1), (left, bottom - 1), (right - 1, top)):
            self.assertEqual(s.pixel(shot, x, y), (255, 255, 255), 'at %d,%d' % (x, y))
        self.assertEqual(s.pixel(shot, *self.inside(wizard, 'BackToAgreement')), BUTTON_FACE)
        s.keys('Escape')
        s.wait_gone(wizard)


if __name__ == '__main__':
    unittest.main()
