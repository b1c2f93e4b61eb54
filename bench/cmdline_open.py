#!/usr/bin/env python3
"""Command-line open of a project against a process start and the same open inside a
running program, the three in turn in every repetition, on a private X server (Xvfb,
openbox, the xcb platform).

- Command line: "Orvandel /restart /language=english <project>" (a fresh process, no
  splash screen), from the spawn until the program is idle with the project's window
  shown and the main window titled after the project.
- Its floor, the two summed: a bare Qt main window started with the project file
  (bench_bare_window --idle <project>: reads it whole, titles the window with its name),
  from the spawn until its event loop is idle with the window shown; and the open inside:
  the same project chosen from the recent list of the File menu of a running program with
  no project open, from the moment the menu closes (the command starts) until the same
  point as the command line's. The command line's open has a process start in it; so has
  its floor.
- The open inside the fresh process: from the fresh process's main window made (its first
  trace line: the main window titled, before the file is read) until the same end,
  against the open inside.

Every end is read from the program's window trace (VASKORA_WINDOW_TRACE, the monotonic
clock) or the bare window's own print of that clock. The project is made first by the
program itself (a new QV 90p, saved). Prints the times of each repetition, their medians
and the ratios (min / median / max).

It is run by scripts/bench like the Google Benchmark programs: it takes
--benchmark_repetitions=N and --benchmark_out=<file> (JSON in Google Benchmark's form, one
"iteration" entry per repetition: the command-line open's time, and the counters "ratio"
(command line over floor), "cmd_ms", "floor_ms", "bare_ms", "inside_ms", "open_ratio"
(the open inside the fresh process over the open inside) and "fresh_open_ms"), and ignores
the other --benchmark_ options. It ends with status 1 when a repetition fails.

Usage: cmdline_open.py --bin <build/bin> --bare <bench_bare_window> [--benchmark_repetitions N]
       [--benchmark_out FILE]
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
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



class Bench(XBench):
    def __init__(self, bin_dir, bare):
        self.bin = bin_dir
        self.bare = bare
        self.work = tempfile.mkdtemp(prefix="vaskora-open-bench-")
        self.config = os.path.join(self.work, "config")
        os.makedirs(self.config)
        self.project = os.path.join(self.work, "bench.vkt")
        # scripts/bench gives each run a runtime folder of its own; alone, one is made.
        self.runtime = None
        if not os.environ.get("XDG_RUNTIME_DIR"):
            self.runtime = xdriver.private_runtime_dir()
            os.environ["XDG_RUNTIME_DIR"] = self.runtime
        self.x = xdriver.XServer()
        self.starts = 0

    def start(self, *args):
        self.starts += 1
        return xdriver.Orvandel(self.x, self.bin, self.work, ["/language=english", *args], self.config,
                                f"start{self.starts}")

    def opened(self, p, after):
        """When the program is idle with the project's window shown and titled."""
        main = p.wait_trace("title", "window", "^" + re.escape(APP + " - bench.vkt") + "$", 60, after)
        window = "^" + re.escape("Configuration and parameters - bench.vkt") + "$"
        deadline = time.monotonic() + 60
        shown = None
        while shown is None:
            for ms, event, kind, title in p.trace():
                if ms >= after and kind == "child" and event in ("show", "title") and re.search(window, title):
                    shown = ms
                    break
            else:
                p.check_alive("project window")
                if time.monotonic() > deadline:
                    raise JourneyError("the project window was not shown")
                time.sleep(0.02)
        return p.wait_idle(max(main[0], shown), 60)[0]

    def exit(self, p):
        self.menu(p, "f", "Up", "Return")
        if p.wait_exit() != 0:
            raise JourneyError("the program did not end with status 0")
        p.kill()

    def command_line_open(self):
        """(spawn to idle with the project shown, the main window made to the same end)."""
        p = self.start("/restart", self.project)
        began = p.start_ms
        ended = self.opened(p, began)
        # The main window is made and titled before the command line's file is opened.
        made = next((ms for ms, event, kind, title in p.trace()
                     if event == "title" and kind == "window" and re.search(MAIN, title)), None)
        self.exit(p)
        if made is None or not began <= made <= ended:
            raise JourneyError("the fresh process's trace has no main window made before the open")
        return ended - began, ended - made

    def bare_start(self):
        """Spawn of the bare window given the project until it is idle with its window shown."""
        env = dict(self.x.env, QT_QPA_PLATFORM="xcb")
        began = xdriver.monotonic_ms()
        proc = subprocess.Popen([self.bare, "--idle", self.project], env=env, cwd=self.work,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            out, _ = proc.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            raise JourneyError("the bare window did not get idle within 60 s")
        if proc.returncode != 0 or not out.strip():
            raise JourneyError(f"the bare window ended with status {proc.returncode} and printed {out!r}")
        return float(out.split()[0]) - began

    def inside_open(self, p):
        began = self.menu(p, "f", "1")[0]
        ended = self.opened(p, began)
        closed = self.menu(p, "f", "c")[0]
        p.wait_window(MAIN)
        p.wait_idle(closed)
        return ended - began

    def close(self):
        self.x.close()
        if self.runtime:
            shutil.rmtree(self.runtime, ignore_errors=True)
        shutil.rmtree(self.work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--bare", required=True)
    ap.add_argument("--benchmark_repetitions", type=int, default=7)
    ap.add_argument("--benchmark_out", default=None)
    a, _ = ap.parse_known_args()
    missing = xdriver.missing_tools(("Xvfb", "xdotool", *xdriver.NEEDED_TOOLS))
    if missing:
        print("cmdline_open: missing " + ", ".join(missing) + " (scripts/setup installs them)")
        return 1
    b = Bench(os.path.abspath(a.bin), os.path.abspath(a.bare))
    try:
        b.make_project()
        # The running program of the inside opens: started once, its welcome dialog
        # cancelled, no project open between the opens.
        running = b.start()
        mark = 0.0
        running.wait_trace("activate", "window", "^Welcome to ", 60, mark)
        mark = b.keys(running, "Escape")
        running.wait_window(MAIN)
        running.wait_idle(mark)
        cmd, fresh, bare, inside = [], [], [], []
        for i in range(a.benchmark_repetitions):
            # The three in turn, the order rotated each repetition, so that the load of
            # one moment falls on each of them in turn.
            steps = [lambda: cmd.append(b.command_line_open()), lambda: bare.append(b.bare_start()),
                     lambda: inside.append(b.inside_open(running))]
            for k in range(3):
                steps[(i + k) % 3]()
            c, o = cmd[-1]
            floor = bare[-1] + inside[-1]
            print(f"repetition {i + 1}: command line {c:.0f} ms (its open {o:.0f} ms), bare start {bare[-1]:.0f} ms, "
                  f"inside {inside[-1]:.0f} ms; over the floor {c / floor:.2f}, open over inside "
                  f"{o / inside[-1]:.2f}", flush=True)
            fresh.append(o)
        cmd = [c for c, _ in cmd]
        b.exit(running)
    except JourneyError as e:
        print(f"cmdline_open: FAILED: {e}")
        return 1
    finally:
        b.close()
    floors = [x + n for x, n in zip(bare, inside)]
    ratios = sorted(c / f for c, f in zip(cmd, floors))
    open_ratios = sorted(o / n for o, n in zip(fresh, inside))
    for what, values in (("command line", cmd), ("its open", fresh), ("bare start", bare), ("inside", inside)):
        print(f"{what + ':':14}median {statistics.median(values):.0f} ms (min {min(values):.0f}, "
              f"max {max(values):.0f})")
    print(f"over the floor min / median / max: {ratios[0]:.2f} / {statistics.median(ratios):.2f} / {ratios[-1]:.2f}")
    print(f"open over inside min / median / max: {open_ratios[0]:.2f} / {statistics.median(open_ratios):.2f} / "
          f"{open_ratios[-1]:.2f}")
    if a.benchmark_out:
        entries = [{
            "name": "BM_CommandLineOpenAgainstInside", "run_name": "BM_CommandLineOpenAgainstInside",
            "run_type": "iteration", "repetitions": len(cmd), "repetition_index": i, "threads": 1,
            "iterations": 1, "real_time": c, "cpu_time": c, "time_unit": "ms",
            "ratio": c / (x + n), "cmd_ms": c, "floor_ms": x + n, "bare_ms": x, "inside_ms": n,
            "open_ratio": o / n, "fresh_open_ms": o,
        } for i, (c, o, x, n) in enumerate(zip(cmd, fresh, bare, inside))]
        out = {"context": {"date": time.strftime("%Y-%m-%dT%H:%M:%S"), "executable": sys.argv[0]},
               "benchmarks": entries}
        with open(a.benchmark_out, "w") as f:
            f.write(json.dumps(out, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
