"""What differs for the shipped i686 program on 64-bit Windows (WoW64), seen
from outside while it installs: run by the vm32 layer of scripts/test.sh in
its emulated machine, whose Wine runs 32-bit programs under WoW64 as
64-bit Windows does. (Named so that the e2e layer's discovery leaves it
out: there the x86-64 build runs, and these checks skip.)

One install into the root the user chose (C:\\Program Files, as typed: the
32-bit program's own %ProgramFiles% would be C:\\Program Files (x86)), with
the restart tool's recording stand-in only in syswow64, where the 32-bit
program's C:\\windows\\system32\\shutdown.exe leads. Then:
  - the program ran as a 32-bit process (a 32-bit Unix process under Wine);
  - the restart tool that ran was the 32-bit one from syswow64;
  - the service entry is where the 64-bit service manager reads it (the
    64-bit registry view, read by the 64-bit reg.exe);
  - the links are in the all-users folders, none in the user's own;
  - the product folder is under the chosen root, nothing under
    C:\\Program Files (x86);
  - the messages are painted (screenshots of each, kept as artefacts).
"""

import os
import shutil
import struct
import subprocess
import time
import unittest

from flows import (INSTALLED, INSTALLED_TITLE, PRODUCT_FILES, RESTART, RESTART_TITLE, SERVICE_KEY, X86_FILES,
                   X86_FOLDER, Installation, _pixels, start_quiet)
from harness import DIST, DIST_WIN, PROGRAM, WELCOME, WIN64_BUILD, WIZARD, E2ETestCase, HarnessError

IMAGE_FILE_MACHINE_I386 = 0x14C
CHOSEN_ROOT = 'C:\\Program Files'
X86_PROGRAM_FILES = 'C:\\Program Files (x86)'


def pe_machine(path):
    with open(path, 'rb') as f:
        data = f.read(4096)
    offset, = struct.unpack_from('<I', data, 0x3C)
    if data[offset:offset + 4] != b'PE\0\0':
        return None
    return struct.unpack_from('<H', data, offset + 4)[0]


def unix_processes(image):
    """{pid: ELF class (1: 32-bit, 2: 64-bit)} of the Unix processes that
    Wine runs the Windows program `image` in (found by their command line)."""
    found = {}
    for pid in os.listdir('/proc'):
        if not pid.isdigit():
            continue
        try:
            with open('/proc/%s/cmdline' % pid, 'rb') as f:
                cmdline = f.read().replace(b'\0', b' ').decode('utf-8', 'replace')
            if image.lower() not in cmdline.lower():
                continue
            with open('/proc/%s/exe' % pid, 'rb') as f:
                header = f.read(5)
        except OSError:
            continue
        if header[:4] == b'\x7fELF':
            found[int(pid)] = header[4]
    return found


def wine64(s, *args, timeout=120):
    """Runs a program as a 64-bit process in the session's prefix (the guest's
    `wine` runs Wine's own tools as 32-bit ones there); returns (exit code, output)."""
    loader = '/usr/lib/wine/wine64'
    if not os.path.exists(loader):
        raise unittest.SkipTest('no ' + loader)
    r = subprocess.run([loader] + list(args), env=s.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=timeout)
    return r.returncode, r.stdout.decode('cp1252', errors='replace')


def dark_share(png):
    """The share of near-black pixels of a screenshot (a window that was never
    painted shows as a black rectangle)."""
    pixels = [rgb for _, _, rgb in _pixels(png)]
    if not pixels:
        return 1.0
    return sum(1 for r, g, b in pixels if max(r, g, b) < 40) / len(pixels)


