#!/usr/bin/env python3
"""Memory of the program online on the simulation against a bare Qt main window, on a
private X server (Xvfb, openbox, the xcb platform: the user's case).

Each iteration, in turns (the order swapped every iteration):
- Orvandel started with a saved QV 90p project on its command line ("/restart", no
  splash), taken online by the menu Device > Online with the port "Simulation" chosen in
  the interface dialog, as a user would; once the progress window has closed and the
  program is idle, a few seconds given to the simulation, then the resident memory (RSS)
  and the proportional share (PSS) of the program and of every process it started (the
  device-library server and the simulation server) summed; then the program ends through
  File > Exit;
- the bare window of the start-up bench (bench_bare_window --hold) started, shown and
  idle, and measured the same way; then ended.

The project is made first by the program itself (a new QV 90p, saved). It is run by
scripts/bench like the Google Benchmark programs: it takes --benchmark_repetitions=N and
--benchmark_out=<file> (JSON in Google Benchmark's form, one "iteration" entry per
repetition), and ignores the other --benchmark_ options. Counters per repetition (medians
of its iterations): "ratio" (RSS of the program and its servers over the bare window's),
"rss_mb", "bare_rss_mb", "pss_ratio", "pss_mb", "bare_pss_mb", "servers_rss_mb".

Usage: online_memory.py --bin <build/bin> --bare <bench_bare_window>
                        [--iterations N] [--settle S] [--platform xcb|offscreen] [--benchmark_...]
With --platform offscreen only the bare window is measured (nothing can drive the program
there); --hold keeps the program online after the first measure and prints its process ids.
"""

import argparse
import json
import os
import re
import shutil
import signal
import statistics
import sys
import tempfile
import time

# The modules beside it are imported without writing their compiled copies into the
# source tree (__pycache__): a run leaves the checkout as it found it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "journey"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xdriver  # noqa: E402
from xdriver import JourneyError  # noqa: E402
from xbench import APP, MAIN, XBench  # noqa: E402

PROGRESS = "^Online$"
MB = 1024.0 * 1024.0


# -- memory of a process tree -----------------------------------------------------------

def children_of(pid):
    """Every process whose parent chain leads to pid (pid itself not included)."""
    parents = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The command may hold spaces and brackets: the fields after the last ')'.
        fields = stat[stat.rfind(")") + 2:].split()
        parents[int(name)] = int(fields[1])
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        for child, parent in parents.items():
            if parent == p:
                found.append(child)
                todo.append(child)
    return found


def memory_of(pid):
    """(RSS, PSS) of one process in bytes (0, 0 when it has ended)."""
    rss = pss = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Rss:"):
                    rss = int(line.split()[1]) * 1024
                elif line.startswith("Pss:"):
                    pss = int(line.split()[1]) * 1024
    except OSError:
        pass
    return rss, pss


