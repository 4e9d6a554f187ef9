"""End-to-end harness: the setup program under Wine, driven through zd_driver.

A test class gets a fresh Wine prefix (a copy of a template prefix booted
once per run), with its own wineserver, the distribution copied to
C:\\zd-dist, and one zd_driver.exe process that finds and drives windows:

    class WelcomeTest(E2ETestCase):
        def test_quit_no(self):
            s = self.session
            pid = s.start()
            w = s.wait_window(WELCOME)
            s.click(w, 'Close')
            box = s.wait_message()
            self.assertEqual(box.text, 'Do you want to exit Zedozivu Anti-Malware Setup?')
            s.answer(box, 'no')
            s.screenshot('after-no')

Python 3 standard library only. Environment (all optional; scripts/test.sh
sets them):
    ZD_WIN64_BUILD   the win64 build folder (zd_driver.exe, zd_trace_standin.exe)
    ZD_DIST          the distribution folder (ZedozivuSetup.exe + files\\)
    ZD_ARTIFACTS     where screenshots go (default build/artifacts)
    ZD_WINE_TEMPLATE a booted prefix to copy (scripts/test.sh's bench)
    DISPLAY          the X display
    Without a template (or without a display) the harness starts a bench of
    its own for the run with scripts/wine-bench.sh: a booted template prefix
    and, when DISPLAY is unset, an Xvfb.
    ZD_KEEP_PREFIX=1 keep each test prefix (its path is printed)
    ZD_DRIVER_LOG    a file that gets every request and reply
    ZD_E2E_SLOWDOWN  a factor for every wait's time-out (default 1; the vm32
                     layer's emulated machine runs many times slower)
"""

import atexit
import collections
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get('ZD_BUILD_ROOT') or os.path.join(ROOT, 'build')
if not os.path.isabs(BUILD):
    BUILD = os.path.join(ROOT, BUILD)
WIN64_BUILD = os.environ.get('ZD_WIN64_BUILD') or os.path.join(BUILD, 'win64')
DIST = os.environ.get('ZD_DIST') or os.path.join(BUILD, 'dist', 'win64')
ARTIFACTS = os.environ.get('ZD_ARTIFACTS') or os.path.join(BUILD, 'artifacts')
SLOWDOWN = max(float(os.environ.get('ZD_E2E_SLOWDOWN') or 1), 1.0)

# Window captions.
WELCOME = 'Welcome to Zedozivu Anti-Malware Suite Setup'
WIZARD = 'Zedozivu Anti-Malware Setup'
BROWSER = 'Browse to installation path...'
REPAIR = 'Repair Zedozivu Suite'
UNINSTALL = 'Uninstall Zedozivu Suite'

PROGRAM = 'ZedozivuSetup.exe'
DIST_WIN = 'C:\\zd-dist'          # where each session puts the distribution
TRACE_WIN = 'C:\\zd-trace'        # where the stand-ins write

# Message box buttons.
IDOK, IDCANCEL, IDYES, IDNO = 1, 2, 6, 7
BUTTONS = {'ok': IDOK, 'cancel': IDCANCEL, 'yes': IDYES, 'no': IDNO}

# The Wine test bench (a booted template prefix with the look, a display).
BENCH_SCRIPT = os.path.join(ROOT, 'scripts', 'wine-bench.sh')
BENCH_DESKTOP = 'zd-bench'   # the desktop name in scripts/wine-look.reg; each session gets one of its own

WM_CLOSE = 0x0010
WM_SYSCOMMAND = 0x0112
SC_CLOSE = 0xF060


class HarnessError(Exception):
    pass


def skip_without_archive(cls):
    """In a class's setUpClass: closes its session and skips the class when
    the distribution has no package archive."""
    if not os.path.isfile(os.path.join(DIST, 'files', 'diDA.GZ')):
        cls.session.close()
        raise unittest.SkipTest('the distribution %s has no files\\diDA.GZ (scripts/make-dist.sh win64)' % DIST)


def _log(msg):
    print('[e2e] ' + msg, flush=True)


# --- Resource identifiers -----------------------------------------------------

def _read_ids():
    ids = {}
    for folder in ('app', 'launcher', 'setup', 'repair', 'uninstall'):
        path = os.path.join(ROOT, folder, 'resource.h')
        if not os.path.exists(path):
            continue
        with open(path, encoding='latin-1') as f:
            for m in re.finditer(r'^\s*#define\s+(ID[A-Z]?_\w+)\s+(\d+|0x[0-9a-fA-F]+)', f.read(), re.M):
                ids.setdefault(m.group(1), int(m.group(2), 0))
    return ids


IDS = _read_ids()


