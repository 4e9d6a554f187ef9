"""The uninstall under Wine on the demo distribution: a wrong path, a full
removal of an installation, a read-only file in the virtual-store folder and
a product file that a running process keeps."""

import os
import shutil
import unittest

import flows
from flows import PRODUCT_FILES, SERVICE_KEY, Installation, install, start_quiet, virtual_store_folder
from harness import IDOK, UNINSTALL, WELCOME, E2ETestCase

NOT_FOUND = 'Zedozivu was not found in the specified install path!'
SERVICE_GONE = 'Zedozivu Anti-Malware Service successfully uninstalled.'
PROMPT = "Please ensure Zedozivu's Icon is no longer in the System Tray before clicking OK."
SUCCESS = 'Zedozivu Suite was successfully uninstalled. Thanks for using this software.'
WITH_FAILURES = ('Zedozivu Suite uninstall has finished, but some items could not be removed. '
                 'Thanks for using this software.')
ERROR_TITLE = 'Zedozivu Suite Uninstall'
NO_ICON = ('none', 'unknown')  # Wine leaves the empty icon control visible: 'unknown'
MAIN_IMAGE = 'Zedozivu +.exe'


def error_text(stage):
    return 'Error encountered during Zedozivu uninstall at: ' + stage + '\r\n\r\n'


class UninstallCase(E2ETestCase):
    """A class installs once (install_args) and makes a virtual-store folder."""

    install_args = {}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.before_install()
            cls.inst = install(cls.session, **cls.install_args)
            cls.virtual_store = virtual_store_folder(cls.session)
        except BaseException:
            cls.session.close()
            raise

    @classmethod
    def before_install(cls):
        pass

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        flows.reap()

    def open_uninstall(self, root=None):
        s = self.session
        pid = start_quiet(s)
        welcome = s.wait_window(WELCOME, timeout=30)
        s.click(welcome, 'Uninstall')
        w = s.wait_window(UNINSTALL, timeout=20)
        self.assertEqual('C:\\Program Files', s.text(w, 'PathBox'))
        if root is not None:
            s.set_text(w, 'PathBox', root)
        return pid, welcome, w

    def make_virtual_store(self, read_only_in_subfolder=False):
        """The virtual-store folder with a file, and a subfolder with a file
        (read-only when asked, through Wine's own attrib)."""
        s = self.session
        vs = self.virtual_store
        s.write_file(vs + '\\settings.ini', '[demo]\r\n')
        s.write_file(vs + '\\Logs\\old.log', 'log\r\n')
        if read_only_in_subfolder:
            r = s.wine('cmd.exe', '/c', 'attrib', '+r', vs + '\\Logs\\old.log')
            self.assertEqual(0, r.returncode, r.stdout + r.stderr)
            self.assertIn('R', s.wine('cmd.exe', '/c', 'attrib', vs + '\\Logs\\old.log').stdout.split(vs)[0])
        self.assertTrue(s.file_exists(vs + '\\Logs\\old.log'))

    def uninstall(self, root=None, shots=None):
        """Runs the uninstall; answers every message with OK up to the closing
        one; waits for the program to end. Returns the messages in order."""
        s = self.session
        pid, welcome, w = self.open_uninstall(root)
        s.click(w, 'Uninstall')

        def shoot(box, n):
            if shots and shots(box):
                s.screenshot('%02d-%s' % (n, shots(box)))

        boxes = flows.messages_until(s, pid, 'Setup', timeout=90, screenshot=shoot)
        self.assertIsNotNone(s.exit_code(pid, 30), 'the program ends after the uninstall')
        self.assertEqual([], s.windows(pid=pid, all=True))
        self.assertIsNone(s.find_window(WELCOME), 'the welcome dialog does not come back')
        return boxes

    def assert_service_box_and_prompt(self, boxes):
        self.assertEqual(('Zedozivu Uninstall', SERVICE_GONE, 'information', [IDOK]),
                         (boxes[0].title, boxes[0].text, boxes[0].icon, boxes[0].buttons))
        self.assertEqual(('Uninstall', PROMPT, [IDOK]), (boxes[1].title, boxes[1].text, boxes[1].buttons))
        self.assertIn(boxes[1].icon, NO_ICON)

    def assert_failed_with(self, boxes, stage, count):
        """The uninstall's boxes: the service box and the prompt, then `count`
        error boxes of `stage` ('STAGE 2.' ...), then the closing message
        with failures. Returns the error boxes."""
        self.assert_service_box_and_prompt(boxes)
        errors = boxes[2:-1]
        self.assertEqual(count, len(errors), [b.text for b in errors])
        for box in errors:
            self.assertEqual((ERROR_TITLE, 'error', [IDOK]), (box.title, box.icon, box.buttons))
            self.assertTrue(box.text.startswith(error_text(stage)), box.text)
        self.assertEqual(('Setup', WITH_FAILURES, 'warning'), (boxes[-1].title, boxes[-1].text, boxes[-1].icon))
        return errors

    def assert_removed_but_product_folder(self, x86_left=None):
        """x86_left: what stays of the x86 folder (None: it is gone)."""
        s = self.session
        self.assertEqual({}, s.reg_query(SERVICE_KEY), 'the service entry is gone')
        if x86_left is None:
            self.assertFalse(s.file_exists(self.inst.x86_folder), 'the x86 folder is gone')
        else:
            self.assertEqual(sorted(x86_left, key=str.lower), sorted(s.listdir(self.inst.x86_folder), key=str.lower),
                             'the x86 folder keeps what is not the product\'s')
        self.assertEqual([False] * 5, [s.file_exists(l) for l in Installation.links()], 'every shortcut is gone')
        self.assertFalse(s.file_exists(Installation.start_menu_folder()))
        self.assertEqual([], s.processes(MAIN_IMAGE))


