"""Start-up time: from the start of the process to the main window mapped on the X display.

Runs the console N times on its own Xvfb display with its port on a pseudo-terminal, and
reports the median and the spread. The console runs in a private mount namespace (for its
port link); the cost of entering it is measured alone and reported beside the figure."""

import ctypes
import ctypes.util
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import harness  # noqa: E402

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY = 1 << 19


class XWatch:
    """Reports windows mapped on the root window of a display, with their names."""

    def __init__(self, display_name):
        self.x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(display_name.encode())
        root = self.x.XDefaultRootWindow(self.dpy)
        self.x.XSelectInput(self.dpy, root, SUBSTRUCTURE_NOTIFY)
        self.x.XFlush(self.dpy)
        self.fd = self.x.XConnectionNumber(self.dpy)

    def wait_mapped(self, title, timeout=20.0):
        event = (ctypes.c_long * 24)()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while self.x.XPending(self.dpy):
                self.x.XNextEvent(self.dpy, event)
                if event[0] & 0xFFFFFFFF == MAP_NOTIFY:
                    now = time.monotonic()
                    window = ctypes.c_ulong(event[5]).value  # XMapEvent.window
                    name = ctypes.c_char_p()
                    if self.x.XFetchName(self.dpy, window, ctypes.byref(name)) and name.value:
                        if name.value.decode("utf-8", "replace") == title:
                            return now
            select.select([self.fd], [], [], 0.05)
        raise TimeoutError(title)


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("OBD_BINARY", "")
    runs = int(os.environ.get("RUNS", "15"))
    harness.BINARY = os.path.abspath(binary)  # the console starts in a folder of its own
    display = harness.Display()
    port = harness.Pty()
    work = tempfile.mkdtemp(prefix="obd-bench-")
    try:
        watch = XWatch(display.name)
        title = "OBDII-diagnostika automobilu (COM1)"
        times = []
        for _ in range(runs):
            start = time.monotonic()
            console = harness.Console(display, work, {1: port.path})
            mapped = watch.wait_mapped(title)
            times.append((mapped - start) * 1000)
            harness.close_request(display, harness.wait_window(display, title))
            console.wait()
        overhead = []
        for _ in range(runs):
            start = time.monotonic()
            subprocess.run(["unshare", "-Urm", "sh", "-c", 'mount -t tmpfs tmpfs /root; exec true'], check=True)
            overhead.append((time.monotonic() - start) * 1000)
    finally:
        display.close()
        port.close()
        shutil.rmtree(work, ignore_errors=True)
    median = statistics.median(times)
    print(f"start-up to the mapped main window: median {median:.1f} ms "
          f"(min {min(times):.1f}, max {max(times):.1f}, {runs} runs)")
    print(f"  of which entering the test namespace: median {statistics.median(overhead):.1f} ms")


if __name__ == "__main__":
    main()