def control_id(name):
    """The control id of a control name ('Setup' -> IDC_Setup), or an int as is."""
    if isinstance(name, int):
        return name
    key = name if name.startswith('IDC_') else 'IDC_' + name
    if key not in IDS:
        raise HarnessError('no #define %s in */resource.h' % key)
    return IDS[key]


# --- The bench: one display and one template prefix per run -------------------

class _Bench:
    """The display and the template prefix of the run: those that
    scripts/test.sh gives (DISPLAY, ZD_WINE_TEMPLATE), else a bench of our
    own, started with scripts/wine-bench.sh on first use and ended at exit."""

    def __init__(self):
        self.display = None
        self.template = None
        self.bench_dir = None
        self.tmp = None
        self.sessions = []
        atexit.register(self.stop)

    def tempdir(self):
        if self.tmp is None:
            self.tmp = tempfile.mkdtemp(prefix='zd-e2e-')
        return self.tmp

    def _start_bench(self):
        t = time.time()
        # Its settings through a file: the bench's processes outlive the call.
        with tempfile.TemporaryFile(mode='w+') as out:
            r = subprocess.run(['bash', BENCH_SCRIPT, 'start'], stdin=subprocess.DEVNULL, stdout=out, timeout=600,
                               check=False)
            out.seek(0)
            settings = dict(line.rstrip('\n').split('=', 1) for line in out if '=' in line)
        self.bench_dir = settings.get('ZD_BENCH_DIR')
        if r.returncode != 0 or not settings.get('ZD_WINE_TEMPLATE') or not settings.get('DISPLAY'):
            raise HarnessError('scripts/wine-bench.sh start failed (exit %d; run scripts/deps.sh)' % r.returncode)
        self.display = settings['DISPLAY']
        self.template = settings['ZD_WINE_TEMPLATE']
        _log('bench %s on %s: template prefix booted in %.1f s' % (self.bench_dir, self.display, time.time() - t))

    def ensure_display(self):
        if self.display:
            return self.display
        if os.environ.get('DISPLAY'):
            self.display = os.environ['DISPLAY']
            return self.display
        self._start_bench()
        return self.display

    def ensure_template(self):
        if self.template:
            return self.template
        given = os.environ.get('ZD_WINE_TEMPLATE')
        if given and os.path.isfile(os.path.join(given, 'system.reg')):
            self.template = given
            return given
        self._start_bench()
        return self.template

    def stop(self):
        for session in list(self.sessions):
            session.close()
        if self.bench_dir is not None:
            subprocess.run(['bash', BENCH_SCRIPT, 'stop', self.bench_dir], stdin=subprocess.DEVNULL, timeout=120,
                           check=False)
            self.bench_dir = None
        if self.tmp and not os.environ.get('ZD_KEEP_PREFIX'):
            shutil.rmtree(self.tmp, ignore_errors=True)
            self.tmp = None


BENCH = _Bench()


def wine_env(prefix, display):
    env = dict(os.environ)
    env.update(WINEPREFIX=prefix, DISPLAY=display, WINEDEBUG='-all', WINEARCH='win64',
               WINEDLLOVERRIDES='mscoree,mshtml=')
    return env


def name_desktop(prefix, name):
    """Gives the prefix's virtual desktop a name of its own (its X window is
    "<name> - Wine desktop"), in the registry file before Wine starts."""
    path = os.path.join(prefix, 'user.reg')
    with open(path, encoding='utf-8', errors='surrogateescape') as f:
        text = f.read()
    if '"%s"' % BENCH_DESKTOP not in text:
        return False
    with open(path, 'w', encoding='utf-8', errors='surrogateescape') as f:
        f.write(text.replace('"%s"' % BENCH_DESKTOP, '"%s"' % name))
    return True


def copy_prefix(template, dest):
    """A cheap copy of a booted prefix: the system files are hard links (Wine
    only reads them), the registry and the user folders real copies."""
    subprocess.run(['cp', '-al', template, dest], check=True)
    for name in ('system.reg', 'user.reg', 'userdef.reg'):
        src = os.path.join(template, name)
        if os.path.exists(src):
            os.unlink(os.path.join(dest, name))
            shutil.copy2(src, os.path.join(dest, name))
    users = os.path.join(dest, 'drive_c', 'users')
    if os.path.isdir(users):
        shutil.rmtree(users)
        shutil.copytree(os.path.join(template, 'drive_c', 'users'), users, symlinks=True)


