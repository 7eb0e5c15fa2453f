"""Start-up as a process: the caption, the port settings dialog in place of the main window,
the settings file, exclusive access, exit codes."""

import os
import signal
import subprocess
import termios
import threading
import time
import unittest

from harness import ConsoleTest, MainWindow, close_request, key, visible_titles, wait_window

MAIN = "OBDII-diagnostika automobilu (COM{})"
DIALOG = "Nastavení"


class Startup(ConsoleTest):
    def test_caption_names_the_configured_port_and_the_line_is_set(self):
        for value, number in (("7", 7), ("007", 7), ("0x0A", 10), ("$1F", 31)):
            with self.subTest(value=value):
                port = self.pty()
                self.write_file("QUORL.INI", f"[PORT]\nPort={value}\n".encode())
                console = self.start({number: port.path})
                window = wait_window(self.display, MAIN.format(number))
                self.assertNotIn(DIALOG, visible_titles(self.display))
                iflag, oflag, cflag, lflag, ispeed, ospeed, cc = port.settings()
                self.assertEqual((ispeed, ospeed), (termios.B9600, termios.B9600))
                self.assertEqual(cflag & termios.CSIZE, termios.CS8)
                self.assertFalse(cflag & (termios.PARENB | termios.CSTOPB))
                self.assertFalse(lflag & (termios.ICANON | termios.ECHO | termios.ISIG))
                self.assertFalse(iflag & (termios.ICRNL | termios.IXON | termios.INLCR))
                close_request(self.display, window)
                self.assertEqual(console.wait(), 0, console.stderr)

    def test_fixed_frames_offer_no_resizing_to_the_window_manager(self):
        # _MOTIF_WM_HINTS: flags, functions, decorations. Functions: 2 resize, 4 move,
        # 8 minimise, 16 maximise, 32 close; decorations: 2 border, 4 resize handles, 8 title,
        # 16 menu, 32 minimise, 64 maximise.
        def hints(window):
            out = subprocess.run(["xprop", "-id", window, "_MOTIF_WM_HINTS"], env=self.display.env(),
                                 capture_output=True, text=True, timeout=20).stdout
            return [int(v, 0) for v in out.split("=", 1)[1].split(",")][:3]

        port = self.pty()
        self.write_file("QUORL.INI", b"[PORT]\nPort=7\n")
        console = self.start({7: port.path})
        window = wait_window(self.display, MAIN.format(7))
        self.assertEqual(hints(window), [3, 4 | 8 | 32, 2 | 8 | 16 | 32])
        close_request(self.display, window)
        self.assertEqual(console.wait(), 0)
        # The port settings dialog: moved, nothing else; a border and a title.
        console = self.start()
        dialog = wait_window(self.display, DIALOG)
        self.assertEqual(hints(dialog), [3, 4, 2 | 8])
        key(self.display, dialog, "Escape")
        self.assertEqual(console.wait(), 0)

    def test_missing_settings_file_opens_port_1(self):
        port = self.pty()
        console = self.start({1: port.path})
        window = wait_window(self.display, MAIN.format(1))
        close_request(self.display, window)
        self.assertEqual(console.wait(), 0)
        self.assertFalse(self.exists("QUORL.INI"))

    def test_settings_file_beside_the_program_is_not_read(self):
        # Only the current folder counts: the folder of the program has none, and a file in
        # another folder is not looked at.
        port = self.pty()
        other = os.path.join(self.dir, "elsewhere")
        os.mkdir(other)
        self.write_file("QUORL.INI", b"[PORT]\nPort=7\n")
        console = self.start({1: port.path}, cwd=other)
        close_request(self.display, wait_window(self.display, MAIN.format(1)))
        self.assertEqual(console.wait(), 0)

    def test_port_that_cannot_be_opened_gives_only_the_dialog(self):
        settings = b"; kept as it is\n[PORT]\nPort=7\n"
        for how in ("escape", "close request", "storno click"):
            with self.subTest(how=how):
                self.write_file("QUORL.INI", settings)
                console = self.start()
                dialog = wait_window(self.display, DIALOG)
                time.sleep(0.2)
                self.assertEqual(visible_titles(self.display), [DIALOG])
                if how == "escape":
                    key(self.display, dialog, "Escape")
                elif how == "close request":
                    close_request(self.display, dialog)
                else:
                    key(self.display, dialog, "Tab", "Tab", "Return")  # Porty, OK, Storno
                self.assertEqual(console.wait(), 0)
                self.assertEqual(self.read_file("QUORL.INI"), settings)
                # One line on the error output says why; the dialog's probes say nothing.
                lines = [l for l in console.stderr.splitlines() if l.startswith("obdii-diagnostika: ")]
                self.assertEqual(len(lines), 1, console.stderr)
                self.assertTrue(lines[0].startswith("obdii-diagnostika: COM7 ("), lines[0])

    def test_ok_in_the_dialog_stores_the_chosen_port_and_ends(self):
        port5, port12 = self.pty(), self.pty()
        self.write_file("QUORL.INI", b"[Other]\nKey=Value\n[PORT]\nPort=300\n")
        # Port 300 has no device; the dialog lists COM1 (preset), COM5 and COM12.
        console = self.start({5: port5.path, 12: port12.path})
        dialog = wait_window(self.display, DIALOG)
        key(self.display, dialog, "Down", "Down", "Return")
        box = wait_window(self.display, "QUORL")
        key(self.display, box, "Return")
        self.assertEqual(console.wait(), 0)
        self.assertEqual(self.read_file("QUORL.INI"), b"[Other]\nKey=Value\n[PORT]\nPort=12\n")

    def test_second_copy_is_refused_the_port(self):
        port = self.pty()
        self.write_file("QUORL.INI", b"[PORT]\nPort=7\n")
        first = self.start({7: port.path})
        main = wait_window(self.display, MAIN.format(7))
        second = self.start({7: port.path})
        dialog = wait_window(self.display, DIALOG)
        key(self.display, dialog, "Escape")
        self.assertEqual(second.wait(), 0)
        self.assertTrue(first.running())
        close_request(self.display, main)
        self.assertEqual(first.wait(), 0)
        # Free again once the first copy has ended.
        third = self.start({7: port.path})
        close_request(self.display, wait_window(self.display, MAIN.format(7)))
        self.assertEqual(third.wait(), 0)

    def test_port_that_another_program_holds_gives_the_dialog_and_keeps_its_line(self):
        for holder in ("open without a lock", "minicom's lock file", "Qt's lock file"):
            with self.subTest(holder=holder):
                port = self.pty()
                attributes = port.settings()
                attributes[4] = attributes[5] = termios.B19200
                termios.tcsetattr(port.slave, termios.TCSANOW, attributes)
                name = port.path[len("/dev/"):].replace("/", "_")
                lock = f"/run/lock/LCK..{name}"
                self.write_file("QUORL.INI", b"[PORT]\nPort=7\n")
                if holder == "open without a lock":
                    # Started beside the console: processes outside its user namespace are
                    # not visible to it, as other users' are not.
                    console = self.start({7: port.path}, beside=f'sleep 60 < "{port.path}"')
                    other = None
                else:
                    other = subprocess.Popen(["sleep", "60"])
                    with open(lock, "w") as f:
                        f.write(f"{other.pid:10d}\n" if "minicom" in holder
                                else f"{other.pid}\nqtapp\n\n")
                    console = self.start({7: port.path})
                try:
                    dialog = wait_window(self.display, DIALOG)
                    self.assertNotIn(MAIN.format(7), visible_titles(self.display))
                    key(self.display, dialog, "Escape")
                    self.assertEqual(console.wait(), 0)
                    self.assertEqual(port.settings()[4:6], [termios.B19200, termios.B19200])
                finally:
                    console.kill()
                    if other:
                        other.kill()
                        other.wait()
                    else:
                        os.kill(int(self.read_file("beside.pid")), signal.SIGKILL)
                    if os.path.exists(lock):
                        os.unlink(lock)

    def test_no_stale_lock_after_the_holder_is_killed(self):
        port = self.pty()
        self.write_file("QUORL.INI", b"[PORT]\nPort=7\n")
        first = self.start({7: port.path})
        wait_window(self.display, MAIN.format(7))
        first.proc.send_signal(signal.SIGKILL)
        first.wait()
        again = self.start({7: port.path})
        close_request(self.display, wait_window(self.display, MAIN.format(7)))
        self.assertEqual(again.wait(), 0)

    def test_terminating_signals_remove_the_lock_and_free_the_port(self):
        # Also in the middle of a read that never ends: the adapter never pauses for a second.
        for number, during_read in ((signal.SIGTERM, False), (signal.SIGTERM, True),
                                    (signal.SIGINT, False), (signal.SIGINT, True),
                                    (signal.SIGHUP, False), (signal.SIGHUP, True)):
            with self.subTest(signal=number.name, during_read=during_read):
                port = self.pty()
                self.write_file("QUORL.INI", b"[PORT]\nPort=7\n")
                name = port.path[len("/dev/"):]
                locks = [f"/run/lock/LCK..{name.replace('/', '_')}",
                         f"/run/lock/LCK..{os.path.basename(name)}"]
                console = self.start({7: port.path})
                window = MainWindow(self.display, wait_window(self.display, MAIN.format(7)))
                self.assertTrue(all(os.path.exists(lock) for lock in locks), locks)
                stop = threading.Event()
                if during_read:
                    def stream():
                        while not stop.wait(0.1):
                            port.write(b"4")
                    feeder = threading.Thread(target=stream)
                    feeder.start()
                    window.click("Button1")
                    port.read(timeout=1.0)  # the read goes on
                console.proc.send_signal(number)
                code = console.wait()
                stop.set()
                if during_read:
                    feeder.join()
                self.assertEqual(code, -number, console.stderr)
                self.assertEqual([lock for lock in locks if os.path.exists(lock)], [])
                again = self.start({7: port.path})
                close_request(self.display, wait_window(self.display, MAIN.format(7)))
                self.assertEqual(again.wait(), 0)


if __name__ == "__main__":
    unittest.main()
