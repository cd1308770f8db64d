#!/usr/bin/env python3
"""The viewer beside less on the same 32,700-byte file in an 80x25 pseudo
terminal, in one run: bytes sent to the terminal per Down and per Up key, the
time from the key to the last byte of the update, and resident memory.

  bench/scripts/viewr_vs_less.py [BUILD_DIR] [KEYS]   (defaults: build, 100)

The keys are what a terminal sends: once a program has switched the cursor
keys to application mode (less does, with its keypad string "smkx"), Down and
Up are terminfo's "kcud1" and "kcuu1" (ESC O B, ESC O A); before that, and for
a program that never switches, ESC [ B and ESC [ A. Every byte the program
writes goes through libvterm, an 80x25 terminal, and after each key the first
and the last text row must show the lines that a one-line scroll brings there;
a program that did not scroll stops the run with an error rather than give a
figure. less runs twice: with the cursor keys and with its own j and k."""
import ctypes
import ctypes.util
import curses
import fcntl
import os
import pty
import re
import select
import statistics
import struct
import sys
import tempfile
import termios
import time

ROWS, COLS = 25, 80
TERM = "xterm-256color"
QUIET = 0.03  # seconds of silence that end an update


class VTermRect(ctypes.Structure):
    _fields_ = [("start_row", ctypes.c_int), ("end_row", ctypes.c_int),
                ("start_col", ctypes.c_int), ("end_col", ctypes.c_int)]


class Terminal:
    """An 80x25 terminal screen (libvterm) fed with what a program writes."""

    def __init__(self):
        name = ctypes.util.find_library("vterm")
        if not name:
            sys.exit("viewr_vs_less: libvterm not found (package libvterm0)")
        lib = ctypes.CDLL(name)
        lib.vterm_new.restype = ctypes.c_void_p
        lib.vterm_new.argtypes = [ctypes.c_int, ctypes.c_int]
        lib.vterm_set_utf8.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.vterm_obtain_screen.restype = ctypes.c_void_p
        lib.vterm_obtain_screen.argtypes = [ctypes.c_void_p]
        lib.vterm_screen_reset.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.vterm_input_write.restype = ctypes.c_size_t
        lib.vterm_input_write.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
        lib.vterm_screen_get_text.restype = ctypes.c_size_t
        lib.vterm_screen_get_text.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                              VTermRect]
        lib.vterm_free.argtypes = [ctypes.c_void_p]
        self.lib = lib
        self.vt = lib.vterm_new(ROWS, COLS)
        lib.vterm_set_utf8(self.vt, 1)
        self.screen = lib.vterm_obtain_screen(self.vt)
        lib.vterm_screen_reset(self.screen, 1)
        self.out = bytearray()  # everything the program wrote

    def feed(self, data):
        self.out += data
        self.lib.vterm_input_write(self.vt, bytes(data), len(data))

    def row(self, r):
        buf = ctypes.create_string_buffer(COLS * 4 + 1)
        n = self.lib.vterm_screen_get_text(self.screen, buf, len(buf), VTermRect(r, r + 1, 0, COLS))
        return buf.raw[:n].decode("utf-8", "replace")

    def application_cursor_keys(self):
        """True when the last DECCKM the program sent (CSI ? 1 h / l) set it."""
        mode = False
        for m in re.finditer(rb"\x1b\[\?([0-9;]*)([hl])", self.out):
            if b"1" in m.group(1).split(b";"):
                mode = m.group(2) == b"h"
        return mode

    def close(self):
        self.lib.vterm_free(self.vt)


def make_file():
    words = ("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod "
             "tempor incididunt ut labore")
    out, i = b"", 1
    while len(out) < 32700:
        out += b"%5d  %s\r\n" % (i, words[: 20 + (i * 37) % 50].encode())
        i += 1
    out = out[:32700]
    f = tempfile.NamedTemporaryFile(suffix=".txt", delete=False)
    f.write(out)
    f.close()
    return f.name, [l.decode() for l in out.split(b"\r\n")]


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