class UninstallTest(UninstallCase):
    """An installation with every shortcut, the x86 folder, a virtual-store
    folder, and the main program running."""

    def test_1_wrong_path_warns_and_changes_nothing(self):
        s = self.session
        inst = self.inst
        self.make_virtual_store()
        wrong = 'C:\\Program Files\\Elsewhere'
        pid, welcome, w = self.open_uninstall(wrong)
        text, highlight = flows.text_box_columns(s, w, 'PathBox', 'path-before')
        self.assertTrue(text)
        self.assertFalse(highlight, 'nothing is selected before')
        s.click(w, 'Uninstall')
        box = s.wait_message(pid=pid)
        s.screenshot('wrong-path')
        self.assertEqual(('Uninstall', NOT_FOUND, 'warning', [IDOK]), (box.title, box.text, box.icon, box.buttons))
        s.answer(box, 'ok')
        s.wait_gone(box)
        s.wait_until(lambda: s.enabled(w), 10, 'the uninstall window to take input again')
        self.assertEqual((True, True, True), s.state(w))
        self.assertEqual(wrong, s.text(w, 'PathBox'))
        # The path is selected, all of it (its highlight spans the text).
        _, highlight = flows.text_box_columns(s, w, 'PathBox', 'path-selected')
        self.assertTrue(highlight, 'the path is selected')
        self.assertLessEqual(min(highlight), min(text))
        self.assertGreaterEqual(max(highlight) + 2, max(text))
        self.assertTrue(s.running(pid))
        # Nothing was touched.
        self.assertNotEqual({}, s.reg_query(SERVICE_KEY))
        self.assertEqual(sorted(PRODUCT_FILES, key=str.lower), sorted(s.listdir(inst.product_folder), key=str.lower))
        self.assertEqual(7, len(s.listdir(inst.x86_folder)))
        self.assertEqual([True] * 5, [s.file_exists(l) for l in Installation.links()])
        self.assertTrue(s.file_exists(self.virtual_store + '\\settings.ini'))
        # Close goes back to the welcome dialog.
        s.click(w, 'Close')
        s.wait_gone(w)
        s.wait_until(lambda: s.enabled(welcome), 10, 'the welcome dialog to take input again')
        s.close_window(welcome)
        self.assertIsNotNone(s.exit_code(pid, 20))

    def test_2_uninstall_removes_the_installation(self):
        s = self.session
        inst = self.inst
        self.make_virtual_store()
        self.assertNotEqual({}, s.reg_query(SERVICE_KEY))
        self.assertEqual([True] * 5, [s.file_exists(l) for l in Installation.links()])
        # Content that the install did not put into the product folder goes as
        # well, read-only files in subfolders included (it goes forced). The
        # x86 folder keeps what is not the product's, and so stays.
        for extra in (inst.x86_folder + '\\extra\\note.txt', inst.product_folder + '\\Logs\\scan.log'):
            s.write_file(extra, 'kept?\r\n')
            self.assertEqual(0, s.wine('cmd.exe', '/c', 'attrib', '+r', extra).returncode)
        s.write_file(inst.x86_folder + '\\mine.txt', 'mine\r\n')
        main = s.start(inst.main_program)
        s.wait_until(lambda: s.windows(pid=main), 20, 'the main program to show its window')

        pid, welcome, w = self.open_uninstall()
        s.click(w, 'Uninstall')
        box = s.wait_message(60, pid=pid)
        self.assertEqual((SERVICE_GONE, 'information'), (box.text, box.icon))
        self.assertEqual({}, s.reg_query(SERVICE_KEY), 'the service entry is gone when the message shows')
        s.answer(box, 'ok')
        s.wait_gone(box)
        box = s.wait_message(60, pid=pid)
        self.assertEqual(PROMPT, box.text)
        s.screenshot('prompt')
        self.assertIsNotNone(s.exit_code(main, 30), 'the uninstall ends the running main program')
        self.assertTrue(s.file_exists(inst.product_folder), 'nothing is deleted before the prompt is answered')
        s.answer(box, 'ok')
        s.wait_gone(box)
        box = s.wait_message(90, pid=pid)
        s.screenshot('closing-message')
        self.assertEqual(('Setup', SUCCESS, 'information', [IDOK]), (box.title, box.text, box.icon, box.buttons))
        s.answer(box, 'ok')
        self.assertIsNotNone(s.exit_code(pid, 30), 'the program ends after the uninstall')
        self.assertIsNone(s.find_window(WELCOME), 'the welcome dialog does not come back')

        self.assert_removed_but_product_folder(x86_left=['extra', 'mine.txt'])
        self.assertEqual('kept?\r\n', s.read_file(inst.x86_folder + '\\extra\\note.txt'))
        self.assertFalse(s.file_exists(inst.product_folder), 'the product folder is gone')
        self.assertTrue(s.file_exists(inst.root), 'the install root stays')
        self.assertFalse(s.file_exists(self.virtual_store), 'the virtual-store folder is gone')


