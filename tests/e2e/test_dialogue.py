"""Send and read end to end: the console talks to an ELM327-like adapter double on a
pseudo-terminal; the pane is then saved to "save.txt" and compared byte for byte. Under a
file-size limit, a save or a settings write beyond it fails with a box and the program goes on."""

import os
import signal
import time
import unittest

from adapter import Adapter
from harness import (ConsoleTest, MainWindow, close_request, key, visible_titles, wait_gone,
                     wait_window)

TITLE = "OBDII-diagnostika automobilu (COM7)"
SAVED = "Data uložena do souboru save.txt"


class Dialogue(ConsoleTest):
    def setUp(self):
        super().setUp()
        self.port = self.pty()
        self.adapter = Adapter(self.port)
        self.addCleanup(self.adapter.stop)
        self.write_file("QUORL.INI", b"[PORT]\nPort=7\n")
        self.console = self.start({7: self.port.path})
        self.window = MainWindow(self.display, wait_window(self.display, TITLE))

    def tearDown(self):
        close_request(self.display, self.window.window)
        self.assertEqual(self.console.wait(), 0)

    def send(self, command):
        self.window.type("Edit1", command)
        self.window.click("Button2")

    def read(self):
        """Clicks the read button and waits until the command has ended (a second of silence)."""
        self.window.click("Button1")
        time.sleep(0.3)
        # The window takes no input while it reads: the save below waits for the read to end.

    def saved_pane(self):
        self.window.click("Button4")
        box = wait_window(self.display, "Rizovivuzov UDEVI")
        key(self.display, box, "Return")
        return self.read_file("save.txt")

    def test_reset_command_and_its_reply(self):
        self.send("ATZ")
        self.read()
        self.assertEqual(self.saved_pane(),
                         "Příkaz:ATZ\r\n".encode("cp1250") + b"ATZ\r\n\r\nELM327 v1.5\r\n\r\n>")
        self.assertEqual(self.adapter.received, b"ATZ", "no line end is added")

    def test_search_pause_ends_the_first_read(self):
        self.send("0100")
        self.read()
        first = self.saved_pane()
        self.assertTrue(first.endswith(b"0100SEARCHING...\r\n"), first)
        self.read()
        self.assertTrue(self.saved_pane().endswith(b"SEARCHING...\r\n41 00 BE 3F A8 13\r\n\r\n>"))

    def test_unknown_command_and_a_flood(self):
        self.send("AT@@")
        self.read()
        self.send("FLOOD 200000")
        self.read()
        pane = self.saved_pane()
        self.assertIn(b"AT@@?\r\n\r\n>", pane)
        flood = bytes(0x30 + i % 10 for i in range(200000))
        # The prompt ends the first reply without a line break, so the next command's line
        # is not ended either and the echo and the flood continue it.
        self.assertTrue(pane.endswith(b">\r\n" + "Příkaz:FLOOD 200000".encode("cp1250") + b"FLOOD 200000" + flood))


class FileSizeLimit(ConsoleTest):
    BOX = "Rizovivuzov UDEVI"
    SETTINGS = b"[PORT]\nPort=7\n[Other]\nKey=" + b"v" * 20000 + b"\n"

    def box(self):
        """Waits for the program's message box and closes it with Enter."""
        key(self.display, wait_window(self.display, self.BOX), "Return")
        wait_gone(self.display, self.BOX)

    def ignored_signals(self, console):
        with open(f"/proc/{console.proc.pid}/status") as status:
            mask = next(int(line.split()[1], 16) for line in status if line.startswith("SigIgn:"))
        return {s for s in (signal.SIGPIPE, signal.SIGXFSZ) if mask & (1 << (s - 1))}

    def test_a_write_beyond_the_limit_fails_with_its_box_and_keeps_the_old_file(self):
        for name in ("save.txt", "QUORL.INI"):
            with self.subTest(file=name):
                port, other = self.pty(), self.pty()
                self.write_file("QUORL.INI", self.SETTINGS)
                self.write_file("save.txt", b"old content")
                self.write_file("load.txt", b"0123456789ABCDEFGHI\r\n" * 2500)  # 52,500 bytes
                console = self.start({7: port.path, 12: other.path}, fsize=10000)
                window = MainWindow(self.display, wait_window(self.display, TITLE))
                if name == "save.txt":
                    window.click("Button3")
                    self.box()
                    window.click("Button4")
                    self.box()  # "Nastala chyba pri zapisu do souboru"
                else:
                    window.choose("Nastaveni", 0)
                    dialog = wait_window(self.display, "Nastavení")
                    key(self.display, dialog, "Down", "Return")  # COM12, OK
                    self.box()  # "Unable to write to <path>."
                    self.assertIn("Nastavení", visible_titles(self.display))
                    key(self.display, dialog, "Escape")
                self.assertTrue(console.running())
                # Nor does a write to a port whose device went away end it.
                self.assertEqual(self.ignored_signals(console), {signal.SIGPIPE, signal.SIGXFSZ})
                self.assertEqual(self.read_file("save.txt"), b"old content")
                self.assertEqual(self.read_file("QUORL.INI"), self.SETTINGS)
                self.assertEqual(sorted(os.listdir(self.dir)), ["QUORL.INI", "load.txt", "save.txt"])
                close_request(self.display, window.window)
                self.assertEqual(console.wait(), 0, console.stderr)


if __name__ == "__main__":
    unittest.main()
