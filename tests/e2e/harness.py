"""End-to-end harness: runs the built console as a user would, on its own virtual X display,
in a private mount namespace whose home folder holds the port links that a test makes, so
that a test never touches a real serial port or the real home folder."""

import ctypes
import ctypes.util
import glob
import os
import pty
import select
import shutil
import signal
import subprocess
import tempfile
import termios
import time
import tty
import unittest

BINARY = os.environ.get("OBD_BINARY", "")
HERE = os.path.dirname(os.path.abspath(__file__))


class Display:
    """An Xvfb server on a free display number."""

    def __init__(self):
        read_fd, write_fd = os.pipe()
        # -noreset: by default the server resets when its last client leaves (each xdotool
        # call is a client) and drops whoever connects meanwhile, a console starting up too.
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_fd], [], [], 0.5)
            if ready:
                chunk = os.read(read_fd, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_fd)
        if not number.strip():
            self.proc.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()
        self.consoles = []  # the consoles started on it, for the report of a failed wait

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        env.pop("XAUTHORITY", None)
        env.pop("QT_QPA_PLATFORM", None)
        return env

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


LOCK_FOLDER = "/run/lock"


class Pty:
    """A pseudo-terminal pair; the test holds the master and keeps a slave open. It takes no
    lock files over from the last user of its number and leaves none behind."""

    def __init__(self):
        self.master, self.slave = pty.openpty()
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)
        os.set_blocking(self.master, False)
        self.remove_locks()

    def remove_locks(self):
        """Removes the lock files under the terminal's names, as the console writes them: a
        killed console leaves its own, and PIDs are soon reused. A number that is ours has no
        other holder."""
        rdev = os.stat(self.path).st_rdev
        below = self.path[len("/dev/"):]
        names = {"LCK.." + os.path.basename(below), "LCK.." + below.replace("/", "_"),
                 "LCK.%03u.%03u" % (os.major(rdev), os.minor(rdev))}
        for name in names:
            lock = os.path.join(LOCK_FOLDER, name)
            for path in [lock] + glob.glob(glob.escape(lock) + ".tmp*"):
                try:
                    os.unlink(path)
                except FileNotFoundError:
                    pass

    def read(self, timeout=1.0, until=None):
        """Bytes that arrived at the master within `timeout`, or until `until` many came."""
        data = b""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0 or (until is not None and len(data) >= until):
                return data
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                try:
                    data += os.read(self.master, 65536)
                except OSError:
                    return data

    def write(self, data):
        view = memoryview(data)
        while view:
            _, ready, _ = select.select([], [self.master], [], 5)
            if not ready:
                raise TimeoutError("pty full")
            n = os.write(self.master, view)
            view = view[n:]

    def settings(self):
        return termios.tcgetattr(self.master)

    def close(self):
        if self.master < 0:
            return
        self.remove_locks()  # while the number is still ours
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass
        self.master = self.slave = -1


def _home_of_namespace_root():
    # Inside the namespace the program runs as uid 0 and takes that user's home folder.
    import pwd
    return pwd.getpwuid(0).pw_dir