def boot_prefix(env):
    """Boots a new prefix at env's WINEPREFIX for env's USER, with the look of
    the bench's template (scripts/wine-bench.sh: Wine's fonts, the virtual
    desktop and the face substitutes)."""
    prefix = env['WINEPREFIX']
    subprocess.run(['wineboot', '-i'], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=600 * SLOWDOWN, check=False)
    subprocess.run(['wineserver', '-w'], env=env, check=False, timeout=600 * SLOWDOWN)
    if not os.path.isfile(os.path.join(prefix, 'system.reg')):
        raise HarnessError('wineboot made no prefix at %s' % prefix)
    # The profile's folders that Wine linked to the host's home become
    # folders of the prefix, as on Windows.
    profile = os.path.join(prefix, 'drive_c', 'users', env['USER'])
    for name in (os.listdir(profile) if os.path.isdir(profile) else []):
        path = os.path.join(profile, name)
        if os.path.islink(path):
            os.unlink(path)
            os.mkdir(path)
    fonts = os.path.join(prefix, 'drive_c', 'windows', 'Fonts')
    os.makedirs(fonts, exist_ok=True)
    for folder in ('/usr/share/wine/fonts',):
        for name in (os.listdir(folder) if os.path.isdir(folder) else []):
            if name.endswith(('.ttf', '.fon')) and not os.path.exists(os.path.join(fonts, name)):
                shutil.copy(os.path.join(folder, name), fonts)
    shutil.copy(os.path.join(ROOT, 'scripts', 'wine-look.reg'), os.path.join(prefix, 'drive_c', 'zd-look.reg'))
    subprocess.run(['wine', 'regedit', '/S', 'C:\\zd-look.reg'], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120 * SLOWDOWN, check=False)
    os.unlink(os.path.join(prefix, 'drive_c', 'zd-look.reg'))
    subprocess.run(['wineserver', '-w'], env=env, check=False, timeout=120 * SLOWDOWN)


# --- Values that the driver returns ---------------------------------------------

Window = collections.namedtuple('Window', 'hwnd caption')
TopWindow = collections.namedtuple('TopWindow', 'hwnd pid visible enabled owner cls caption')
Child = collections.namedtuple('Child', 'hwnd id cls visible enabled text')
MessageBox = collections.namedtuple('MessageBox', 'hwnd title text icon buttons')
Process = collections.namedtuple('Process', 'pid image')


def _unescape(field):
    return re.sub(r'\\(.)', lambda m: {'t': '\t', 'n': '\n', 'r': '\r'}.get(m.group(1), m.group(1)), field)


def _escape(field):
    return str(field).replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n').replace('\r', '\\r')


def _hwnd(x):
    if isinstance(x, (Window, TopWindow, Child, MessageBox)):
        return x.hwnd
    return x


# --- A session: one prefix, one wineserver, one driver ---------------------------

