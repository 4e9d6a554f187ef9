"""Flows that several end-to-end tests share: a real install through the
welcome dialog and the wizard, and the places an installation occupies.

    from flows import install, Installation
    inst = install(self.session)               # default root C:\\Program Files
    self.assertTrue(s.file_exists(inst.main_program))
"""

import os
import re
import subprocess
import time

from harness import DIST_WIN, PROGRAM, ROOT, SLOWDOWN, WELCOME, WIZARD, HarnessError

# What the install says on its way.
INSTALLED = 'Zedozivu Suite was successfully installed.'
INSTALLED_TITLE = 'Zedozivu Anti-Malware Suite Setup'
OVERRIDE = 'An installation already exist in specified path.\r\nDo you want to override it?'
RESTART = 'Please save all work and close all programs. Windows will restart on clicking OK.'
RESTART_TITLE = 'Zedozivu Anti-Malware Setup'

OPTIONS = ('DesktopShortcut', 'StartMenuShortcut', 'LaunchAfterBoot')

# The all-users folders of a Wine prefix (C:\users\Public is Wine's
# all-users profile).
ALL_USERS_DESKTOP = 'C:\\users\\Public\\Desktop'
ALL_USERS_START_MENU = 'C:\\ProgramData\\Microsoft\\Windows\\Start Menu'
ALL_USERS_STARTUP = ALL_USERS_START_MENU + '\\Programs\\Startup'

PROGRAM_LINK = 'Zedozivu Anti-Malware Suite.lnk'
MANUAL_LINK = 'Zedozivu Anti-Malware User Manual.lnk'

SERVICE_KEY = 'HKLM\\System\\CurrentControlSet\\Services\\ZedozivuService'