class Program:
    """A program on a pseudo terminal of 80x25 whose output feeds a Terminal."""

    def __init__(self, argv):
        self.term = Terminal()
        pid, fd = pty.fork()
        if pid == 0:
            for v in ("PC_DISPLAY", "PC_KEYS", "PC_SNAPSHOTS", "PC_CONSOLE", "PC_TRACE", "PC_TEXT",
                      "LESS", "LESSOPEN", "LESSCLOSE"):
                os.environ.pop(v, None)
            os.environ.update(TERM=TERM, LANG="C.UTF-8", LC_ALL="C.UTF-8")
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
            os.execvp(argv[0], argv)
        self.pid, self.fd = pid, fd

    def drain(self, quiet):
        """Reads until the program has been quiet for `quiet` seconds: the bytes
        and the time the last one came (None when none came)."""
        total, last = 0, None
        while select.select([self.fd], [], [], quiet)[0]:
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                break
            if not data:
                break
            last = time.perf_counter()
            total += len(data)
            self.term.feed(data)
        return total, last

    def key(self, name, letters):
        """The bytes a terminal sends for Down or Up (or `letters` when given)."""
        if letters:
            return letters
        cap, final = ("kcud1", b"B") if name == "down" else ("kcuu1", b"A")
        if self.term.application_cursor_keys():
            return curses.tigetstr(cap)
        return b"\x1b[" + final

    def stop(self, quit_key):
        os.write(self.fd, quit_key)
        self.drain(0.3)
        os.waitpid(self.pid, 0)
        os.close(self.fd)
        self.term.close()


def measure(label, argv, quit_key, first_row, first_col, rows, lines, keys, letters=None):
    """Down `keys` times from the top, then Up as often; checks the text rows
    after every key."""
    p = Program(argv)
    p.drain(0.5)
    width = COLS - 2 * first_col

    def check(top, what):
        for r in (0, rows - 1):
            want = lines[top + r][:width].rstrip()
            got = p.term.row(first_row + r)[first_col:first_col + width].rstrip()
            if got != want:
                p.stop(quit_key)
                sys.exit("viewr_vs_less: %s did not scroll on %s (row %d shows %r, not %r)" %
                         (label, what, first_row + r, got, want))

    check(0, "start")
    result = {}
    top = 0
    for name, step in (("down", 1), ("up", -1)):
        seq = p.key(name, letters and letters[name])
        total, times = 0, []
        for _ in range(keys):
            sent = time.perf_counter()
            os.write(p.fd, seq)
            n, last = p.drain(QUIET)
            top += step
            check(top, "%s %r" % (name, seq))
            total += n
            times.append(((last or sent) - sent) * 1000)
        result[name] = (total / keys, statistics.median(times), min(times), seq)
    result["rss"] = rss_kib(p.pid)
    p.stop(quit_key)
    return result


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    keys = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    viewr = os.path.join(build, "bin", "viewr")
    curses.setupterm(TERM)
    path, lines = make_file()
    try:
        runs = [
            # The viewer's text rows are window rows 1 to 22, from column 1.
            ("viewr", measure("viewr", [viewr, path], b"\x1b", 1, 1, 22, lines, keys)),
            ("less -S", measure("less", ["less", "-S", path], b"q", 0, 0, 24, lines, keys)),
            ("less -S j/k", measure("less", ["less", "-S", path], b"q", 0, 0, 24, lines, keys,
                                    {"down": b"j", "up": b"k"})),
        ]
    finally:
        os.unlink(path)
    print("%d keys each way on a %d-line file, %dx%d %s, key to the last byte of the update"
          % (keys, len(lines), COLS, ROWS, TERM))
    print("%-12s %-9s %10s %10s %9s %9s %9s %9s %8s" %
          ("program", "keys", "bytes/Dn", "bytes/Up", "Dn med", "Dn min", "Up med", "Up min",
           "RSS KiB"))
    for label, r in runs:
        d, u = r["down"], r["up"]
        keys_shown = "%s %s" % (d[3].decode("latin-1").replace("\x1b", "^["),
                                u[3].decode("latin-1").replace("\x1b", "^["))
        print("%-12s %-9s %10.1f %10.1f %7.3fms %7.3fms %7.3fms %7.3fms %8d" %
              (label, keys_shown, d[0], u[0], d[1], d[2], u[1], u[2], r["rss"]))


main()