class Session:
    """One Wine prefix with the distribution in it and a driver to drive windows.

    dist: the distribution folder to copy to C:\\zd-dist (default ZD_DIST);
    None copies nothing. name: used for the prefix folder and screenshots."""

    def __init__(self, dist=DIST, name='session', user=None):
        self.dist = dist
        self.name = re.sub(r'[^\w.-]+', '_', name)
        # A user of the session's own: the prefix is booted for that name
        # (USER, with UTF-8 host text) instead of copied from the template,
        # and every program of the session runs as that user.
        self.user = user
        self.prefix = None
        self.env = None
        self.driver = None
        self.started = []
        self.desktop = None
        self.drives = {}  # drive letter -> host folder (map_drive)

    # Life cycle.

    def __enter__(self):
        self.open()
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def open(self):
        display = BENCH.ensure_display()
        template = BENCH.ensure_template()
        self.prefix = os.path.join(BENCH.tempdir(), 'prefix-%s-%d' % (self.name, len(os.listdir(BENCH.tempdir()))))
        if self.user:
            self.env = wine_env(self.prefix, display)
            # A home of its own: Wine links the profile's Desktop, Documents
            # and Downloads to the home's folders.
            home = self.prefix + '-home'
            os.makedirs(home, exist_ok=True)
            self.env.update(USER=self.user, LOGNAME=self.user, LANG='C.UTF-8', HOME=home)
            self.env.pop('LC_ALL', None)
            boot_prefix(self.env)
        else:
            copy_prefix(template, self.prefix)
        self.desktop = 'zd-%s-%d' % (self.name, os.getpid()) if name_desktop(self.prefix, 'zd-%s-%d' % (
            self.name, os.getpid())) else None
        if not self.user:
            self.env = wine_env(self.prefix, display)
        BENCH.sessions.append(self)
        subprocess.run(['wineserver', '-p'], env=self.env, check=True)
        # Wine's helper processes start with the first program; let them
        # start here, without the pipes of the driver or of a query.
        subprocess.run(['wine', 'cmd.exe', '/c', 'exit'], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120, check=False)
        if self.dist:
            if not os.path.isfile(os.path.join(self.dist, PROGRAM)):
                raise unittest.SkipTest('no %s in %s (build it: scripts/make-dist.sh win64)' % (PROGRAM, self.dist))
            shutil.copytree(self.dist, self.host_path(DIST_WIN))
        exe = os.path.join(WIN64_BUILD, 'tests', 'driver', 'zd_driver.exe')
        if not os.path.isfile(exe):
            raise unittest.SkipTest('no %s (build the win64 preset)' % exe)
        self.driver = subprocess.Popen(['wine', exe], env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, encoding='utf-8', errors='replace',
                                       start_new_session=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read_driver, args=(self.driver.stdout, self.lines), daemon=True).start()
        hello = self._line(120 * SLOWDOWN)
        if not hello.startswith('OK'):
            raise HarnessError('the driver did not start: %r' % hello)
        # The desktop holds the X input focus, as the screen of a user who
        # works at it: its windows are activated (and drawn) as on Windows.
        try:
            self.focus_desktop()
        except (HarnessError, unittest.SkipTest, OSError, subprocess.SubprocessError):
            pass

    def close(self):
        if self.driver is not None:
            try:
                for pid in self.started:
                    try:
                        self.cmd('terminate', pid)
                    except HarnessError:
                        pass
                self.cmd('quit')
                self.driver.wait(10)
            except (HarnessError, OSError, subprocess.TimeoutExpired):
                self.driver.kill()
                self.driver.wait(10)
            try:
                self.driver.stdin.close()  # stdout: the reader thread ends with it
            except OSError:
                pass
            self.driver = None
        if self.env is not None:
            subprocess.run(['wineserver', '-k'], env=self.env, check=False)
            subprocess.run(['wineserver', '-w'], env=self.env, check=False, timeout=30)
            self.env = None
        if self in BENCH.sessions:
            BENCH.sessions.remove(self)
        if self.prefix:
            if os.environ.get('ZD_KEEP_PREFIX'):
                _log('kept prefix ' + self.prefix)
            else:
                shutil.rmtree(self.prefix, ignore_errors=True)

    # The protocol.

    # A reply that takes longer than the request's own time-out plus this
    # means the driver hangs: it is ended and the test fails, not the run.
    REPLY_GRACE = 60.0

    @staticmethod
    def _read_driver(stream, lines):
        try:
            for line in stream:
                lines.put(line)
        except (OSError, ValueError):
            pass
        lines.put('')
        try:
            stream.close()
        except OSError:
            pass

    def _line(self, timeout, reply=True):
        deadline = time.time() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(deadline - time.time(), 0.01))
            except queue.Empty:
                self.driver.kill()
                raise HarnessError('the driver gave no answer within %.0f s (killed)' % timeout)
            if not line:
                raise HarnessError('the driver ended')
            if not reply or line.startswith(('OK\t', 'OK\n', 'ERR\t', 'ERR\n')):
                return line
            # Output of some other program on the driver's console: not a reply.
            _log('driver console: ' + line.rstrip())

    def cmd(self, *args):
        """Sends one request; returns the reply's fields (list replies: a list of field lists)."""
        if self.driver is None or self.driver.poll() is not None:
            raise HarnessError('the driver is not running')
        self.driver.stdin.write('\t'.join(_escape(a) for a in args) + '\n')
        self.driver.stdin.flush()
        waits = {'wait': 2, 'message': 1, 'exitcode': 2}
        limit = self.REPLY_GRACE
        if args[0] in waits and len(args) > waits[args[0]]:
            limit += int(args[waits[args[0]]]) / 1000.0
        line = self._line(limit)
        if os.environ.get('ZD_DRIVER_LOG'):
            with open(os.environ['ZD_DRIVER_LOG'], 'a') as log:
                log.write('%.2f %r -> %r\n' % (time.time(), args, line))
        fields = [_unescape(f) for f in line.rstrip('\n').split('\t')]
        if fields[0] != 'OK':
            raise HarnessError('%s: %s' % (args[0], ' '.join(fields[1:])))
        if args[0] in ('windows', 'children', 'procs'):
            rows = []
            for _ in range(int(fields[1])):
                rows.append([_unescape(f) for f in self._line(self.REPLY_GRACE, False).rstrip('\n').split('\t')])
            return rows
        return fields[1:]

    # Programs.

    def start(self, exe=None, args='', cwd=None):
        """Starts a program (default: the setup program in C:\\zd-dist); returns its pid."""
        exe = exe or DIST_WIN + '\\' + PROGRAM
        cwd = cwd or exe.rsplit('\\', 1)[0]
        for attempt in range(3):
            try:
                pid = int(self.cmd('start', exe, args, cwd)[0])
                break
            except HarnessError as e:
                # Wine's process creation now and then fails with
                # ERROR_INTERNAL_ERROR (1359) before the program runs at all;
                # any other failure is the test's.
                if not str(e).endswith('CreateProcess failed: 1359') or attempt == 2:
                    raise
                time.sleep(1)
        self.started.append(pid)
        return pid

    def exit_code(self, pid, timeout=10.0):
        """The exit code once the process has ended within timeout seconds, else None."""
        try:
            return int(self.cmd('exitcode', pid, int(timeout * SLOWDOWN * 1000))[0])
        except HarnessError as e:
            if 'running' in str(e):
                return None
            raise

    def running(self, pid):
        return self.exit_code(pid, 0) is None

    def terminate(self, pid):
        self.cmd('terminate', pid)

    def processes(self, image=None):
        rows = [Process(int(r[0]), r[1]) for r in self.cmd('procs')]
        if image:
            rows = [p for p in rows if p.image.lower() == image.lower()]
        return rows

    # Windows.

    def find_window(self, caption):
        h = self.cmd('find', caption)[0]
        return None if int(h, 16) == 0 else Window(h, caption)

    def wait_window(self, caption, timeout=15.0, visible=True):
        """The top-level window with that caption once it exists (and is visible)."""
        return Window(self.cmd('wait', caption, int(timeout * SLOWDOWN * 1000), '1' if visible else '0')[0], caption)

    def windows(self, pid=None, all=False):
        """Top-level windows (visible ones unless all)."""
        rows = [TopWindow(r[0], int(r[1]), r[2] == '1', r[3] == '1', r[4], r[5], r[6])
                for r in self.cmd('windows', *(['all'] if all else []))]
        if pid is not None:
            rows = [w for w in rows if w.pid == pid]
        return rows

    def children(self, window):
        return [Child(r[0], int(r[1]), r[2], r[3] == '1', r[4] == '1', r[5]) for r in self.cmd('children', _hwnd(window))]

    def control(self, window, name):
        """The control of a window by control name ('Setup') or id."""
        h = self.cmd('item', _hwnd(window), control_id(name))[0]
        if int(h, 16) == 0:
            raise HarnessError('no control %s in window %s' % (name, getattr(window, 'caption', window)))
        return h

    def _target(self, window, name):
        return self.control(window, name) if name is not None else _hwnd(window)

    def text(self, window, name=None):
        return self.cmd('text', self._target(window, name))[0]

    def set_text(self, window, name, text):
        self.cmd('settext', self._target(window, name), text)

    def click(self, window, name=None):
        """Clicks a button (BM_CLICK, posted: returns at once, also when it opens a modal loop)."""
        self.cmd('click', self._target(window, name))

    def state(self, window, name=None):
        """(exists, visible, enabled) of a window or control."""
        r = self.cmd('state', self._target(window, name))
        return tuple(x == '1' for x in r)

    def exists(self, window):
        return self.state(window)[0]

    def visible(self, window, name=None):
        return self.state(window, name)[1]

    def enabled(self, window, name=None):
        return self.state(window, name)[2]

    def checked(self, window, name=None):
        """BM_GETCHECK: 0 unchecked, 1 checked, 2 indeterminate."""
        return int(self.cmd('check', self._target(window, name))[0])

    def owner(self, window):
        h = self.cmd('owner', _hwnd(window))[0]
        return None if int(h, 16) == 0 else h

    def rect(self, window, name=None):
        return tuple(int(x) for x in self.cmd('rect', self._target(window, name)))

    def post(self, window, msg, wparam=0, lparam=0):
        self.cmd('post', _hwnd(window), msg, wparam, lparam)

    def close_window(self, window):
        """WM_CLOSE, as the close box's default handling sends it."""
        self.post(window, WM_CLOSE)

    def close_box(self, window):
        """WM_SYSCOMMAND SC_CLOSE: what a click on the close box sends."""
        self.post(window, WM_SYSCOMMAND, SC_CLOSE)

    def wait_message(self, timeout=15.0, pid=None):
        """The first visible message box (of pid, if given): hwnd, title, text, icon
        ('question', 'information', 'warning', 'error', 'none' or 'unknown') and
        buttons (a list of ids: IDOK, IDYES, ...)."""
        r = self.cmd('message', int(timeout * SLOWDOWN * 1000), *([pid] if pid else []))
        box = MessageBox(r[0], r[1], r[2], r[3], [int(b) for b in r[4].split(',') if b])
        # A box that has only just become visible may not show its icon yet
        # (seen on a loaded machine): the same box is read again for a moment.
        deadline = time.time() + 3 * SLOWDOWN
        while box.icon == 'unknown' and time.time() < deadline:
            time.sleep(0.1)
            try:
                r = self.cmd('message', 1000, *([pid] if pid else []))
            except HarnessError:
                break
            if r[0] != box.hwnd:
                break
            box = MessageBox(r[0], r[1], r[2], r[3], [int(b) for b in r[4].split(',') if b])
        return box

    def answer(self, box, button):
        """Closes a message box with 'ok', 'yes', 'no', 'cancel' or a button id."""
        self.cmd('answer', _hwnd(box), BUTTONS.get(button, button))

    def wait_until(self, predicate, timeout=15.0, what='a condition', seen=None):
        """Polls predicate until it returns a true value, which is returned.
        On a timeout the error shows what `seen()` returns then, if given."""
        timeout *= SLOWDOWN
        deadline = time.time() + timeout
        while True:
            value = predicate()
            if value:
                return value
            if time.time() > deadline:
                shown = '; seen: %r' % (seen(),) if seen else ''
                raise HarnessError('timed out after %.0f s waiting for %s%s' % (timeout, what, shown))
            time.sleep(0.1)

    def wait_gone(self, window, timeout=15.0):
        self.wait_until(lambda: not self.exists(window), timeout, 'window %s to go' % (window,))

    def wait_exit(self, pid, timeout=15.0):
        code = self.exit_code(pid, timeout)
        if code is None:
            raise HarnessError('process %d still runs after %.0f s' % (pid, timeout))
        return code

    # Files, registry, stand-ins, screenshots.

    def map_drive(self, letter, host_folder):
        """Makes host_folder the Wine drive <letter>: of this prefix (a link in
        dosdevices); host_path() then maps its paths too."""
        link = os.path.join(self.prefix, 'dosdevices', letter.lower() + ':')
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(host_folder, link)
        self.drives[letter.lower()] = host_folder

    def unmap_drive(self, letter):
        link = os.path.join(self.prefix, 'dosdevices', letter.lower() + ':')
        if os.path.islink(link):
            os.unlink(link)
        self.drives.pop(letter.lower(), None)

    def host_path(self, win_path):
        """The host path of a C: path in this prefix, or of a drive that
        map_drive() made (letters' case resolved when the entry exists)."""
        m = re.match(r'^([a-zA-Z]):\\?(.*)$', win_path)
        drives = getattr(self, 'drives', {})
        if not m or (m.group(1).lower() != 'c' and m.group(1).lower() not in drives):
            raise HarnessError('only C: and mapped drives are mapped: %r' % win_path)
        path = os.path.join(self.prefix, 'drive_c') if m.group(1).lower() == 'c' else drives[m.group(1).lower()]
        for part in [p for p in m.group(2).split('\\') if p]:
            candidate = os.path.join(path, part)
            if not os.path.exists(candidate) and os.path.isdir(path):
                for entry in os.listdir(path):
                    if entry.lower() == part.lower():
                        candidate = os.path.join(path, entry)
                        break
            path = candidate
        return path

    def file_exists(self, win_path):
        return os.path.exists(self.host_path(win_path))

    def read_file(self, win_path, binary=False):
        with open(self.host_path(win_path), 'rb') as f:
            data = f.read()
        return data if binary else data.decode('cp1252', errors='replace')

    def write_file(self, win_path, data):
        path = self.host_path(win_path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data.encode('cp1252') if isinstance(data, str) else data)

    def remove(self, win_path):
        path = self.host_path(win_path)
        if os.path.isdir(path):
            shutil.rmtree(path)
        elif os.path.exists(path):
            os.unlink(path)

    def listdir(self, win_path):
        return sorted(os.listdir(self.host_path(win_path)))

    def trace(self, name):
        """Lines a stand-in wrote to C:\\zd-trace\\<name>.txt ([] when none)."""
        path = self.host_path(TRACE_WIN + '\\' + name + '.txt')
        if not os.path.exists(path):
            return []
        with open(path, 'rb') as f:
            return f.read().decode('cp1252', errors='replace').splitlines()

    def trace_times(self, name):
        """Per start of the stand-in <name>, in order of its end: (created,
        ended) in seconds of the Unix epoch, as the stand-in read them from
        Wine (the host's clock): when the process was created, and when it
        was about to end."""
        path = self.host_path(TRACE_WIN + '\\' + name + '.times')
        if not os.path.exists(path):
            return []
        out = []
        with open(path, 'rb') as f:
            for line in f.read().decode('ascii').splitlines():
                stamps = []
                for part in line.split():
                    high, low = part.split(':')
                    # FILETIME: 100 ns units since 1601-01-01.
                    stamps.append(((int(high) << 32) | int(low)) / 1e7 - 11644473600)
                out.append(tuple(stamps))
        return out

    def hold(self, name):
        """Makes the stand-in <name> (e.g. 'prereq') wait after writing its line, until release(name)."""
        self.write_file(TRACE_WIN + '\\' + name + '.hold', '')

    def release(self, name):
        self.remove(TRACE_WIN + '\\' + name + '.hold')

    def wine(self, *args, timeout=60):
        """Runs a program with `wine` in this prefix; returns the CompletedProcess."""
        # Output through files, not pipes: a helper process that the program
        # starts could keep a pipe open after it has ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            r = subprocess.run(['wine'] + list(args), env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                               stderr=err, timeout=timeout * SLOWDOWN)
            out.seek(0)
            err.seek(0)
            r.stdout = out.read().decode('cp1252', errors='replace')
            r.stderr = err.read().decode('cp1252', errors='replace')
        return r

    def reg_query(self, key, value=None):
        """Values under a registry key as {name: data} ({} when the key is missing);
        with value, that value's data or None."""
        r = self.wine('reg', 'query', key, *(['/v', value] if value else []))
        values = {}
        for line in r.stdout.splitlines():
            m = re.match(r'^\s{4}(.*?)\s{4}(REG_\w+)\s{4}?(.*)$', line)
            if m:
                values[m.group(1)] = m.group(3).strip()
        if value is not None:
            return values.get(value)
        return values

    def put_standin(self, tool, program='zd_trace_standin.exe'):
        """Puts the recording stand-in in place of C:\\windows\\system32\\<tool>.exe
        and C:\\windows\\syswow64\\<tool>.exe (put_standin() below); read
        what it recorded with trace(tool). program: another stand-in of
        tests/standins (zd_sc_standin.exe: an sc.exe that answers as the
        Windows tool does)."""
        put_standin(self.prefix, self.env, tool, program)

    # The keyboard: real key events through the X server (XTEST), into
    # the session's virtual desktop, which gives them to the active window.

    def gui(self, window):
        """(active window, focused window) of the window's thread, and the foreground window."""
        return tuple(self.cmd('gui', _hwnd(window)))

    def focused(self, window):
        return self.gui(window)[1]

    def desktop_window(self):
        """The X window of this session's virtual desktop."""
        if not shutil.which('xdotool'):
            raise unittest.SkipTest('no xdotool (run scripts/deps.sh)')
        if not self.desktop:
            raise unittest.SkipTest('the template prefix has no virtual desktop (scripts/wine-look.reg)')
        deadline = time.time() + 10
        while True:
            r = subprocess.run(['xdotool', 'search', '--name', '^%s - Wine desktop$' % re.escape(self.desktop)],
                               env=self.env, capture_output=True, text=True, timeout=30)
            ids = r.stdout.split()
            if ids:
                return ids[0]
            if time.time() > deadline:
                raise HarnessError('no X window of the desktop %s' % self.desktop)
            time.sleep(0.2)

    def focus_desktop(self):
        """Gives the X input focus to this session's virtual desktop."""
        subprocess.run(['xdotool', 'windowfocus', '--sync', self.desktop_window()], env=self.env,
                       capture_output=True, timeout=30, check=True)

    def keys(self, *keys, delay=0.3):
        """Presses keys as xdotool names them ('alt+s', 'Tab', 'space', 'Return',
        'Escape', 'n'), one after another, with the desktop holding the X
        input focus."""
        self.focus_desktop()
        for key in keys:
            subprocess.run(['xdotool', 'key', '--clearmodifiers', key], env=self.env, capture_output=True,
                           timeout=30, check=True)
            time.sleep(delay)

    def pixel(self, png, x, y):
        """(r, g, b) of one pixel of a screenshot."""
        out = subprocess.run(['convert', png, '-crop', '1x1+%d+%d' % (x, y), '+repage', '-depth', '8', 'txt:-'],
                             capture_output=True, text=True, timeout=60, check=True).stdout
        m = re.search(r'\((\d+(?:\.\d+)?),(\d+(?:\.\d+)?),(\d+(?:\.\d+)?)', out.splitlines()[-1])
        if not m:
            raise HarnessError('no pixel at %d,%d of %s: %r' % (x, y, png, out))
        return tuple(int(float(v)) for v in m.groups())

    def screenshot_showing(self, name, expected, timeout=10.0):
        """A screenshot taken once every pixel of expected ({(x, y): (r, g, b)})
        has its colour, or the last one taken when the time is up: a window
        that has just been shown may not have painted all of it yet. The
        caller asserts the colours on what is returned."""
        deadline = time.time() + timeout * SLOWDOWN
        while True:
            shot = self.screenshot(name)
            if all(self.pixel(shot, x, y) == rgb for (x, y), rgb in expected.items()) or time.time() > deadline:
                return shot
            time.sleep(0.3)

    def foreground_description(self):
        """The foreground window as one row of the top-level windows (hwnd,
        pid, visible, enabled, owner, class, caption), for failure messages."""
        hwnd = self.cmd('focus')[0]
        rows = [w for w in self.windows(all=True) if w.hwnd == hwnd]
        return rows[0] if rows else hwnd

    def screenshot(self, name, window=None):
        """Saves the virtual screen (only the window's area, when given) as
        <artifacts>/<session>-<name>.png; returns the path."""
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, '%s-%s.png' % (self.name, re.sub(r'[^\w.-]+', '_', name)))
        crop = []
        if window is not None:
            left, top, right, bottom = self.rect(window)
            left, top = max(left, 0), max(top, 0)
            if right > left and bottom > top:
                crop = ['-crop', '%dx%d+%d+%d' % (right - left, bottom - top, left, top), '+repage']
        r = subprocess.run(['import', '-display', self.env['DISPLAY'], '-window', 'root'] + crop + [path],
                           capture_output=True, timeout=60)
        if r.returncode != 0:
            raise HarnessError('import failed: %s' % r.stderr.decode(errors='replace'))
        return path


