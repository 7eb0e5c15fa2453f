"""The menu as a user drives it: Exit, and the port settings dialog opened from the menu, whose
OK stores the port and ends the program after its box while Storno keeps it running."""

import unittest

from harness import ConsoleTest, MainWindow, key, wait_gone, wait_window

TITLE = "OBDII-diagnostika automobilu (COM7)"


class Menu(ConsoleTest):
    def setUp(self):
        super().setUp()
        self.port, self.other = self.pty(), self.pty()
        self.write_file("QUORL.INI", b"[PORT]\nPort=7\n")
        self.console = self.start({7: self.port.path, 12: self.other.path})
        self.window = MainWindow(self.display, wait_window(self.display, TITLE))

    def test_exit_ends_the_program(self):
        self.window.choose("Soubor", 0)
        self.assertEqual(self.console.wait(), 0)
        self.assertEqual(self.read_file("QUORL.INI"), b"[PORT]\nPort=7\n")
        again = self.start({7: self.port.path})  # the port is free again
        wait_window(self.display, TITLE)
        self.window = MainWindow(self.display, wait_window(self.display, TITLE))
        self.window.choose("Soubor", 0)
        self.assertEqual(again.wait(), 0)

    def test_port_dialog_storno_then_ok(self):
        self.window.choose("Nastaveni", 0)
        dialog = wait_window(self.display, "Nastavení")
        key(self.display, dialog, "Escape")
        wait_gone(self.display, "Nastavení")
        self.assertTrue(self.console.running())
        self.window.choose("Nastaveni", 0)
        dialog = wait_window(self.display, "Nastavení")
        # The list holds COM7 (in use, selected) and COM12; Down picks COM12.
        key(self.display, dialog, "Down", "Return")
        box = wait_window(self.display, "QUORL")
        key(self.display, box, "Return")
        self.assertEqual(self.console.wait(), 0)
        self.assertEqual(self.read_file("QUORL.INI"), b"[PORT]\nPort=12\n")


if __name__ == "__main__":
    unittest.main()