class UninstallX86LinkTest(UninstallCase):
    """A user made C:\\x86 a link (here a Unix symbolic link in the prefix,
    which Wine shows as a reparse point) to a folder of his own: the
    uninstall runs elevated, so it must not empty or delete the link's
    target. The link stays, is reported under stage 2, and the rest of the
    removal goes on."""

    def test_x86_link_is_left_and_reported_and_the_canary_survives(self):
        s = self.session
        inst = self.inst
        x86 = s.host_path(inst.x86_folder)
        target = s.host_path('C:\\users\\Public\\mine')
        shutil.rmtree(x86)
        os.makedirs(target, exist_ok=True)
        with open(os.path.join(target, 'canary.txt'), 'w') as f:
            f.write('alive')
        # A product name behind the link must survive too.
        with open(os.path.join(target, '00B.qvm'), 'w') as f:
            f.write('not the product\'s')
        os.symlink(target, x86)
        self.assertEqual(['00B.qvm', 'canary.txt'], sorted(s.listdir(inst.x86_folder)))

        boxes = self.uninstall(shots=lambda b: 'stage-2-link' if b.title == ERROR_TITLE else None)
        errors = self.assert_failed_with(boxes, 'STAGE 2.', 1)
        self.assertIn(inst.x86_folder.lower(), errors[0].text.lower())
        self.assertIn('link', errors[0].text)
        # The link and everything behind it stay.
        self.assertTrue(os.path.islink(x86))
        with open(os.path.join(target, 'canary.txt')) as f:
            self.assertEqual('alive', f.read())
        self.assertEqual(['00B.qvm', 'canary.txt'], sorted(os.listdir(target)))
        # The other stages ran.
        self.assertFalse(s.file_exists(inst.product_folder), 'the product folder is gone')
        self.assertEqual({}, s.reg_query(SERVICE_KEY), 'the service entry is gone')
        self.assertEqual([False] * 5, [s.file_exists(l) for l in Installation.links()], 'every shortcut is gone')