def put_standin(prefix, env, tool, program='zd_trace_standin.exe'):
    """Puts the recording stand-in in place of C:\\windows\\system32\\<tool>.exe
    of a prefix, and of C:\\windows\\syswow64\\<tool>.exe where a 32-bit
    program takes its tools from (and makes Wine prefer it over its own
    tool). Each start appends its arguments to C:\\zd-trace\\<tool>.txt.
    scripts/demo.sh uses it too (python3 tests/e2e/harness.py put-standin)."""
    src = os.path.join(WIN64_BUILD, 'tests', 'standins', program)
    if not os.path.isfile(src):
        raise HarnessError('no %s (build the win64 preset)' % src)
    for folder in ('system32', 'syswow64'):
        folder = os.path.join(prefix, 'drive_c', 'windows', folder)
        if not os.path.isdir(folder):
            continue
        dest = os.path.join(folder, tool + '.exe')
        if os.path.exists(dest):
            os.unlink(dest)  # a hard link to the template: never write through it
        # The x86-64 stand-in in both: it only records its command line,
        # and a 32-bit program starts a 64-bit one all the same.
        shutil.copy(src, dest)
    # Output to the null device: a helper process that wine starts could
    # keep a pipe open after it has ended.
    subprocess.run(['wine', 'reg', 'add', 'HKCU\\Software\\Wine\\DllOverrides', '/v', tool + '.exe', '/d', 'native',
                    '/f'], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=60, check=False)


