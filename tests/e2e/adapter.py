"""An ELM327-like adapter double on the master side of a pseudo-terminal.

Like the real chip it echoes what it receives, ends every reply line with CR, follows a reply
with an empty line and the prompt ">", answers "ATZ" after a pause, prints "SEARCHING..." and
goes silent for longer than a second before the first reply to "0100", and answers "?" to
what it does not know. The console sends its commands without a line end, so besides a CR a
pause of `idle` seconds after the last byte also ends a command. "FLOOD <n>" sends n bytes
without a pause."""

import os
import select
import threading
import time

REPLIES = {
    "ATE0": "OK",
    "ATE1": "OK",
    "ATSP0": "OK",
    "ATDP": "AUTO, ISO 15765-4 (CAN 11/500)",
    "0100": "41 00 BE 3F A8 13",
    "010C": "41 0C 1A F8",
    "03": "43 01 03 01 00 00 00",
    "04": "44",
    "0902": "49 02 01 00 00 00 57\r49 02 02 56 57 5A 5A\r49 02 03 5A 31 4A 4D",
}


class Adapter:
    def __init__(self, pty, idle=0.15, reset_pause=0.6, search_pause=1.6):
        self.pty = pty
        self.idle = idle
        self.reset_pause = reset_pause
        self.search_pause = search_pause
        self.echo = True
        self.searched = False
        self.received = b""
        self.commands = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def stop(self):
        self._stop.set()
        self._thread.join(5)

    def _send(self, text):
        data = text if isinstance(text, bytes) else text.encode("latin-1")
        try:
            self.pty.write(data)
        except OSError:
            pass

    def _answer(self, command):
        self.commands.append(command)
        word = command.replace(" ", "").upper()
        if word == "ATZ":
            time.sleep(self.reset_pause)
            self.echo = True
            self.searched = False
            self._send("\r\rELM327 v1.5\r\r>")
            return
        if word.startswith("FLOOD"):
            count = int(word[5:] or "0")
            self._send(bytes(0x30 + i % 10 for i in range(count)))
            return
        if word in ("ATE0", "ATE1"):
            self.echo = word == "ATE1"
        if word == "0100" and not self.searched:
            self.searched = True
            self._send("SEARCHING...\r")
            time.sleep(self.search_pause)
        reply = REPLIES.get(word, "?")
        self._send(reply + "\r\r>")

    def _run(self):
        pending = b""
        last = time.monotonic()
        while not self._stop.is_set():
            ready, _, _ = select.select([self.pty.master], [], [], 0.02)
            now = time.monotonic()
            if ready:
                try:
                    data = os.read(self.pty.master, 4096)
                except OSError:
                    data = b""
                if data:
                    self.received += data
                    if self.echo:
                        self._send(data)
                    for byte in data:
                        if byte == 0x0D:
                            if pending:
                                self._answer(pending.decode("latin-1"))
                            pending = b""
                        else:
                            pending += bytes([byte])
                    last = now
                    continue
            if pending and now - last >= self.idle:
                self._answer(pending.decode("latin-1"))
                pending = b""