def _file_set_rows():
    """The rows of the file sets as the setup program has them, from the
    package tool (zdpack sets): (code, member, temporary, final) in table
    order. The native zdpack is the one the demo archive was written with
    ($ZDPACK, else build/native/tools/zdpack, built when missing as
    scripts/make-archive.sh does)."""
    zdpack = os.environ.get('ZDPACK') or os.path.join(ROOT, 'build', 'native', 'tools', 'zdpack')
    if not os.path.exists(zdpack) and not os.environ.get('ZDPACK'):
        native = os.path.join(ROOT, 'build', 'native')
        if not os.path.isdir(native):
            subprocess.run(['cmake', '--preset', 'native'], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
        subprocess.run(['cmake', '--build', native, '-j2', '--target', 'zdpack'], check=True, stdout=subprocess.DEVNULL)
    out = subprocess.run([zdpack, 'sets'], capture_output=True, text=True, check=True).stdout
    rows = []
    for line in out.splitlines():
        code, member, temporary, final = line.split('\t')
        rows.append((int(code), member, temporary, final))
    if not rows:
        raise HarnessError('%s sets listed no rows' % zdpack)
    return rows


FILE_SET_ROWS = _file_set_rows()


def set_files(code):
    """The files a file set leaves in its folder, in table order: each row's
    final name, else its member name (the demo archive stores every member
    under its member name)."""
    return [final or member for c, member, _, final in FILE_SET_ROWS if c == code]


def temporary_names(code=None):
    """The temporary names under which members are written first (of one
    set, or of all)."""
    return [temporary for c, _, temporary, _ in FILE_SET_ROWS if temporary and code in (None, c)]


# The members of the three file sets, by destination (final names): the
# product folder gets sets 5327 and 7492 (a name of both once), the x86
# folder set 3815.
PRODUCT_FILES = list(dict.fromkeys(set_files(5327) + set_files(7492)))
X86_FILES = set_files(3815)
X86_FOLDER = 'C:\\x86'
# The product's main program in the product folder.
MAIN_PROGRAM_FILE = 'Zedozivu +.exe'


class Installation:
    """The places of an installation under one install root."""

    def __init__(self, root='C:\\Program Files'):
        self.root = root
        self.product_folder = root + '\\Zedozivu'
        self.main_program = self.product_folder + '\\' + MAIN_PROGRAM_FILE
        self.x86_folder = X86_FOLDER

    def product_file(self, name):
        return self.product_folder + '\\' + name

    @staticmethod
    def links():
        """Every link file that a full set of shortcuts consists of."""
        menu = ALL_USERS_START_MENU + '\\Programs\\Zedozivu'
        return [ALL_USERS_DESKTOP + '\\' + PROGRAM_LINK, ALL_USERS_DESKTOP + '\\' + MANUAL_LINK,
                menu + '\\' + PROGRAM_LINK, menu + '\\' + MANUAL_LINK, ALL_USERS_STARTUP + '\\' + PROGRAM_LINK]

    @staticmethod
    def start_menu_folder():
        return ALL_USERS_START_MENU + '\\Programs\\Zedozivu'


def virtual_store_folder(s):
    """C:\\Users\\<user>\\AppData\\Local\\VirtualStore\\Program Files\\Zedozivu for the
    user that Wine reports (the host user running wine)."""
    r = s.wine('cmd.exe', '/c', 'echo %USERNAME%')
    user = r.stdout.strip()
    if not user or '%' in user:
        raise HarnessError('no user name from Wine: %r' % r.stdout)
    return 'C:\\Users\\' + user + '\\AppData\\Local\\VirtualStore\\Program Files\\Zedozivu'


def start_quiet(s, exe=None, timeout=30):
    """Starts a program (default: the setup program in C:\\zd-dist) as from
    a desktop: with the host's `wine`, not through the driver, so that it
    comes up as the active program, as one that a user starts does (the
    keyboard tests and the demo's screenshots need that). Its standard
    handles are the null device, as with the driver's starts. Returns its
    pid, which the test's tear-down ends like the driver's own starts."""
    exe = exe or DIST_WIN + '\\' + PROGRAM
    image = exe.rsplit('\\', 1)[-1]
    before = {p.pid for p in s.processes(image)}
    proc = subprocess.Popen(['wine', exe], env=s.env, cwd=os.path.dirname(s.host_path(exe)),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    _hosts.append(proc)
    deadline = time.time() + timeout * SLOWDOWN
    while True:
        new = [p.pid for p in s.processes(image) if p.pid not in before]
        if new:
            s.started.append(new[0])
            s.running(new[0])  # the driver holds a handle from now on, for its exit code
            return new[0]
        if proc.poll() is not None and proc.returncode != 0:
            raise HarnessError('wine %s ended with %d' % (exe, proc.returncode))
        if time.time() > deadline:
            raise HarnessError('%s did not start within %d s' % (exe, timeout))
        time.sleep(0.1)


_hosts = []


def reap():
    """Collects the host-side `wine` processes of start_quiet that have ended."""
    for proc in list(_hosts):
        if proc.poll() is not None:
            _hosts.remove(proc)


def install(s, root=None, unchecked=(), make_x86=True, timeout=120):
    """Installs the product with the program's own wizard, as a user would:
    welcome -> Setup -> Next -> (options unchecked) -> AgreementAccepted -> Finish,
    answers the messages, and waits for the program to end. shutdown.exe is
    the recording stand-in, so nothing restarts. With make_x86 the x86
    folder exists before the install (the install fills it but does not
    create it). Returns the Installation."""
    inst, pid, _ = start_install(s, root, unchecked, make_x86)
    finish_install(s, pid, timeout)
    return inst


def start_install(s, root=None, unchecked=(), make_x86=True, finish=True):
    """The first half of install(): the wizard up to the click on Finish
    (with finish=False: up to the options page, Finish enabled). Returns
    (Installation, pid, wizard window)."""
    inst = Installation(root or 'C:\\Program Files')
    s.put_standin('shutdown')
    if make_x86 and not s.file_exists(X86_FOLDER):
        s.wine('cmd.exe', '/c', 'mkdir', X86_FOLDER)
    pid = start_quiet(s)
    welcome = s.wait_window(WELCOME, timeout=30)
    s.click(welcome, 'Setup')
    wizard = s.wait_window(WIZARD, timeout=30)
    s.wait_until(lambda: s.visible(wizard, 'Next'), 15, 'the agreement page')
    if root is not None:
        s.set_text(wizard, 'PathBox', root)
    s.click(wizard, 'Next')
    s.wait_until(lambda: s.visible(wizard, 'AgreementAccepted'), 15, 'the options page')
    for name in unchecked:
        s.click(wizard, name)
        s.wait_until(lambda: s.checked(wizard, name) == 0, 10, name + ' to be unchecked')
    s.click(wizard, 'AgreementAccepted')
    s.wait_until(lambda: s.enabled(wizard, 'Finish'), 10, 'Finish to be enabled')
    if finish:
        s.click(wizard, 'Finish')
    return inst, pid, wizard


def finish_install(s, pid, timeout=120):
    """The second half of install(): answers Yes to the override question
    and OK to the success message and the restart prompt, and waits for the
    program to end."""
    box = s.wait_message(timeout, pid=pid)
    if box.text == OVERRIDE:
        s.answer(box, 'yes')
        s.wait_gone(box)
        box = s.wait_message(timeout, pid=pid)
    if (box.title, box.text) != (INSTALLED_TITLE, INSTALLED):
        raise HarnessError('the install did not succeed: %r %r' % (box.title, box.text))
    s.answer(box, 'ok')
    s.wait_gone(box)
    box = s.wait_message(timeout, pid=pid)
    if (box.title, box.text) != (RESTART_TITLE, RESTART):
        raise HarnessError('no restart prompt after the install: %r %r' % (box.title, box.text))
    s.answer(box, 'ok')
    s.wait_exit(pid, 30)


def messages_until(s, pid, last_title, timeout=60, screenshot=None):
    """Answers the message boxes of pid with OK, in order, up to and including
    the first one titled last_title; returns them all. screenshot(box, n) is
    called for each box before it is answered."""
    boxes = []
    while True:
        box = s.wait_message(timeout, pid=pid)
        boxes.append(box)
        if screenshot is not None:
            screenshot(box, len(boxes))
        s.answer(box, 'ok')
        s.wait_gone(box)
        if box.title == last_title:
            return boxes
        if len(boxes) > 50:
            raise HarnessError('more than 50 messages: %r' % (boxes[-3:],))


def link_names_target(s, link, target):
    """True when the link file carries the target path (as ANSI or UTF-16 text)."""
    data = s.read_file(link, binary=True).lower()
    t = target.lower()
    return t.encode('cp1252') in data or t.encode('utf-16-le') in data


def _pixels(png):
    """(x, y, (r, g, b)) of every pixel of a PNG, through ImageMagick."""
    out = subprocess.run(['convert', png, 'txt:-'], capture_output=True, text=True, timeout=60, check=True).stdout
    for line in out.splitlines():
        m = re.match(r'^(\d+),(\d+): \((\d+(?:\.\d+)?),(\d+(?:\.\d+)?),(\d+(?:\.\d+)?)', line)
        if m:
            yield int(m.group(1)), int(m.group(2)), tuple(int(float(v)) for v in m.group(3, 4, 5))


def text_box_columns(s, window, name, shot):
    """Screenshots a text box and reads which columns hold its text: returns
    (columns of dark text pixels, columns of highlight pixels). The selection
    highlight is the only coloured (not grey) thing in a text box."""
    path = s.screenshot(shot, s.control(window, name))
    pixels = list(_pixels(path))
    width = max(x for x, _, _ in pixels) + 1
    height = max(y for _, y, _ in pixels) + 1
    text, highlight = set(), set()
    for x, y, (r, g, b) in pixels:
        if x < 3 or y < 3 or x >= width - 3 or y >= height - 3:
            continue  # the box's border
        if max(r, g, b) - min(r, g, b) > 80:
            highlight.add(x)
        elif max(r, g, b) < 128:
            text.add(x)
    return text, highlight


def open_job(s, button, caption, root=None):
    """Starts the setup program and opens one job window from the welcome
    dialog ('Repair' -> REPAIR, 'Uninstall' -> UNINSTALL), with the
    install root typed when given. Returns (pid, welcome, window)."""
    pid = start_quiet(s)
    welcome = s.wait_window(WELCOME, timeout=30)
    s.click(welcome, button)
    window = s.wait_window(caption, timeout=30)
    if root is not None:
        s.set_text(window, 'PathBox', root)
    return pid, welcome, window
