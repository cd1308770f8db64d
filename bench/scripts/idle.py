#!/usr/bin/env python3
"""What the suite's programs cost while they wait for a key, beside the
programs a user compares them with, measured in one run.

    bench/scripts/idle.py BUILD_DIR [--seconds 30]

Every program is started at once and left waiting, on one private X server
(Xvfb) and in tmux terminals:

  velm window+tty  VELM in a window, started from a terminal
  velm window      VELM in a window with no terminal (its own, in the window)
  viewr tty        VIEWR in a terminal on a 32,700-byte file
  velm/tarn/moxil/viewr headless   in a terminal, showing nothing (MOXIL
                   goes on drawing into memory)
  moxil window     MOXIL animating in a window (the one that never idles)
  velm/moxil window gl  the same through SDL's OpenGL renderer and window
                   surface (SDL_RENDER_DRIVER=opengl, SDL_FRAMEBUFFER_ACCELERATION=1),
                   beside the software drawing the window host picks without
                   a graphics card
  xterm, xclock    peers in a window (each found on PATH, else left out)
  less tty         the peer of VIEWR on the same file

Before counting, each is shown to be doing its work: the window is mapped,
the terminal shows the page or the file. Then over the same seconds it reads
from /proc, per process and per thread: processor time, wake-ups (voluntary
and involuntary context switches: each is the thread being woken or
preempted), resident memory now and at its peak, and threads. It prints one
table, each figure beside its peer as a ratio. Last, the start-up: VELM
headless from exec to its first page and out again (PC_KEYS=<Esc>), the
median of 20 runs, beside /bin/true started the same way.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HZ = os.sysconf("SC_CLK_TCK")


def threads(pid):
    try:
        return sorted(int(t) for t in os.listdir(f"/proc/{pid}/task"))
    except FileNotFoundError:
        return []


def thread_sample(pid, tid):
    """(name, cpu ticks, context switches) of one thread."""
    base = f"/proc/{pid}/task/{tid}"
    try:
        with open(f"{base}/stat") as f:
            stat = f.read()
        with open(f"{base}/status") as f:
            status = f.read()
    except (FileNotFoundError, ProcessLookupError):
        return None
    name = stat[stat.index("(") + 1:stat.rindex(")")]
    fields = stat[stat.rindex(")") + 2:].split()
    ticks = int(fields[11]) + int(fields[12])
    switches = 0
    for line in status.splitlines():
        if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
            switches += int(line.split()[1])
    return name, ticks, switches


def sample(pids):
    """{(pid, tid): (name, ticks, switches)} of every thread of the processes."""
    out = {}
    for pid in pids:
        for tid in threads(pid):
            s = thread_sample(pid, tid)
            if s:
                out[(pid, tid)] = s
    return out


def memory(pid):
    """(resident MiB, peak resident MiB, threads)."""
    rss = hwm = 0
    nthreads = 0
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    rss = int(line.split()[1]) / 1024
                elif line.startswith("VmHWM:"):
                    hwm = int(line.split()[1]) / 1024
                elif line.startswith("Threads:"):
                    nthreads = int(line.split()[1])
    except FileNotFoundError:
        pass
    return rss, hwm, nthreads


def descendants(pid):
    """pid and every process below it."""
    out = [pid]
    try:
        kids = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout.split()
    except OSError:
        kids = []
    for k in kids:
        out += descendants(int(k))
    return out


def wait_for(cond, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        if cond():
            return True
        time.sleep(0.1)
    return cond()


class Bench:
    def __init__(self, build, seconds):
        self.build = os.path.abspath(build)
        self.bin = os.path.join(self.build, "bin")
        self.seconds = seconds
        self.tmp = tempfile.mkdtemp(prefix="idle-bench-")
        self.sock = "idle-bench-%d" % os.getpid()
        self.procs = []  # Popen objects to end
        self.rows = []  # (name, peer, pids, proof)
        self.xvfb = None
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("PC_") and k != "VELM"}
        self.env["VELMDIR"] = os.path.join(self.build, "share", "velm")
        self.text = os.path.join(self.tmp, "file.txt")
        with open(self.text, "w") as f:
            n = 0
            while f.tell() < 32000:
                f.write("Line %05d of a file to look at while nothing happens.\r\n" % n)
                n += 1

    # --- display and terminals ---------------------------------------------------
    def start_x(self):
        for n in range(140, 200):
            if not os.path.exists(f"/tmp/.X11-unix/X{n}"):
                break
        self.xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
                                      "-noreset"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{n}"))
        self.env["DISPLAY"] = f":{n}"
        # The pointer starts in the middle of the screen, where the windows
        # open: a window mapped under it gets a mouse movement, and MOXIL
        # ends on that as on any movement. (-noreset: the server keeps the
        # pointer where it is put while no client is connected.)
        subprocess.run(["xdotool", "mousemove", "0", "0"], env=self.env, capture_output=True)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.sock, "-f", "/dev/null", *args], capture_output=True,
                              text=True, env=self.env)

    def in_terminal(self, name, command, extra_env=""):
        """Runs `command` in a tmux window of 80x25; the pid of the command."""
        marker = os.path.join(self.tmp, name.replace(" ", "_") + ".pid")
        script = f"echo $$ > {marker}; exec env {extra_env} {command}"
        if self.tmux("has-session", "-t", "idle").returncode != 0:
            self.tmux("new-session", "-d", "-s", "idle", "-x", "80", "-y", "25", "-n", name, script)
        else:
            self.tmux("new-window", "-t", "idle", "-n", name, script)
        if not wait_for(lambda: os.path.exists(marker) and open(marker).read().strip()):
            sys.exit(f"{name}: did not start")
        return int(open(marker).read().strip())

    def screen(self, name):
        return self.tmux("capture-pane", "-p", "-t", f"idle:{name}").stdout

    def windows_named(self, title):
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], capture_output=True,
                           text=True, env=self.env)
        return r.stdout.split()

    def detached(self, argv, extra=None):
        env = dict(self.env, **(extra or {}))
        p = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, start_new_session=True)
        self.procs.append(p)
        return p.pid

    # --- the programs ---------------------------------------------------------------
    def start_all(self):
        b = self.bin
        have_window = shutil.which("xdotool") and shutil.which("Xvfb")
        if have_window:
            self.start_x()
            before = set(self.windows_named("VGA"))
            pid = self.in_terminal("velm window+tty", f"{b}/velm", "PC_DISPLAY=window")
            self.rows.append(("velm window+tty", "xterm", [pid], None))
            wait_for(lambda: len(set(self.windows_named("VGA")) - before) >= 1)
            before = set(self.windows_named("VGA"))
            pid = self.detached([f"{b}/velm"], {"PC_DISPLAY": "window"})
            self.rows.append(("velm window", "xterm", [pid], None))
            wait_for(lambda: len(set(self.windows_named("VGA")) - before) >= 1)
            pid = self.detached([f"{b}/moxil"], {"PC_DISPLAY": "window"})
            self.rows.append(("moxil window", "xterm", [pid], None))
            gl = {"PC_DISPLAY": "window", "SDL_RENDER_DRIVER": "opengl", "SDL_FRAMEBUFFER_ACCELERATION": "1"}
            pid = self.detached([f"{b}/velm"], gl)
            self.rows.append(("velm window gl", "velm window", [pid], None))
            pid = self.detached([f"{b}/moxil"], gl)
            self.rows.append(("moxil window gl", "moxil window", [pid], None))
            if shutil.which("xterm"):
                pid = self.detached(["xterm", "-title", "idle-xterm", "-e", "sleep", "100000"])
                self.rows.append(("xterm", None, [pid], None))
            if shutil.which("xclock"):
                pid = self.detached(["xclock", "-title", "idle-xclock"])
                self.rows.append(("xclock", None, [pid], None))
        pid = self.in_terminal("viewr tty", f"{b}/viewr {self.text}")
        self.rows.append(("viewr tty", "less tty", [pid], ("viewr tty", "Line 00000")))
        pid = self.in_terminal("less tty", f"less {self.text}")
        self.rows.append(("less tty", None, [pid], ("less tty", "Line 00000")))
        for prog, args in (("velm", ""), ("tarn", "c"), ("moxil", ""), ("viewr", self.text)):
            name = f"{prog} headless"
            pid = self.in_terminal(name, f"{b}/{prog} {args}", "PC_DISPLAY=headless")
            self.rows.append((name, "less tty", [pid], None))

    def prove(self):
        """Each program is on its screen before anything is counted."""
        for name, _, pids, proof in self.rows:
            if not all(os.path.exists(f"/proc/{p}") for p in pids):
                sys.exit(f"{name}: ended before it was measured")
            if proof and not wait_for(lambda: proof[1] in self.screen(proof[0])):
                sys.exit(f"{name}: its screen does not show {proof[1]!r}:\n{self.screen(proof[0])}")
        if self.xvfb:
            # Five VGA windows: three VELMs and two MOXILs; xterm and xclock by title.
            if not wait_for(lambda: len(self.windows_named("VGA")) >= 5):
                sys.exit("the suite's windows did not open")
            for title in ("idle-xterm", "idle-xclock"):
                if any(r[0] == title[5:] for r in self.rows):
                    if not wait_for(lambda: self.windows_named(title)):
                        sys.exit(f"{title[5:]}: no window")

    def measure(self):
        time.sleep(2)  # start-up settles
        groups = {name: sum((descendants(p) for p in pids), []) for name, _, pids, _ in self.rows}
        all_pids = sorted({p for g in groups.values() for p in g})
        t0, s0 = time.time(), sample(all_pids)
        time.sleep(self.seconds)
        t1, s1 = time.time(), sample(all_pids)
        span = t1 - t0
        result = {}
        for name, pids in groups.items():
            cpu = wake = 0.0
            per_thread = []
            for key, (tname, ticks, sw) in s1.items():
                if key[0] not in pids or key not in s0:
                    continue
                dcpu = (ticks - s0[key][1]) / HZ / span * 100
                dwake = (sw - s0[key][2]) / span
                cpu += dcpu
                wake += dwake
                per_thread.append((dwake, dcpu, f"{key[0]}/{key[1]} {tname}"))
            rss = hwm = nthreads = 0
            for p in pids:
                r, h, t = memory(p)
                rss, hwm, nthreads = rss + r, hwm + h, nthreads + t
            result[name] = dict(cpu=cpu, wake=wake, rss=rss, hwm=hwm, threads=nthreads,
                                per_thread=sorted(per_thread, reverse=True))
        return result

    def report(self, r):
        print(f"idle over {self.seconds:.0f} s (bench/scripts/idle.py), per program with every thread and child")
        print(f"{'program':18} {'cpu %':>7} {'wake/s':>8} {'rss MiB':>8} {'peak MiB':>8} {'threads':>7}"
              f"   beside {'peer':10} {'cpu x':>7} {'wake x':>7} {'peak x':>7}")
        for name, peer, _, _ in self.rows:
            m = r[name]
            line = (f"{name:18} {m['cpu']:7.3f} {m['wake']:8.1f} {m['rss']:8.1f} {m['hwm']:8.1f} "
                    f"{m['threads']:7d}")
            if peer and peer in r:
                p = r[peer]

                def ratio(a, b):
                    return f"{a / b:7.1f}" if b > 0 else ("    inf" if a > 0 else "      1")
                line += (f"   beside {peer:10} {ratio(m['cpu'], p['cpu'])} {ratio(m['wake'], p['wake'])} "
                         f"{ratio(m['hwm'], p['hwm'])}")
            print(line)
        print("\nbusiest threads (wake-ups/s, cpu %):")
        for name, _, _, _ in self.rows:
            top = [t for t in r[name]["per_thread"] if t[0] >= 0.5][:4]
            if top:
                print(f"  {name}: " + "; ".join(f"{t[2]} {t[0]:.1f}/s {t[1]:.2f}%" for t in top))

    def startup(self, runs=20):
        """Median milliseconds from exec to exit: VELM headless drawing its
        first page and leaving at the first key, and /bin/true."""
        env = dict(self.env, PC_DISPLAY="headless", PC_KEYS="<Esc>")

        def median(argv, extra=None):
            times = []
            for _ in range(runs):
                t = time.perf_counter()
                subprocess.run(argv, env=dict(env, **(extra or {})), stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
                times.append((time.perf_counter() - t) * 1000)
            return sorted(times)[runs // 2]

        # Proof: the page was drawn (the trace holds its text lines).
        trace = os.path.join(self.tmp, "start.trace")
        subprocess.run([f"{self.bin}/velm"], env=dict(env, PC_TRACE=trace), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, check=True)
        if not any(line.startswith("text\t") for line in open(trace)):
            sys.exit("velm headless: no first page")
        velm = median([f"{self.bin}/velm"])
        true = median(["/bin/true"])
        print(f"\nstart-up, median of {runs} (exec to exit): velm headless, first page and Esc "
              f"{velm:.1f} ms; /bin/true {true:.1f} ms")

    def stop(self):
        self.tmux("kill-server")
        for p in self.procs:
            try:
                os.killpg(p.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        if self.xvfb:
            self.xvfb.terminate()
        shutil.rmtree(self.tmp, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("build")
    ap.add_argument("--seconds", type=float, default=30)
    a = ap.parse_args()
    for tool in ("tmux", "less"):
        if not shutil.which(tool):
            sys.exit(f"idle.py needs {tool}")
    bench = Bench(a.build, a.seconds)
    try:
        bench.start_all()
        bench.prove()
        bench.report(bench.measure())
        bench.startup()
    finally:
        bench.stop()


if __name__ == "__main__":
    main()
