"""Faults that a setup must survive, on the real program under Wine, through
the end-to-end harness (tests/e2e/harness.py and flows.py):

    CutOffTest      the setup program is ended hard (SIGKILL of its Wine
                    process, as a power cut or a killed task) at a spread of
                    points of an install, a repair and an uninstall; then the
                    setup runs again (install, answering the override
                    question) or a repair; the product folder must hold the
                    package's bytes, every link and the service entry must be
                    there; then an uninstall must leave nothing behind
    DiskFaultTest   a small drive (tmpfs, mapped as D:) that fills during
                    the extraction; a product folder that cannot be written
                    (immutable, so even root gets "access denied"); a
                    truncated package archive
    CyclesTest      install -> repair -> uninstall, again and again, each
                    cycle checked for leftovers and for ended processes

ZD_FAULTS=full runs the whole spread (every cut point, 20 cycles); the
default is a subset with every kind of fault at least once. Each class
prints its figures as lines that start with "figure: " at the end of the
run (scripts/test.sh shows them).
"""

import collections
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'e2e'))

import flows  # noqa: E402
from flows import (INSTALLED, OVERRIDE, RESTART, SERVICE_KEY, X86_FOLDER, Installation,  # noqa: E402
                   install, open_job, start_install)
from harness import (BUILD, DIST_WIN, PROGRAM, REPAIR, ROOT, UNINSTALL, E2ETestCase,  # noqa: E402
                     HarnessError)
from test_install import SERVICE  # noqa: E402
from test_repair import KILLED as REPAIR_KILLS, PROMPT as REPAIR_PROMPT, REPAIRED  # noqa: E402
from test_uninstall import ERROR_TITLE as UNINSTALL_ERROR, PROMPT as UNINSTALL_PROMPT  # noqa: E402

FULL = os.environ.get('ZD_FAULTS', '') == 'full'
CYCLES = 20 if FULL else 3

SET_5327 = flows.set_files(5327)
# The files that set 7492 adds to the product folder (not those of 5327 it
# writes again).
SET_7492 = [name for name in flows.set_files(7492) if name not in SET_5327]
# Temporary names of the members of 7492 (the rename rows of the file set).
TEMPORARY_7492 = flows.temporary_names(7492)
SETUP_ERROR = 'Error encountered during Setup: \r\n\r\n'
SETUP_ERROR_TITLE = 'Zedozivu Suite Setup'
# Every image the product runs, and the setup program itself.
PRODUCT_IMAGES = sorted(set(REPAIR_KILLS) | {'ZedozivuSrvc.exe', 'zedozivushell.exe', PROGRAM})

FIGURES = collections.OrderedDict()


def figure(key, line):
    FIGURES[key] = line


def tearDownModule():
    for line in FIGURES.values():
        print('figure: ' + line, flush=True)
    path = os.environ.get('ZD_FAULTS_FIGURES')
    if path:
        with open(path, 'a') as f:
            for line in FIGURES.values():
                f.write(line + '\n')


# --- The package's own bytes ------------------------------------------------------

def zdpack():
    for build in (BUILD, os.path.join(ROOT, 'build')):
        exe = os.path.join(build, 'native', 'tools', 'zdpack')
        if os.access(exe, os.X_OK):
            return exe
    raise unittest.SkipTest('no native zdpack (scripts/make-dist.sh builds it in build/native)')


_PACKAGE = {}


def package_bytes(archive):
    """{'product': {name: bytes}, 'x86': {name: bytes}}: what sets 5327 and
    7492 (the product folder) and 3815 (the x86 folder) write, as zdpack
    extracts them from the archive, renames included."""
    if archive in _PACKAGE:
        return _PACKAGE[archive]
    work = tempfile.mkdtemp(prefix='zd-faults-package-')
    try:
        result = {}
        for place, codes in (('product', ('5327', '7492')), ('x86', ('3815',))):
            folder = os.path.join(work, place)
            os.makedirs(folder)
            for code in codes:
                subprocess.run([zdpack(), '--quiet', 'extract', archive, folder, '--set', code], check=True,
                               stdout=subprocess.DEVNULL, timeout=120)
            result[place] = {}
            for name in os.listdir(folder):
                with open(os.path.join(folder, name), 'rb') as f:
                    result[place][name] = f.read()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    _PACKAGE[archive] = result
    return result


