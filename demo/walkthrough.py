"""A scripted walk through the setup program on a virtual display.

Run by scripts/demo.sh when there is no display. It starts the program from
the demo distribution in a fresh Wine prefix, goes through its windows the
way a user would, saves a screenshot of every window it sees and prints
where they are. Steps that the program cannot do yet are reported and
skipped. Outside tools that would change the machine (shutdown.exe, sc.exe)
are recording stand-ins in the demo's prefix.
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'e2e'))

import harness  # noqa: E402
from flows import start_quiet  # noqa: E402
from harness import (BROWSER, DIST_WIN, REPAIR, UNINSTALL, WELCOME, WIZARD,  # noqa: E402
                     HarnessError, Session)

shots = []


class Walk:
    def __init__(self, session):
        self.s = session
        self.n = 0

    def shot(self, what, window=None):
        self.n += 1
        name = '%02d-%s' % (self.n, what.lower().replace(' ', '-'))
        if window is not None:
            # A window that has just come up: its activation and painting
            # finish first.
            try:
                self.s.wait_until(lambda: self.s.gui(window)[0] == window.hwnd, 3, 'activation')
            except HarnessError:
                pass
            time.sleep(0.5)
        try:
            path = self.s.screenshot(name, window)
        except HarnessError as e:
            print('  (no screenshot of %s: %s)' % (what, e))
            return
        shots.append(path)
        print('  %-44s %s' % (what, os.path.relpath(path)))

    def message(self, what, answer, timeout=5.0):
        """Screenshots the next message box, if one comes, and answers it."""
        try:
            box = self.s.wait_message(timeout)
        except HarnessError:
            return None
        buttons = box.buttons
        if not buttons:
            return None  # a box that is going away after its answer
        self.shot(what, box)
        print('      "%s" / "%s" (%s)' % (box.title, box.text.replace('\n', ' '), box.icon))
        pick = answer if harness.BUTTONS.get(answer) in buttons else ('ok' if harness.IDOK in buttons else buttons[0])
        try:
            self.s.answer(box, pick)
        except HarnessError:
            return None
        return box

    def step(self, title, fn):
        print(title)
        try:
            fn()
            return True
        except HarnessError as e:
            print('  not possible yet: %s' % e)
            try:
                self.shot(title + ' (stopped here)')
            except HarnessError:
                pass
            return False

    # The steps.

    def welcome(self):
        # Started as from a desktop (not by the driver), so that it comes up
        # as the active program.
        self.pid = start_quiet(self.s)
        self.w = self.s.wait_window(WELCOME, 20)
        self.shot('welcome dialog', self.w)

    def setup_wizard(self):
        s = self.s
        s.click(self.w, 'Setup')
        self.wiz = s.wait_window(WIZARD, 20)
        print('  prerequisite installer runs so far: %d' % len(s.trace('prereq')))
        self.shot('wizard agreement page', self.wiz)

    def browser(self):
        s = self.s
        s.click(self.wiz, 'Browse')
        b = s.wait_window(BROWSER, 10)
        self.shot('folder browser', b)
        s.click(b, 'BrowserCancel')
        s.wait_gone(b, 10)

    def options_page(self):
        s = self.s
        s.click(self.wiz, 'Next')
        if self.message('message after Next', 'ok', 2.0):
            return
        s.wait_until(lambda: s.visible(self.wiz, 'OptionsFrame'), 10, 'the options page')
        self.shot('wizard options page', self.wiz)
        s.click(self.wiz, 'AgreementAccepted')
        s.wait_until(lambda: s.enabled(self.wiz, 'Finish'), 5, 'Finish to be enabled')
        self.shot('wizard agreement accepted', self.wiz)

    def back_to_welcome(self):
        s = self.s
        s.click(self.wiz, 'BackToAgreement')
        s.wait_until(lambda: s.visible(self.wiz, 'AgreementFrame'), 10, 'the agreement page')
        s.click(self.wiz, 'BackToWelcome')
        s.wait_gone(self.wiz, 10)
        self.w = s.wait_window(WELCOME, 10)
        self.shot('welcome dialog again', self.w)

    def job_window(self, button, caption, what):
        s = self.s
        s.click(self.w, button)
        j = s.wait_window(caption, 10)
        self.shot(what, j)
        s.click(j, 'Close')
        s.wait_gone(j, 10)

    def quit(self):
        s = self.s
        s.click(self.w, 'Close')
        if not self.message('quit question', 'yes'):
            raise HarnessError('no quit question came')
        print('  program ended with code %d' % s.wait_exit(self.pid, 15))

    def install(self):
        s = self.s
        if getattr(self, 'pid', None) and s.running(self.pid):
            s.terminate(self.pid)
        for tool in ('shutdown', 'sc'):
            s.put_standin(tool)
        self.welcome()
        self.setup_wizard()
        s.click(self.wiz, 'Next')
        s.wait_until(lambda: s.visible(self.wiz, 'OptionsFrame'), 10, 'the options page')
        s.click(self.wiz, 'AgreementAccepted')
        s.wait_until(lambda: s.enabled(self.wiz, 'Finish'), 5, 'Finish to be enabled')
        s.click(self.wiz, 'Finish')
        # The install runs for a while; answer its messages until the program ends.
        count = 0
        deadline = time.time() + 180
        while count < 8 and time.time() < deadline and s.exit_code(self.pid, 0) is None:
            if self.message('install message %d' % (count + 1), 'yes', 2.0):
                count += 1
        code = s.exit_code(self.pid, 30)
        print('  program ended' if code is not None else '  program still runs')
        folder = 'C:\\Program Files\\Zedozivu'
        if s.file_exists(folder):
            print('  %s holds: %s' % (folder, ', '.join(s.listdir(folder))))
        for tool in ('sc', 'shutdown'):
            for line in s.trace(tool):
                print('  %s %s' % (tool, line))


def main():
    dist = harness.DIST
    if not os.path.isfile(os.path.join(dist, harness.PROGRAM)):
        print('walkthrough: no %s in %s' % (harness.PROGRAM, dist))
        return 1
    print('walkthrough: the setup program from %s runs as %s\\%s' % (dist, DIST_WIN, harness.PROGRAM))
    with Session(dist, 'demo') as s:
        walk = Walk(s)
        if walk.step('1. start-up: the welcome dialog', walk.welcome):
            if walk.step('2. Setup: the prerequisite installer, then the wizard', walk.setup_wizard):
                walk.step('3. Browse: the folder browser', walk.browser)
                walk.step('4. Next: the options page', walk.options_page)
                walk.step('5. Back, Back: the welcome dialog again', walk.back_to_welcome)
            walk.step('6. Repair window', lambda: walk.job_window('Repair', REPAIR, 'repair window'))
            walk.step('7. Uninstall window', lambda: walk.job_window('Uninstall', UNINSTALL, 'uninstall window'))
            walk.step('8. Quit', walk.quit)
        if os.path.isfile(os.path.join(dist, 'files', 'diDA.GZ')):
            walk.step('9. A scripted install into C:\\Program Files\\Zedozivu', walk.install)
        else:
            print('9. install: skipped, the distribution has no files\\diDA.GZ yet')
    print('walkthrough: %d screenshots in %s' % (len(shots), os.path.relpath(harness.ARTIFACTS)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
