"""The harness itself: what the end-to-end tests rely on in their display."""

import ctypes
import ctypes.util
import time

from harness import ConsoleTest


class Harness(ConsoleTest):
    def test_display_keeps_serving_when_its_last_client_leaves(self):
        # An X server resets when its last client leaves, and drops the clients that connect
        # meanwhile: a console starting then ends in Qt's abort. Tests poll with short-lived
        # clients (xdotool), so their display must never reset.
        x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        name = self.display.name.encode()

        first = x11.XOpenDisplay(name)
        self.assertTrue(first)
        x11.XInternAtom(first, b"OBD_E2E_PROBE", 0)
        x11.XSync(first, 0)
        x11.XCloseDisplay(first)
        # A reset shows within milliseconds: the atom is gone, or a client is refused.
        for _ in range(20):
            client = x11.XOpenDisplay(name)
            self.assertTrue(client, "the display refused a client")
            atom = x11.XInternAtom(client, b"OBD_E2E_PROBE", 1)
            x11.XCloseDisplay(client)
            self.assertNotEqual(atom, 0, "the display was reset when its last client left")
            time.sleep(0.1)


if __name__ == "__main__":
    import unittest
    unittest.main()