# --- Ending the program hard ---------------------------------------------------------

def host_pids(s, image):
    """Unix pids of this session's Wine processes whose program (the first
    word of the command line, where Wine puts the Windows path) ends with
    `image`, in any case."""
    key = ('\0WINEPREFIX=' + s.prefix + '\0').encode()
    image = image.lower().encode()
    found = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/cmdline' % entry, 'rb') as f:
                program = f.read().split(b'\0', 1)[0].lower()
            if not program.endswith(image):
                continue
            with open('/proc/%s/environ' % entry, 'rb') as f:
                env = b'\0' + f.read() + b'\0'
        except OSError:
            continue
        if key in env:
            found.append(int(entry))
    return found


class Cutter:
    """Ends one run of the setup program hard when a condition is met: the
    Wine process gets SIGKILL (no clean-up of any kind runs), the harness
    then waits until Windows sees it ended."""

    def __init__(self, s, pid):
        self.s = s
        self.pid = pid
        self.unix = host_pids(s, PROGRAM)

    def now(self):
        if self.unix:
            for p in self.unix:
                try:
                    os.kill(p, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        else:
            self.s.terminate(self.pid)
        self.s.wait_exit(self.pid, 30)

    def when(self, reached, what, timeout=120.0, cut=True, watch=None):
        """Polls reached() (host files and processes: every 2 ms) and cuts as
        soon as it holds (with cut=False only waits for it). With watch (a
        host folder that exists), a change in that folder wakes the poll at
        once (inotify), so that a cut lands within a fast extraction."""
        deadline = time.time() + timeout
        check = time.time() + 1
        notify = Inotify(watch) if watch else None
        try:
            while not reached():
                now = time.time()
                if now > deadline:
                    raise HarnessError('the cut point "%s" was not reached within %.0f s' % (what, timeout))
                if now > check:
                    check = now + 1
                    if not self.s.running(self.pid):
                        raise HarnessError('the program ended before the cut point "%s"' % what)
                if notify and notify.fd >= 0:
                    notify.wait(0.002)
                else:
                    time.sleep(0.002)
            if cut:
                self.now()
        finally:
            if notify:
                notify.close()


class Inotify:
    """Wakes on any entry made, written or removed in one folder (Linux
    inotify through the C library); fd is -1 where that is not there."""

    IN_MODIFY, IN_CREATE, IN_DELETE, IN_MOVED_TO = 0x2, 0x100, 0x200, 0x80

    def __init__(self, folder):
        self.fd = -1
        try:
            import ctypes
            libc = ctypes.CDLL(None, use_errno=True)
            fd = libc.inotify_init1(os.O_NONBLOCK)
            if fd >= 0 and libc.inotify_add_watch(fd, os.fsencode(folder), self.IN_MODIFY | self.IN_CREATE |
                                                  self.IN_DELETE | self.IN_MOVED_TO) < 0:
                os.close(fd)
                fd = -1
            self.fd = fd
        except (OSError, AttributeError):
            self.fd = -1

    def wait(self, timeout):
        import select
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if ready:
            try:
                os.read(self.fd, 65536)
            except BlockingIOError:
                pass

    def close(self):
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1


def names(host_folder):
    try:
        return os.listdir(host_folder)
    except OSError:
        return []


def stamps(host_folder):
    """{name: (size, mtime)} of the files in a folder."""
    result = {}
    for name in names(host_folder):
        try:
            st = os.stat(os.path.join(host_folder, name))
        except OSError:
            continue
        result[name] = (st.st_size, st.st_mtime_ns)
    return result


# --- The jobs, as a user runs them ----------------------------------------------------

def wait_product_ended(s, timeout=60):
    """What the prompts ask the user to make sure of: no program of the
    product runs any more (the kill commands run beside the prompt)."""
    s.wait_until(lambda: not [p for p in s.processes() if p.image in PRODUCT_IMAGES and p.image != PROGRAM],
                 timeout, 'the product\'s programs to end', seen=lambda: s.processes())


def message(s, pid, timeout):
    """The program's next message box, once its text is there (a box can be
    found while it is still being made)."""
    deadline = time.time() + timeout
    while True:
        box = s.wait_message(max(deadline - time.time(), 1), pid=pid)
        if box.text or time.time() > deadline:
            return box
        time.sleep(0.1)


def repair(s, root=None):
    """A whole repair: the prompt (answered once the product's programs have
    ended), the success message; the program ends."""
    pid, _, w = open_job(s, 'Repair', REPAIR, root)
    s.click(w, 'Repair')
    box = message(s, pid, 60)
    if box.text != REPAIR_PROMPT:
        raise HarnessError('not the repair prompt: %r' % (box.text,))
    wait_product_ended(s)
    s.answer(box, 'ok')
    s.wait_gone(box)
    box = message(s, pid, 300)
    if (box.title, box.text) != ('Zedozivu Repair', REPAIRED):
        raise HarnessError('the repair did not succeed: %r %r' % (box.title, box.text))
    s.answer(box, 'ok')
    s.wait_exit(pid, 30)
    return pid


def uninstall(s, root=None):
    """A whole uninstall; returns the texts of the error messages it showed."""
    pid, _, w = open_job(s, 'Uninstall', UNINSTALL, root)
    s.click(w, 'Uninstall')
    errors = []
    while True:
        box = message(s, pid, 120)
        if box.text == UNINSTALL_PROMPT:
            wait_product_ended(s)
        if box.title == UNINSTALL_ERROR:
            errors.append(box.text)
        s.answer(box, 'ok')
        s.wait_gone(box)
        if box.title == 'Setup':
            break
        if len(errors) > 50:
            raise HarnessError('more than 50 error messages: %r' % errors[-3:])
    s.wait_exit(pid, 30)
    return errors


# --- What an installation is, and what must be gone -----------------------------------

def differences(s, inst, package, service=True):
    """How the machine differs from a complete installation under inst.root:
    the product and x86 folders against the package's bytes, the five links,
    the service entry. [] when complete."""
    found = []
    for folder, expected in ((inst.product_folder, package['product']), (inst.x86_folder, package['x86'])):
        host = s.host_path(folder)
        present = names(host)
        extra = sorted(set(present) - set(expected))
        missing = sorted(set(expected) - set(present))
        if extra:
            found.append('%s holds more: %s' % (folder, ', '.join(extra)))
        if missing:
            found.append('%s misses %s' % (folder, ', '.join(missing)))
        for name in sorted(set(present) & set(expected)):
            with open(os.path.join(host, name), 'rb') as f:
                data = f.read()
            if data != expected[name]:
                found.append('%s\\%s: %d bytes, not the package\'s %d' % (folder, name, len(data),
                                                                          len(expected[name])))
    for link in Installation.links():
        if not s.file_exists(link):
            found.append('no link ' + link)
            continue
        target = inst.product_file('Documentation.pdf' if link.endswith(flows.MANUAL_LINK) else 'Zedozivu +.exe')
        if not flows.link_names_target(s, link, target):
            found.append('%s does not name %s' % (link, target))
    if service:
        values = s.reg_query(SERVICE_KEY)
        for name, value in SERVICE.items():
            if values.get(name) != value:
                found.append('service entry %s is %r' % (name, values.get(name)))
    return found


def leftovers(s, inst, virtual_store):
    """Whatever an installation left after an uninstall: folders, links, the
    start-menu folder, the service entry, running programs."""
    found = [p for p in (inst.product_folder, inst.x86_folder, virtual_store, Installation.start_menu_folder())
             if s.file_exists(p)]
    found += [l for l in Installation.links() if s.file_exists(l)]
    if s.reg_query(SERVICE_KEY):
        found.append(SERVICE_KEY)
    found += ['process %s (%d)' % (p.image, p.pid) for p in s.processes() if p.image in PRODUCT_IMAGES]
    return found


def scrub(s, inst, virtual_store):
    """Puts the machine back to clean after a failed case, so that the next
    case starts where it should (the failure is already counted)."""
    for p in s.processes():
        if p.image in PRODUCT_IMAGES:
            try:
                s.terminate(p.pid)
            except HarnessError:
                pass
    for path in [inst.product_folder, inst.x86_folder, virtual_store, Installation.start_menu_folder()] + \
            Installation.links():
        host = s.host_path(path)
        subprocess.run(['chattr', '-R', '-i', host], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=False)
        s.remove(path)
    # Through the service manager first: an entry only taken out of the
    # registry is still known to it, and the next install's create would
    # answer that the service exists.
    s.wine('sc.exe', 'delete', 'ZedozivuService')
    s.wine('reg', 'delete', SERVICE_KEY, '/f')


class FaultsCase(E2ETestCase):
    """One prefix for the class; each case starts on a clean machine."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.virtual_store = flows.virtual_store_folder(cls.session)
            cls.package = package_bytes(cls.session.host_path(DIST_WIN + '\\files\\diDA.GZ'))
            cls.session.put_standin('shutdown')
            # An sc.exe that answers as Windows' tool does: a setup run again
            # after a cut between the service commands meets the entry the cut
            # run made, which Windows' tool answers with 1073 (the setup then
            # sets it with config); Wine's own tool answers 1 and has no config.
            cls.session.put_standin('sc', 'zd_sc_standin.exe')
        except BaseException:
            cls.session.close()
            raise

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        flows.reap()

    def clean_start(self, inst):
        left = leftovers(self.session, inst, self.virtual_store)
        if left:
            scrub(self.session, inst, self.virtual_store)
            left = leftovers(self.session, inst, self.virtual_store)
        self.assertEqual([], left, 'a clean machine to start from')


# --- Cut off anywhere ----------------------------------------------------------------------

Point = collections.namedtuple('Point', 'name job cut default')

_CUTS = []


def _install_cut(point_reached):
    """An install from the wizard, cut when point_reached(s, inst, pid, cutter) has cut."""
    def cut(case, s, inst):
        _, pid, _ = start_install(s)
        point_reached(case, s, inst, pid, Cutter(s, pid))
    return cut


def _after_success(case, s, pid):
    box = message(s, pid, 300)
    if box.text == OVERRIDE:
        raise HarnessError('an override question on a clean machine')
    if box.text != INSTALLED:
        raise HarnessError('the install did not succeed: %r' % (box.text,))
    s.answer(box, 'ok')


def _cut_product_files(count):
    def reached(case, s, inst, pid, cutter):
        host = s.host_path(inst.product_folder)
        cutter.when(lambda: len([n for n in names(host) if n in SET_5327]) >= count,
                    '%d members of 5327 written' % count)
    return reached


def _cut_in_the_pause(case, s, inst, pid, cutter):
    host = s.host_path(inst.product_folder)
    began_7492 = lambda: set(names(host)) & set(SET_7492 + TEMPORARY_7492)  # noqa: E731
    cutter.when(lambda: set(SET_5327) <= set(names(host)), 'set 5327 written', cut=False)
    # Then the kill command (waited for), then the 3 s pause: cut one second into it.
    cutter.when(lambda: host_pids(s, 'taskkill.exe') or began_7492(), 'the kill command', cut=False)
    cutter.when(lambda: not host_pids(s, 'taskkill.exe'), 'the kill command ended', cut=False)
    time.sleep(1.0)
    if began_7492():
        raise HarnessError('set 7492 began before the cut in the pause')
    cutter.now()


def _cut_in_7492(case, s, inst, pid, cutter):
    host = s.host_path(inst.product_folder)
    cutter.when(lambda: set(names(host)) & set(SET_7492 + TEMPORARY_7492), 'set 7492 begun', watch=host)


def _cut_in_3815(case, s, inst, pid, cutter):
    host = s.host_path(inst.x86_folder)
    cutter.when(lambda: names(host), 'set 3815 begun', watch=host)


def _cut_between_service_commands(case, s, inst, pid, cutter):
    _after_success(case, s, pid)
    # The first SC.EXE creates the service; the second, 591 ms after it
    # ended, describes it.
    cutter.when(lambda: host_pids(s, 'sc.exe'), 'the service creation', cut=False)
    cutter.when(lambda: not host_pids(s, 'sc.exe'), 'the service creation ended')


def _cut_at_restart_prompt(case, s, inst, pid, cutter):
    _after_success(case, s, pid)
    box = message(s, pid, 120)
    if box.text != RESTART:
        raise HarnessError('not the restart prompt: %r' % (box.text,))
    cutter.now()


def _repair_cut(reached):
    def cut(case, s, inst):
        install(s)
        pid, _, w = open_job(s, 'Repair', REPAIR)
        cutter = Cutter(s, pid)
        before = {'product': stamps(s.host_path(inst.product_folder)), 'x86': stamps(s.host_path(inst.x86_folder))}
        s.click(w, 'Repair')
        box = message(s, pid, 60)
        reached(case, s, inst, pid, cutter, box, before)
    return cut


def _cut_at_repair_prompt(case, s, inst, pid, cutter, box, before):
    cutter.now()


def _answered(s, box):
    wait_product_ended(s)
    s.answer(box, 'ok')


def _cut_repair_in_5327(case, s, inst, pid, cutter, box, before):
    _answered(s, box)
    host = s.host_path(inst.product_folder)
    old = {k: v for k, v in before['product'].items() if k in SET_5327}
    cutter.when(lambda: {k: v for k, v in stamps(host).items() if k in SET_5327} != old, 'set 5327 rewritten',
                watch=host)


def _cut_repair_in_3815(case, s, inst, pid, cutter, box, before):
    _answered(s, box)
    host = s.host_path(inst.x86_folder)
    cutter.when(lambda: stamps(host) != before['x86'], 'set 3815 rewritten', watch=host)


def _uninstall_cut(reached):
    def cut(case, s, inst):
        install(s)
        pid, _, w = open_job(s, 'Uninstall', UNINSTALL)
        cutter = Cutter(s, pid)
        s.click(w, 'Uninstall')
        while True:
            box = message(s, pid, 120)
            if box.text == UNINSTALL_PROMPT:
                break
            s.answer(box, 'ok')
            s.wait_gone(box)
        reached(case, s, inst, pid, cutter, box)
    return cut


def _cut_at_uninstall_prompt(case, s, inst, pid, cutter, box):
    cutter.now()


def _cut_uninstall_deleting(case, s, inst, pid, cutter, box):
    product, x86 = s.host_path(inst.product_folder), s.host_path(inst.x86_folder)
    full = len(names(product))
    _answered(s, box)
    cutter.when(lambda: not os.path.exists(x86) or len(names(product)) < full, 'the deletions begun')


POINTS = [
    Point('install: extracting set 5327 (first member)', 'install', _install_cut(_cut_product_files(1)), True),
    Point('install: extracting set 5327 (half of it)', 'install', _install_cut(_cut_product_files(9)), False),
    Point('install: in the pause', 'install', _install_cut(_cut_in_the_pause), False),
    Point('install: extracting set 7492', 'install', _install_cut(_cut_in_7492), False),
    Point('install: extracting set 3815', 'install', _install_cut(_cut_in_3815), False),
    Point('install: between the service commands', 'install', _install_cut(_cut_between_service_commands), True),
    Point('install: at the restart prompt', 'install', _install_cut(_cut_at_restart_prompt), False),
    Point('repair: at its prompt', 'repair', _repair_cut(_cut_at_repair_prompt), False),
    Point('repair: extracting set 5327', 'repair', _repair_cut(_cut_repair_in_5327), True),
    Point('repair: extracting set 3815', 'repair', _repair_cut(_cut_repair_in_3815), False),
    Point('uninstall: at its prompt (service deleted)', 'uninstall', _uninstall_cut(_cut_at_uninstall_prompt), False),
    Point('uninstall: deleting the folders', 'uninstall', _uninstall_cut(_cut_uninstall_deleting), True),
]


class CutOffTest(FaultsCase):
    """Each point: a clean machine, the job cut there, the recovery (the
    repair for a cut repair, else the setup again), the check against the
    package, the uninstall, the check that nothing is left."""

    results = []

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        if cls.results:
            recovered = sum(1 for r in cls.results if r['recovered'])
            left = sum(len(r['left']) for r in cls.results)
            clean = sum(1 for r in cls.results if r['recovered'] and not r['left'])
            figure('cut', 'cut off anywhere (%s): %d points cut, %d recovered, %d leftovers (%d of %d cases '
                   'end clean)' % ('full' if FULL else 'default subset', len(cls.results), recovered, left, clean,
                                   len(cls.results)))

    def filled(self, host, place):
        """'<files whole>/<files there>' of a folder against the package."""
        whole = 0
        present = names(host)
        for name in present:
            with open(os.path.join(host, name), 'rb') as f:
                whole += f.read() == self.package[place].get(name)
        return '%d/%d whole' % (whole, len(present))

    def run_point(self, point):
        s = self.session
        inst = Installation()
        self.clean_start(inst)
        result = {'point': point.name, 'recovered': False, 'left': ['not checked']}
        type(self).results.append(result)
        t = time.time()
        point.cut(self, s, inst)
        service = s.reg_query(SERVICE_KEY)
        at_cut = 'product folder %s, x86 folder %s, service %s' % (
            self.filled(s.host_path(inst.product_folder), 'product'), self.filled(s.host_path(inst.x86_folder), 'x86'),
            'absent' if not service else 'described' if 'Description' in service else 'not described')
        if point.job == 'repair':
            repair(s)
            diff = differences(s, inst, self.package)
        else:
            install(s)
            diff = differences(s, inst, self.package)
        result['recovered'] = not diff
        errors = uninstall(s)
        left = leftovers(s, inst, self.virtual_store)
        result['left'] = left
        print('  cut %-45s at the cut: %s; recovered: %s; uninstall errors: %d; left: %s (%.0f s)' % (
            point.name, at_cut, 'yes' if not diff else diff, len(errors), left or 'nothing', time.time() - t),
            flush=True)
        self.assertEqual([], diff, 'after the cut and a %s' % ('repair' if point.job == 'repair' else 'new setup'))
        self.assertEqual([], errors, 'the uninstall reports no failure')
        self.assertEqual([], left, 'nothing is left after the uninstall')


def _point_test(point):
    def test(self):
        self.run_point(point)
    test.__doc__ = 'cut: ' + point.name
    return test


for _i, _point in enumerate(POINTS):
    _name = 'test_%02d_%s' % (_i, re.sub(r'\W+', '_', _point.name).strip('_').lower())
    if FULL or _point.default:
        setattr(CutOffTest, _name, _point_test(_point))
    else:
        setattr(CutOffTest, _name, unittest.skip('ZD_FAULTS=full runs this point')(_point_test(_point)))


# --- Many cycles ----------------------------------------------------------------------------------

class CyclesTest(FaultsCase):

    def test_install_repair_uninstall_cycles(self):
        s = self.session
        inst = Installation()
        self.clean_start(inst)
        problems = []
        clean = 0
        t = time.time()
        for n in range(1, CYCLES + 1):
            diff, errors, left = [], [], []
            try:
                install(s)
                diff = ['after install: ' + d for d in differences(s, inst, self.package)]
                repair(s)
                diff += ['after repair: ' + d for d in differences(s, inst, self.package)]
                errors = uninstall(s)
            except HarnessError as e:
                # A job that failed on its way: counted, and the next cycle
                # starts from a clean machine.
                errors.append('cycle %d stopped: %s' % (n, e))
                for p in s.processes(PROGRAM):
                    s.terminate(p.pid)
            left = leftovers(s, inst, self.virtual_store)
            print('  cycle %d: %s' % (n, 'complete and clean' if not (diff or errors or left)
                                      else (diff, errors, left)), flush=True)
            if not diff and not errors and not left:
                clean += 1
            else:
                problems.append((n, diff, errors, left))
                scrub(s, inst, self.virtual_store)
        figure('cycles', 'many cycles: %d install-repair-uninstall cycles, %d complete and clean, %d with a '
               'failure, leftovers or processes left (%.0f s a cycle)' % (CYCLES, clean, CYCLES - clean,
                                                                          (time.time() - t) / CYCLES))
        self.assertEqual([], problems)


# --- A full disk, a folder that cannot be written, a truncated archive --------------------------

def outside(s, inst, extra_host=None):
    """Everything an install touches outside its product folder: the x86
    folder, the link folders, the virtual-store folder (files and bytes),
    the service entry, the restart tool's record; and the files of
    extra_host (a host folder) except the product folder."""
    files = {}
    for folder in (inst.x86_folder, flows.ALL_USERS_DESKTOP, Installation.start_menu_folder(),
                   flows.ALL_USERS_STARTUP):
        host = s.host_path(folder)
        for name in names(host):
            path = os.path.join(host, name)
            files[path] = open(path, 'rb').read() if os.path.isfile(path) else None
    if extra_host:
        product = os.path.normcase(s.host_path(inst.product_folder))
        for dirpath, dirnames, filenames in os.walk(extra_host):
            if os.path.normcase(dirpath).startswith(product):
                continue
            for name in filenames:
                path = os.path.join(dirpath, name)
                if not os.path.normcase(path).startswith(product):
                    files[path] = os.stat(path).st_size
    return {'files': files, 'service': s.reg_query(SERVICE_KEY), 'restarts': s.trace('shutdown')}


class DiskFaultTest(FaultsCase):
    """Each fault: the install's message, the wizard still usable, nothing
    outside the product folder changed, nothing reported as done; then the
    way back to a complete installation and an uninstall that leaves
    nothing."""

    results = []

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        if cls.results:
            figure('disk', 'disk faults: %d of %d reported with the install\'s message (%s), %d crashes, %d '
                   'reported as done, %d recovered and removed without leftovers' % (
                       sum(1 for r in cls.results if r['message']), len(cls.results),
                       '; '.join('%s: "%s"' % (r['fault'], r['description']) for r in cls.results),
                       sum(1 for r in cls.results if r['crashed']), sum(1 for r in cls.results if r['done']),
                       sum(1 for r in cls.results if r['recovered'])))

    def failed_install(self, fault, inst, pid, wizard, before, extra_host=None, words=()):
        """After Finish: the failure message, the wizard usable (Finish again
        gives the override question; No), nothing changed outside the product
        folder, nothing done. Records the result; returns it."""
        s = self.session
        result = {'fault': fault, 'message': False, 'description': '', 'crashed': False, 'done': False,
                  'recovered': False}
        type(self).results.append(result)
        box = message(s, pid, 300)
        s.screenshot(fault.replace(' ', '-'), box)
        result['done'] = box.text in (INSTALLED, RESTART)
        description = box.text[len(SETUP_ERROR):] if box.text.startswith(SETUP_ERROR) else box.text
        result['description'] = description.replace('\r\n', ' ')
        result['message'] = (box.title, box.icon) == (SETUP_ERROR_TITLE, 'error') and \
            box.text.startswith(SETUP_ERROR) and any(w in description.lower() for w in words)
        print('  %s: %r' % (fault, box.text), flush=True)
        s.answer(box, 'ok')
        s.wait_gone(box)
        s.wait_until(lambda: s.enabled(wizard) and s.enabled(wizard, 'Finish'), 30, 'the wizard to take input')
        s.click(wizard, 'Finish')
        again = message(s, pid, 60)
        result['crashed'] = not s.running(pid)
        self.assertEqual(OVERRIDE, again.text, 'Finish again: the product folder is there')
        s.answer(again, 'no')
        s.wait_gone(again)
        s.wait_until(lambda: s.enabled(wizard), 30, 'the wizard to take input again')
        after = outside(s, inst, extra_host)
        s.terminate(pid)
        self.assertTrue(result['message'], 'the install\'s error message naming the failure: %r' % box.text)
        self.assertFalse(result['done'])
        self.assertEqual(before, after, 'nothing outside the product folder changed')
        return result

    def remove_and_check(self, result, inst):
        s = self.session
        service = s.reg_query(SERVICE_KEY)
        errors = uninstall(s, inst.root if inst.root != 'C:\\Program Files' else None)
        if not service:
            # Wine's SC.EXE ends with exit code 1, not 1060 as Windows' does,
            # when the service does not exist: the uninstall cannot tell
            # "not installed" from a failure there.
            errors = [e for e in errors if not (e.startswith('Error encountered during Zedozivu uninstall at: STAGE 1.')
                                                and e.endswith('exit code 1.'))]
        left = leftovers(s, inst, self.virtual_store)
        self.assertEqual([], errors)
        self.assertEqual([], left)
        result['recovered'] = True

    def test_full_disk(self):
        s = self.session
        mount = tempfile.mkdtemp(prefix='zd-faults-disk-')
        product_bytes = sum(len(v) for v in self.package['product'].values())
        size_kb = 2100 + product_bytes // 1024 + 1024
        r = subprocess.run(['mount', '-t', 'tmpfs', '-o', 'size=%dk,mode=0755' % size_kb, 'zd-faults', mount],
                           capture_output=True, text=True)
        if r.returncode != 0:
            os.rmdir(mount)
            self.skipTest('cannot mount a small tmpfs here (%s): root is needed' % r.stderr.strip())
        try:
            s.map_drive('q', mount)
            os.makedirs(os.path.join(mount, 'Apps'))
            inst = Installation('Q:\\Apps')
            self.clean_start(inst)
            _, pid, wizard = start_install(s, root=inst.root, finish=False)
            # Next saw more than 2000 KB free; now the drive keeps only half
            # of what set 5327 needs.
            set_bytes = sum(len(self.package['product'][n]) for n in SET_5327)
            st = os.statvfs(mount)
            free = st.f_bavail * st.f_frsize
            with open(os.path.join(mount, 'filler.bin'), 'wb') as f:
                f.write(b'\0' * (free - set_bytes // 2))
            before = outside(s, inst, mount)
            s.click(wizard, 'Finish')
            result = self.failed_install('full disk', inst, pid, wizard, before, mount,
                                         words=('space', 'full'))
            self.assertTrue(s.file_exists(inst.product_folder))
            # Space freed: a repair completes the installation.
            os.unlink(os.path.join(mount, 'filler.bin'))
            repair(s, inst.root)
            self.assertEqual([], differences(s, inst, self.package, service=False))
            self.remove_and_check(result, inst)
        finally:
            for p in s.processes():
                if p.image in PRODUCT_IMAGES:
                    s.terminate(p.pid)
            s.unmap_drive('q')
            subprocess.run(['umount', '-l', mount], check=False)
            os.rmdir(mount)

    def test_product_folder_that_cannot_be_written(self):
        s = self.session
        inst = Installation('C:\\Denied')
        self.clean_start(inst)
        folder = s.host_path(inst.product_folder)
        os.makedirs(folder)
        r = subprocess.run(['chattr', '+i', folder], capture_output=True, text=True)
        if r.returncode != 0:
            self.skipTest('chattr +i does not work here (%s)' % r.stderr.strip())
        try:
            os.makedirs(s.host_path(X86_FOLDER), exist_ok=True)
            before = outside(s, inst)
            _, pid, wizard = start_install(s, root=inst.root)
            box = message(s, pid, 60)
            self.assertEqual(OVERRIDE, box.text)
            s.answer(box, 'yes')
            s.wait_gone(box)
            result = self.failed_install('access denied', inst, pid, wizard, before, words=('denied',))
            self.assertEqual([], names(folder), 'nothing could be written')
        finally:
            subprocess.run(['chattr', '-i', folder], check=False)
        install(s, inst.root)
        self.assertEqual([], differences(s, inst, self.package))
        self.remove_and_check(result, inst)

    def test_truncated_archive(self):
        s = self.session
        inst = Installation()
        self.clean_start(inst)
        archive = s.host_path(DIST_WIN + '\\files\\diDA.GZ')
        with open(archive, 'rb') as f:
            whole = f.read()
        try:
            with open(archive, 'wb') as f:
                f.write(whole[:len(whole) // 2])
            os.makedirs(s.host_path(X86_FOLDER), exist_ok=True)
            before = outside(s, inst)
            _, pid, wizard = start_install(s)
            result = self.failed_install('truncated archive', inst, pid, wizard, before,
                                         words=('diDA.GZ'.lower(),))
        finally:
            with open(archive, 'wb') as f:
                f.write(whole)
        install(s)
        self.assertEqual([], differences(s, inst, self.package))
        self.remove_and_check(result, inst)


if __name__ == '__main__':
    unittest.main()
