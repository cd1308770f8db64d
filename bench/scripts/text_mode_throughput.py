#!/usr/bin/env python3
"""The console's own terminal beside tmux, in one run: the same command prints
10,000 lines of 63 characters in an 80x25 terminal.

  bench/scripts/text_mode_throughput.py [BUILD_DIR] [PAIRS]   (defaults: build, 20)

VELM runs headless with PC_TEXT=window: a menu entry's output goes through
the pseudo-terminal into libvterm and the 80x25 text cells, and the snapshot
taken before the next scripted key waits until the terminal has taken in all
of it. tmux runs the command in a detached 80x25 session; the command tells
its end through a FIFO (which cannot be signalled before anyone waits), and
the figure counts only once capture-pane shows the last line. A run with an
empty command ("true") is taken off each run with the lines, so start-up is
left out. Runs alternate (own, tmux, own, tmux ...) so that both meet the same
load; min and median of each, and the ratio of the medians."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

LINES = 10000
COMMAND = "seq -f 'line %%05g of the throughput test, padded to sixty-odd columns' 1 %d" % LINES
LAST = "line %05d of the throughput test" % LINES


def fail(msg):
    sys.exit("text_mode_throughput: " + msg)


class Velm:
    """VELM with a one-entry menu that runs `command` in its own terminal."""

    def __init__(self, build, work):
        self.velm = os.path.join(build, "bin", "velm")
        self.menu = os.path.join(work, "menu")
        self.shots = os.path.join(work, "shots")
        os.makedirs(self.menu)
        for f in ("EGAVGA.BGI", "TRIP.CHR", "LITT.CHR"):
            shutil.copy(os.path.join(build, "share", "velm", f), self.menu)

    def run(self, command):
        with open(os.path.join(self.menu, "VELM.MNU"), "w") as f:
            f.write("@BLUE,WHITE,BLUE,YELLOW,TSize=21\n!Bench\ntimeout=never\n060060Run\n&%s\n"
                    % command)
        shutil.rmtree(self.shots, ignore_errors=True)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("PC_") and k not in ("VELM", "DISPLAY")}
        env.update(PC_TEXT="window", PC_DISPLAY="headless", PC_KEYS="<Enter>x<Esc>",
                   VELMDIR=self.menu, PC_SNAPSHOTS=self.shots)
        t0 = time.perf_counter()
        r = subprocess.run([self.velm], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        t1 = time.perf_counter()
        if r.returncode != 0:
            fail("velm ended with %d" % r.returncode)
        return t1 - t0

    def showed(self, text):
        """Did a snapshot of the text screen show `text`?"""
        for name in sorted(os.listdir(self.shots)):
            if name.endswith(".txt") and not name.endswith(".attr.txt"):
                with open(os.path.join(self.shots, name), encoding="utf-8") as f:
                    if text in f.read():
                        return True
        return False


class Tmux:
    """A detached 80x25 tmux session that runs `command` and ends it through a FIFO."""

    def __init__(self, work):
        self.runs = 0
        self.fifo = os.path.join(work, "done")
        os.mkfifo(self.fifo)

    def tmux(self, *args, **kw):
        socket = "pcbench-%d-%d" % (os.getpid(), self.runs)  # a fresh server each run
        return subprocess.run(["tmux", "-L", socket, "-f", "/dev/null", *args],
                              stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)

    def run(self, command, last):
        t0 = time.perf_counter()
        self.tmux("new-session", "-d", "-x", "80", "-y", "25",
                  "%s; echo >%s; sleep 30" % (command, self.fifo), check=True)
        with open(self.fifo) as f:  # blocks until the command has written all
            f.read()
        # The figure counts once tmux has taken the output in.
        for _ in range(10000):
            shown = self.tmux("capture-pane", "-p", stdout=subprocess.PIPE).stdout.decode()
            if last in shown:
                break
        else:
            fail("tmux never showed %r" % last)
        t1 = time.perf_counter()
        self.tmux("kill-server")
        self.runs += 1
        return t1 - t0


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    if not shutil.which("tmux"):
        fail("tmux is needed")
    chars = len(subprocess.run(["sh", "-c", COMMAND], stdout=subprocess.PIPE).stdout)
    work = tempfile.mkdtemp()
    try:
        velm, tmux = Velm(build, work), Tmux(work)
        own, peer = [], []
        for _ in range(pairs):
            base = velm.run("true")
            full = velm.run(COMMAND)
            if not velm.showed(LAST):
                fail("the own terminal never showed %r" % LAST)
            own.append(full - base)
            base = tmux.run("true", "")
            full = tmux.run(COMMAND, LAST)
            peer.append(full - base)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d lines, %d characters, 80x25, %d alternating pairs (run minus an empty run)"
          % (LINES, chars, pairs))
    print("%-38s %9s %9s %14s" % ("terminal", "min s", "median s", "chars/s (med)"))
    for name, t in (("own terminal (libvterm, 80x25 cells)", own), ("tmux 80x25", peer)):
        med = statistics.median(t)
        print("%-38s %9.4f %9.4f %14.0f" % (name, min(t), med, chars / med if med > 0 else 0))
    print("own / tmux (medians): %.2f" % (statistics.median(own) / statistics.median(peer)))


main()