class E2ETestCase(unittest.TestCase):
    """A test class with one Session (fresh prefix) for all its tests: self.session.
    Set dist = None for a session without the distribution. A failing test
    leaves a screenshot <class>-<test>-failed.png in the artefacts."""

    dist = DIST
    user = None  # a user name of the class's own (a prefix booted for it)

    @classmethod
    def setUpClass(cls):
        cls.session = Session(cls.dist, cls.__name__, user=cls.user)
        try:
            cls.session.open()
        except BaseException:
            cls.session.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def setUp(self):
        self._started_before = len(self.session.started)

    def tearDown(self):
        outcome = getattr(self, '_outcome', None)
        failed = False
        if outcome is not None:
            result = getattr(outcome, 'result', None)
            errors = list(getattr(result, 'errors', [])) + list(getattr(result, 'failures', []))
            failed = any(test is self for test, _ in errors) or not getattr(outcome, 'success', True)
        if failed:
            try:
                _log('screenshot: ' + self.session.screenshot(self._testMethodName + '-failed'))
            except (HarnessError, OSError, subprocess.TimeoutExpired):
                pass
        # Programs that a test started do not outlive it.
        for pid in self.session.started[self._started_before:]:
            try:
                if self.session.running(pid):
                    self.session.terminate(pid)
            except HarnessError:
                pass


def _on_signal(signum, frame):
    BENCH.stop()
    raise SystemExit(128 + signum)


signal.signal(signal.SIGTERM, _on_signal)


if __name__ == '__main__':
    # python3 tests/e2e/harness.py put-standin TOOL...: the recording
    # stand-ins in the prefix of WINEPREFIX (scripts/demo.sh).
    if len(sys.argv) < 3 or sys.argv[1] != 'put-standin' or not os.environ.get('WINEPREFIX'):
        sys.exit('usage: WINEPREFIX=... python3 tests/e2e/harness.py put-standin TOOL...')
    for name in sys.argv[2:]:
        put_standin(os.environ['WINEPREFIX'], dict(os.environ), name)