class UninstallReadOnlyVirtualStoreTest(UninstallCase):
    """A read-only file in a subfolder of the virtual-store folder."""

    def test_read_only_file_in_the_virtual_store_gives_one_stage_4_message(self):
        s = self.session
        inst = self.inst
        self.make_virtual_store(read_only_in_subfolder=True)
        boxes = self.uninstall(shots=lambda b: 'stage-4-error' if b.title == ERROR_TITLE else None)
        errors = self.assert_failed_with(boxes, 'STAGE 4.', 1)
        self.assertIn(self.virtual_store.lower(), errors[0].text.lower())
        # Stage 4 deleted the file directly in the folder; the subfolder with
        # the read-only file stays, and stage 5 still ran.
        self.assertEqual(['Logs'], s.listdir(self.virtual_store))
        self.assertEqual(['old.log'], s.listdir(self.virtual_store + '\\Logs'))
        self.assert_removed_but_product_folder()
        self.assertFalse(s.file_exists(inst.product_folder))


class UninstallLockedProductFileTest(UninstallCase):
    """A product program that the uninstall does not end keeps running from
    the product folder: Wine, like Windows, refuses to delete a running
    program's file. The updater stands for it here: the demo main program
    (which keeps running) is copied over ZedozivuUpdater.exe. The install
    root is not the default one."""

    install_args = {'root': 'C:\\Zd Apps'}
    LOCKED = 'ZedozivuUpdater.exe'

    @classmethod
    def before_install(cls):
        cls.session.wine('cmd.exe', '/c', 'mkdir', cls.install_args['root'])

    def test_locked_product_file_gives_stage_3_messages_and_the_rest_still_runs(self):
        s = self.session
        inst = self.inst
        locked = inst.product_file(self.LOCKED)
        shutil.copy(s.host_path(inst.main_program), s.host_path(locked))
        holder = s.start(locked)
        s.wait_until(lambda: s.windows(pid=holder), 20, 'the program that keeps its file to show its window')
        # Deleting it fails under Wine, as on Windows.
        r = s.wine('cmd.exe', '/c', 'del', locked)
        if not s.file_exists(locked):
            self.skipTest('Wine deleted the file of a running program (%s): no way to make a deletion fail'
                          % r.stdout.strip())

        boxes = self.uninstall(root=inst.root, shots=lambda b: 'stage-3-error' if b.title == ERROR_TITLE
                               else 'closing' if b.title == 'Setup' else None)
        # The file's deletion and then the forced deletion of its folder fail.
        errors = self.assert_failed_with(boxes, 'STAGE 3.', 2)
        self.assertIn(self.LOCKED.lower(), errors[0].text.lower())
        self.assertTrue(s.running(holder))
        # Every other product file went; the rest of the removal ran.
        self.assertEqual([self.LOCKED], s.listdir(inst.product_folder))
        self.assert_removed_but_product_folder()


if __name__ == '__main__':
    unittest.main()