def comm_of(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def tree_memory(pid):
    """{pid: (name, rss, pss)} of the process and every process it started."""
    return {p: (comm_of(p), *memory_of(p)) for p in [pid, *children_of(pid)]}


# -- the runs -----------------------------------------------------------------------------

class Bench(XBench):
    def __init__(self, bin_dir, bare, settle):
        self.bin = bin_dir
        self.bare = bare
        self.settle = settle
        self.work = tempfile.mkdtemp(prefix="vaskora-memory-bench-")
        self.config = os.path.join(self.work, "config")
        os.makedirs(self.config)
        self.project = os.path.join(self.work, "bench.vkt")
        self.own_runtime = None
        if not os.environ.get("XDG_RUNTIME_DIR"):
            self.own_runtime = xdriver.private_runtime_dir()
            os.environ["XDG_RUNTIME_DIR"] = self.own_runtime
        self.x = None
        self.starts = 0
        self.procs = []

    def start_x(self):
        self.x = xdriver.XServer()

    def start(self, *args):
        self.starts += 1
        p = xdriver.Orvandel(self.x, self.bin, self.work, ["/language=english", *args], self.config,
                             f"start{self.starts}")
        self.procs.append(p)
        return p

    def exit(self, p):
        self.menu(p, "f", "Up", "Return")
        # Online, the program asks whether to go offline first; an unchanged project
        # closes without the save question.
        deadline = time.monotonic() + 30
        answered = set()
        while p.alive():
            for wid in self.x.windows("^(Disconnect|" + re.escape(APP) + ")$"):
                if wid not in answered and wid != getattr(p, "main_wid", None):
                    self.x.xdotool("windowactivate", "--sync", wid, check=False)
                    self.x.xdotool("key", "Return", check=False)
                    answered.add(wid)
            if time.monotonic() > deadline:
                raise JourneyError("the program did not end within 30 s")
            time.sleep(0.2)
        if p.wait_exit() != 0:
            raise JourneyError(f"the program ended with status {p.proc.returncode}")
        p.kill()

    def online(self):
        """The program started with the project and taken online on the simulation."""
        p = self.start("/restart", self.project)
        p.wait_trace("title", "window", "^" + re.escape(APP + " - bench.vkt") + "$", 60, 0.0)
        p.wait_trace("show", "child", "^Configuration and parameters - bench\\.vkt$", 60, 0.0)
        p.wait_idle(0.0, 60)
        p.main_wid = p.wait_window("^" + re.escape(APP) + "( - .+)?$")
        mark = self.menu(p, "d", "o")[0]
        p.wait_trace("activate", "window", "^Connect to the Device$", 30, mark)
        # The port row's list: "Simulation" chosen by typing.
        mark = self.keys(p, "Down", "Down", "F2")
        p.wait_trace("show", "popup", "", 10, mark)
        self.x.xdotool("type", "--delay", "40", "Simulation")
        mark = self.keys(p, "Return")
        p.wait_trace("hide", "popup", "", 10, mark)
        p.wait_idle(mark)
        mark = self.keys(p, "Return")
        shown = p.wait_trace("show", "window", PROGRESS, 30, mark)
        p.wait_trace("hide", "window", PROGRESS, 60, shown[0])
        p.wait_idle(shown[0], 60)
        return p

    def measure_online(self, hold=False):
        p = self.online()
        time.sleep(self.settle)
        tree = tree_memory(p.proc.pid)
        if hold:
            return p, tree
        self.exit(p)
        return tree

    def measure_bare(self, platform="xcb"):
        import subprocess
        env = dict(self.x.env if self.x else os.environ, QT_QPA_PLATFORM=platform)
        proc = subprocess.Popen([self.bare, "--hold"], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            if platform == "xcb":
                deadline = time.monotonic() + 30
                while not self.x.xdotool("search", "--onlyvisible", "--pid", str(proc.pid), check=False).split():
                    if proc.poll() is not None or time.monotonic() > deadline:
                        raise JourneyError("the bare window was not shown")
                    time.sleep(0.05)
            time.sleep(self.settle)
            if proc.poll() is not None:
                raise JourneyError("the bare window ended by itself")
            return tree_memory(proc.pid)
        finally:
            proc.kill()
            proc.wait()

    def close(self):
        for p in self.procs:
            p.kill()
        if self.x:
            self.x.close()
        if self.own_runtime:
            shutil.rmtree(self.own_runtime, ignore_errors=True)
        shutil.rmtree(self.work, ignore_errors=True)


def sums(tree):
    return sum(v[1] for v in tree.values()), sum(v[2] for v in tree.values())


def describe(tree):
    return ", ".join(f"{name} {rss / MB:.1f}/{pss / MB:.1f}" for _, (name, rss, pss) in sorted(tree.items()))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--bare", required=True)
    ap.add_argument("--iterations", type=int, default=1)
    ap.add_argument("--settle", type=float, default=3.0)
    ap.add_argument("--platform", default="xcb", choices=("xcb", "offscreen"))
    ap.add_argument("--hold", action="store_true")
    ap.add_argument("--benchmark_repetitions", type=int, default=1)
    ap.add_argument("--benchmark_out", default=None)
    a, _ = ap.parse_known_args()
    if a.platform == "xcb":
        missing = xdriver.missing_tools(("Xvfb", "xdotool", *xdriver.NEEDED_TOOLS))
        if missing:
            print("online_memory: missing " + ", ".join(missing) + " (scripts/setup installs them)", file=sys.stderr)
            return 1
    b = Bench(os.path.abspath(a.bin), os.path.abspath(a.bare), a.settle)
    entries = []
    try:
        if a.platform == "offscreen":
            tree = b.measure_bare("offscreen")
            print(f"bare window (offscreen): RSS {sums(tree)[0] / MB:.1f} MB, PSS {sums(tree)[1] / MB:.1f} MB")
            return 0
        b.start_x()
        b.make_project()
        if a.hold:
            signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
            p, tree = b.measure_online(hold=True)
            print(f"online: {describe(tree)}; pids {sorted(tree)}; display {b.x.display}", flush=True)
            try:
                while p.alive():
                    time.sleep(1)
            except KeyboardInterrupt:
                pass
            return 0
        first = True
        for rep in range(a.benchmark_repetitions):
            ratios, pss_ratios, rss, bare_rss, pss, bare_pss, servers, seconds = [], [], [], [], [], [], [], []
            for _ in range(a.iterations):
                t0 = time.monotonic()
                if first:
                    online = b.measure_online()
                    bare = b.measure_bare()
                else:
                    bare = b.measure_bare()
                    online = b.measure_online()
                first = not first
                seconds.append(time.monotonic() - t0)
                (o_rss, o_pss), (b_rss, b_pss) = sums(online), sums(bare)
                main_pid = min(online)
                servers.append(sum(v[1] for p, v in online.items() if p != main_pid))
                rss.append(o_rss)
                pss.append(o_pss)
                bare_rss.append(b_rss)
                bare_pss.append(b_pss)
                ratios.append(o_rss / b_rss)
                pss_ratios.append(o_pss / b_pss)
                print(f"online: {describe(online)} (RSS/PSS MB); bare: {describe(bare)}; "
                      f"ratio {ratios[-1]:.2f} (PSS {pss_ratios[-1]:.2f})", file=sys.stderr, flush=True)
            med = statistics.median
            entries.append({
                "name": "BM_OnlineMemoryAgainstBareWindow", "run_name": "BM_OnlineMemoryAgainstBareWindow",
                "run_type": "iteration", "repetitions": a.benchmark_repetitions, "repetition_index": rep,
                "threads": 1, "iterations": a.iterations, "real_time": med(seconds) * 1000.0,
                "cpu_time": med(seconds) * 1000.0, "time_unit": "ms",
                "ratio": med(ratios), "pss_ratio": med(pss_ratios), "rss_mb": med(rss) / MB,
                "bare_rss_mb": med(bare_rss) / MB, "pss_mb": med(pss) / MB, "bare_pss_mb": med(bare_pss) / MB,
                "servers_rss_mb": med(servers) / MB,
            })
    except JourneyError as e:
        print(f"online_memory: FAILED: {e}", file=sys.stderr)
        return 1
    finally:
        b.close()
    out = {"context": {"date": time.strftime("%Y-%m-%dT%H:%M:%S"), "executable": sys.argv[0]}, "benchmarks": entries}
    text = json.dumps(out, indent=1)
    if a.benchmark_out:
        with open(a.benchmark_out, "w") as f:
            f.write(text)
    for e in entries:
        print(f"{e['name']}/repetition {e['repetition_index']}: ratio {e['ratio']:.2f}, RSS {e['rss_mb']:.1f} MB "
              f"against {e['bare_rss_mb']:.1f} MB; PSS {e['pss_mb']:.1f} against {e['bare_pss_mb']:.1f} MB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
