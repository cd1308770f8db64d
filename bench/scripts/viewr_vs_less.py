#!/usr/bin/env python3
"""Compares the viewer with less on the same 32,700-byte file in an 80x25
pseudo terminal: bytes sent to the terminal per Down and per Up key, and
resident memory. Usage: viewr_vs_less.py [BUILD_DIR] (default: build)."""
import fcntl, os, pty, select, struct, sys, tempfile, termios, time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
viewr = os.path.join(build, "bin", "viewr")
KEYS = 100


def make_file():
    words = ("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod "
             "tempor incididunt ut labore")
    out, i = b"", 1
    while len(out) < 32700:
        out += b"%5d  %s\r\n" % (i, words[: 20 + (i * 37) % 50].encode())
        i += 1
    f = tempfile.NamedTemporaryFile(suffix=".txt", delete=False)
    f.write(out[:32700])
    f.close()
    return f.name


def drain(fd, quiet):
    total = 0
    while select.select([fd], [], [], quiet)[0]:
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        if not data:
            break
        total += len(data)
    return total


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def measure(argv):
    pid, fd = pty.fork()
    if pid == 0:
        for v in ("PC_DISPLAY", "PC_KEYS", "PC_SNAPSHOTS", "PC_CONSOLE", "PC_TRACE", "LESS"):
            os.environ.pop(v, None)
        os.environ.update(TERM="xterm-256color", LANG="C.UTF-8")
        os.execvp(argv[0], argv)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    time.sleep(0.1)
    os.kill(pid, 28)  # SIGWINCH: take the size set above
    drain(fd, 0.5)
    down = up = 0
    for _ in range(KEYS):
        os.write(fd, b"\x1b[B")
        down += drain(fd, 0.04)
    for _ in range(KEYS):
        os.write(fd, b"\x1b[A")
        up += drain(fd, 0.04)
    rss = rss_kib(pid)
    os.write(fd, b"\x1b" if argv[0] == viewr else b"q")
    drain(fd, 0.3)
    os.waitpid(pid, 0)
    return down / KEYS, up / KEYS, rss


path = make_file()
try:
    print("%-8s %14s %14s %10s" % ("program", "bytes/Down", "bytes/Up", "RSS KiB"))
    for name, argv in (("viewr", [viewr, path]), ("less", ["less", "-S", path])):
        d, u, r = measure(argv)
        print("%-8s %14.1f %14.1f %10d" % (name, d, u, r))
finally:
    os.unlink(path)