class Console:
    """The console started in `cwd` with COM links {number: device path}, optionally under a
    file-size limit of `fsize` bytes."""

    def __init__(self, display, cwd, links=None, etc_links=None, fsize=None, beside=None):
        self.cwd = cwd
        home = _home_of_namespace_root()
        lines = ["set -e", f'mount -t tmpfs tmpfs "{home}"',
                 f'mkdir -p "{home}/.config/obdii-diagnostika/ports"']
        for number, target in (links or {}).items():
            lines.append(f'ln -s "{target}" "{home}/.config/obdii-diagnostika/ports/COM{number}"')
        if os.path.isdir("/etc/obdii-diagnostika") or etc_links:
            lines.append("mkdir -p /etc/obdii-diagnostika 2>/dev/null || true")
            lines.append("mount -t tmpfs tmpfs /etc/obdii-diagnostika")
            lines.append("mkdir -p /etc/obdii-diagnostika/ports")
            for number, target in (etc_links or {}).items():
                lines.append(f'ln -s "{target}" "/etc/obdii-diagnostika/ports/COM{number}"')
        lines.append(f'cd "{cwd}"')
        if beside:  # another program in the console's namespace, where it can see it
            lines.append(f'{beside} >/dev/null 2>&1 &')
            lines.append('echo $! > beside.pid')
        limit = f"prlimit --fsize={fsize} " if fsize else ""  # the largest file it may write
        lines.append(f'exec {limit}"{BINARY}"')
        env = display.env()
        env["HOME"] = home
        self.proc = subprocess.Popen(["unshare", "-Urm", "sh", "-c", "\n".join(lines)],
                                     env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.display = display
        display.consoles.append(self)

    def wait(self, timeout=60):
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise
        self.stderr = err.decode(errors="replace")
        return self.proc.returncode

    def running(self):
        return self.proc.poll() is None

    def report(self):
        """How an ended console ended: its exit status and the end of its error output."""
        if not hasattr(self, "stderr"):
            self.wait(5)
        return f"exit status {self.proc.returncode}: {self.stderr.strip()[-1000:]}"

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.communicate()


def xdotool(display, *args, timeout=20):
    out = subprocess.run(["xdotool", *args], env=display.env(), capture_output=True,
                         timeout=timeout, text=True)
    return out.stdout.strip()


# A sanitizer build on a machine busy with other tests starts slowly.
WINDOW_TIMEOUT = float(os.environ.get("OBD_WINDOW_TIMEOUT", "45"))


def wait_window(display, title, timeout=None):
    """The id of the first visible window titled exactly `title`."""
    deadline = time.monotonic() + (timeout or WINDOW_TIMEOUT)
    pattern = "^" + "".join("\\" + c if c in "().[]^$*+?{}|\\" else c for c in title) + "$"
    while time.monotonic() < deadline:
        ids = xdotool(display, "search", "--onlyvisible", "--name", pattern).split()
        if ids:
            return ids[0]
        time.sleep(0.05)
    ended = [c.report() for c in display.consoles if not c.running()]
    raise AssertionError(f"no window titled {title!r}; visible: {visible_titles(display)}; "
                         f"consoles ended: {ended}")


def wait_gone(display, title, timeout=None):
    """Waits until no visible window is titled exactly `title`."""
    deadline = time.monotonic() + (timeout or WINDOW_TIMEOUT)
    while title in visible_titles(display):
        if time.monotonic() > deadline:
            raise AssertionError(f"the window titled {title!r} stays")
        time.sleep(0.05)


def visible_titles(display):
    ids = xdotool(display, "search", "--onlyvisible", "--name", ".*").split()
    return sorted(filter(None, (xdotool(display, "getwindowname", i) for i in ids)))


def key(display, window, *keys):
    """Real key presses (XTEST) into `window`, given the focus first; keys sent to a window as
    synthetic events are not what a user makes, and Qt treats them differently."""
    xdotool(display, "windowfocus", "--sync", window)
    xdotool(display, "key", *keys)


def close_request(display, window):
    """Sends WM_DELETE_WINDOW, as a window manager does for the close box."""
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XInternAtom.restype = ctypes.c_ulong
    dpy = x11.XOpenDisplay(display.name.encode())
    if not dpy:
        raise RuntimeError("cannot open display")

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                    ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                    ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    protocols = x11.XInternAtom(ctypes.c_void_p(dpy), b"WM_PROTOCOLS", 0)
    delete = x11.XInternAtom(ctypes.c_void_p(dpy), b"WM_DELETE_WINDOW", 0)
    ev = Event()
    ev.xclient.type = 33  # ClientMessage
    ev.xclient.window = int(window)
    ev.xclient.message_type = protocols
    ev.xclient.format = 32
    ev.xclient.data[0] = delete
    ev.xclient.data[1] = 0  # CurrentTime
    x11.XSendEvent(ctypes.c_void_p(dpy), ctypes.c_ulong(int(window)), 0, 0, ctypes.byref(ev))
    x11.XFlush(ctypes.c_void_p(dpy))
    x11.XCloseDisplay(ctypes.c_void_p(dpy))


def screenshot(display, path):
    subprocess.run(["import", "-window", "root", path], env=display.env(), check=True, timeout=30)


class ConsoleTest(unittest.TestCase):
    """Each test gets its own display, working folder and clean-up."""

    def setUp(self):
        if not BINARY or not os.path.exists(BINARY):
            self.skipTest("OBD_BINARY is not set")
        self.display = Display()
        self.addCleanup(self.display.close)
        self.dir = tempfile.mkdtemp(prefix="obd-e2e-")
        os.chmod(self.dir, 0o755)
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.consoles = []
        self.addCleanup(self._kill_consoles)

    def _kill_consoles(self):
        for c in self.consoles:
            c.kill()

    def start(self, links=None, cwd=None, **kw):
        c = Console(self.display, cwd or self.dir, links, **kw)
        self.consoles.append(c)
        return c

    def pty(self):
        p = Pty()
        self.addCleanup(p.close)
        self.addCleanup(self._kill_consoles)  # first: a killed console leaves its lock files
        return p

    def write_file(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)

    def read_file(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.exists(os.path.join(self.dir, name))


class MainWindow:
    """Clicks and typing on the main window at the places its layout gives."""

    CLIENT_HEIGHT = 745
    PLACES = {  # the centre of each control, in client-area pixels
        "Edit1": (140, 610), "Button1": (204, 644), "Button2": (76, 644),
        "Button3": (428, 36), "Button4": (428, 68), "Button5": (428, 100),
        "Button6": (844, 676), "Button7": (844, 180), "Edit2": (844, 218), "Edit3": (728, 146),
        "Memo1": (428, 440),
    }

    def __init__(self, display, window):
        self.display = display
        self.window = window
        geometry = xdotool(display, "getwindowgeometry", "--shell", window)
        values = dict(line.split("=") for line in geometry.splitlines() if "=" in line)
        self.menu_height = int(values["HEIGHT"]) - self.CLIENT_HEIGHT

    MENUS = {"Soubor": 30, "Nastaveni": 88, "Napoveda": 152, "Oprogramu1": 218}  # x of each title

    def choose(self, menu, item_index):
        """Opens a menu of the menu bar with the mouse and chooses its item with the keyboard."""
        xdotool(self.display, "mousemove", "--window", self.window, str(self.MENUS[menu]),
                str(self.menu_height // 2))
        xdotool(self.display, "click", "1")
        time.sleep(0.3)
        xdotool(self.display, "key", *(["Down"] * (item_index + 1)), "Return")

    def click(self, name):
        x, y = self.PLACES[name]
        xdotool(self.display, "mousemove", "--window", self.window, str(x), str(y + self.menu_height))
        xdotool(self.display, "click", "1")

    def type(self, name, text):
        self.click(name)
        xdotool(self.display, "key", "ctrl+a", "BackSpace")
        xdotool(self.display, "type", "--delay", "5", text)