class Wow64InstallTest(E2ETestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = os.path.join(DIST, PROGRAM)
        if pe_machine(program) != IMAGE_FILE_MACHINE_I386:
            cls.session.close()
            raise unittest.SkipTest('%s is not the i686 program: these checks are for the vm32 layer' % program)
        cls.seen = {}
        cls.broken = None
        try:
            cls.run_install()
        except Exception as e:  # noqa: BLE001 - the tests report where the flow stopped
            cls.broken = '%s: %s' % (type(e).__name__, e)
            try:
                cls.session.screenshot('install-stopped')
            except (HarnessError, OSError, subprocess.SubprocessError):
                pass

    @classmethod
    def put_32_bit_standin(cls, tool):
        """The recording stand-in as C:\\windows\\syswow64\\<tool>.exe only;
        system32 keeps Wine's own 64-bit tool."""
        s = cls.session
        src = os.path.join(WIN64_BUILD, 'tests', 'standins', 'zd_trace_standin.exe')
        dest = s.host_path('C:\\windows\\syswow64\\%s.exe' % tool)
        if os.path.exists(dest):
            os.unlink(dest)  # a hard link to the template: never write through it
        shutil.copy(src, dest)
        # Wine prefers its own tool to a file of that name unless told.
        s.wine('reg', 'add', 'HKCU\\Software\\Wine\\DllOverrides', '/v', tool + '.exe', '/d', 'native', '/f')

    @classmethod
    def run_install(cls):
        s = cls.session
        seen = cls.seen
        cls.put_32_bit_standin('shutdown')
        os.makedirs(s.host_path(X86_FOLDER), exist_ok=True)
        pid = start_quiet(s)
        seen['pid'] = pid
        welcome = s.wait_window(WELCOME, timeout=60)
        seen['unix processes'] = s.wait_until(lambda: unix_processes(PROGRAM), 30, 'the Unix process of ' + PROGRAM)
        s.screenshot('welcome', welcome)
        s.click(welcome, 'Setup')
        wizard = s.wait_window(WIZARD, timeout=60)
        s.wait_until(lambda: s.visible(wizard, 'Next'), 30, 'the agreement page')
        s.set_text(wizard, 'PathBox', CHOSEN_ROOT)
        s.screenshot('agreement-page', wizard)
        s.click(wizard, 'Next')
        s.wait_until(lambda: s.visible(wizard, 'AgreementAccepted'), 30, 'the options page')
        s.click(wizard, 'AgreementAccepted')
        s.wait_until(lambda: s.enabled(wizard, 'Finish'), 10, 'Finish to be enabled')
        s.screenshot('options-page', wizard)
        s.click(wizard, 'Finish')
        for key, title, text in (('success', INSTALLED_TITLE, INSTALLED), ('restart', RESTART_TITLE, RESTART)):
            box = s.wait_message(600, pid=pid)
            seen[key + ' box'] = box
            # Give the box the time to paint on the slow machine, then look.
            time.sleep(3)
            seen[key + ' shot'] = s.screenshot(key + '-message', box)
            if (box.title, box.text) != (title, text):
                raise HarnessError('unexpected message: %r %r' % (box.title, box.text))
            s.answer(box, 'ok')
            s.wait_gone(box)
        seen['exit code'] = s.exit_code(pid, 120)
        seen['user'] = s.wine('cmd.exe', '/c', 'echo %USERNAME%').stdout.strip()
        s.wait_until(lambda: s.trace('shutdown'), 60, 'the restart tool to run')
        seen['restarts'] = s.trace('shutdown')

    def need(self, *keys):
        missing = [k for k in keys if k not in self.seen]
        if missing:
            self.fail('the install did not get to %s; it stopped with %s' % (', '.join(missing), self.broken))
        return [self.seen[k] for k in keys] if len(keys) > 1 else self.seen[keys[0]]

    def test_the_program_runs_as_a_32_bit_process(self):
        processes = self.need('unix processes')
        self.assertEqual([1], sorted(set(processes.values())), 'ELF class of %r (1: 32-bit)' % processes)

    def test_the_restart_tool_is_the_32_bit_one_from_syswow64(self):
        self.assertEqual(['-r -t 0'], self.need('restarts'))
        self.assertIsNotNone(self.need('exit code'))

    def test_the_service_entry_is_in_the_64_bit_view(self):
        self.need('exit code')
        s = self.session
        code, out = wine64(s, 'reg.exe', 'query', SERVICE_KEY)
        self.assertEqual(0, code, out)
        # The service's program by its full, quoted path, and the path the
        # 32-bit program names is system32 (where the service manager
        # looks), not the syswow64 it is itself redirected to.
        self.assertRegex(out, r'(?i)ImagePath\s+REG_(EXPAND_)?SZ\s+"[a-z]:\\windows\\system32\\srvstart\.exe"'
                              r' ZedozivuService -c C:\\Windows\\ZedozivuService\.ini')
        self.assertIn('Zedozivu Anti-Malware Service', out)
        # The services key is one for both widths: no copy under Wow6432Node.
        code, out = wine64(s, 'reg.exe', 'query', 'HKLM\\Software\\Wow6432Node\\' + SERVICE_KEY.split('\\', 1)[1])
        self.assertNotEqual(0, code, out)

    def test_the_links_are_in_the_all_users_folders(self):
        self.need('exit code')
        s = self.session
        for link in Installation.links():
            self.assertTrue(s.file_exists(link), link)
        user = self.need('user')
        for folder in ('Desktop', 'AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Zedozivu'):
            path = 'C:\\users\\%s\\%s' % (user, folder)
            names = s.listdir(path) if s.file_exists(path) else []
            self.assertEqual([], [n for n in names if n.lower().endswith('.lnk')], path)

    def test_the_product_folder_is_under_the_chosen_root(self):
        self.need('exit code')
        s = self.session
        inst = Installation(CHOSEN_ROOT)
        self.assertEqual(sorted(PRODUCT_FILES), sorted(s.listdir(inst.product_folder)))
        self.assertFalse(s.file_exists(X86_PROGRAM_FILES + '\\Zedozivu'), 'nothing under ' + X86_PROGRAM_FILES)
        self.assertEqual(sorted(X86_FILES), s.listdir(X86_FOLDER))

    def test_the_messages_are_painted(self):
        for key in ('success', 'restart'):
            shot = self.need(key + ' shot')
            with self.subTest(message=key):
                self.assertLess(dark_share(shot), 0.5, '%s is mostly black: the message was not painted' % shot)


if __name__ == '__main__':
    unittest.main()
