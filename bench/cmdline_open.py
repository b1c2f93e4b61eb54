#!/usr/bin/env python3
"""Command-line open of a project against the same open inside a running program, in
turn in the same run, on a private X server (Xvfb, openbox, the xcb platform).

- Command line: "Orvandel /restart /language=english <project>" (a fresh process, no
  splash screen), from the spawn until the program is idle with the project's window
  shown and the main window titled after the project.
- Inside: the same project chosen from the recent list of the File menu of a running
  program with no project open, from the moment the menu closes (the command starts)
  until the same point.

Both ends are read from the program's window trace (VASKORA_WINDOW_TRACE, the monotonic
clock). The project is made first by the program itself (a new QV 90p, saved). Prints
the times of each repetition, their medians and the ratios (min / median / max).

It is run by scripts/bench like the Google Benchmark programs: it takes
--benchmark_repetitions=N and --benchmark_out=<file> (JSON in Google Benchmark's form, one
"iteration" entry per repetition: the command-line open's time, and the counters "ratio",
"cmd_ms" and "inside_ms"), and ignores the other --benchmark_ options.

Usage: cmdline_open.py --bin <build/bin> [--benchmark_repetitions N] [--benchmark_out FILE]
"""

import argparse
import json
import os
import re
import shutil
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



class Bench(XBench):
    def __init__(self, bin_dir):
        self.bin = bin_dir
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
        p = self.start("/restart", self.project)
        began = p.start_ms
        ended = self.opened(p, began)
        self.exit(p)
        return ended - began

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
    ap.add_argument("--benchmark_repetitions", type=int, default=7)
    ap.add_argument("--benchmark_out", default=None)
    a, _ = ap.parse_known_args()
    missing = xdriver.missing_tools(("Xvfb", "xdotool", *xdriver.NEEDED_TOOLS))
    if missing:
        print("cmdline_open: missing " + ", ".join(missing) + " (scripts/setup installs them)")
        return 1
    b = Bench(os.path.abspath(a.bin))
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
        cmd, inside = [], []
        for i in range(a.benchmark_repetitions):
            cmd.append(b.command_line_open())
            inside.append(b.inside_open(running))
            print(f"repetition {i + 1}: command line {cmd[-1]:.0f} ms, inside {inside[-1]:.0f} ms, "
                  f"ratio {cmd[-1] / inside[-1]:.2f}", flush=True)
        b.exit(running)
    except JourneyError as e:
        print(f"cmdline_open: FAILED: {e}")
        return 1
    finally:
        b.close()
    ratios = sorted(c / i for c, i in zip(cmd, inside))
    print(f"command line: median {statistics.median(cmd):.0f} ms (min {min(cmd):.0f}, max {max(cmd):.0f})")
    print(f"inside:       median {statistics.median(inside):.0f} ms (min {min(inside):.0f}, max {max(inside):.0f})")
    print(f"ratio min / median / max: {ratios[0]:.2f} / {statistics.median(ratios):.2f} / {ratios[-1]:.2f}")
    if a.benchmark_out:
        entries = [{
            "name": "BM_CommandLineOpenAgainstInside", "run_name": "BM_CommandLineOpenAgainstInside",
            "run_type": "iteration", "repetitions": len(cmd), "repetition_index": i, "threads": 1,
            "iterations": 1, "real_time": c, "cpu_time": c, "time_unit": "ms",
            "ratio": c / n, "cmd_ms": c, "inside_ms": n,
        } for i, (c, n) in enumerate(zip(cmd, inside))]
        out = {"context": {"date": time.strftime("%Y-%m-%dT%H:%M:%S"), "executable": sys.argv[0]},
               "benchmarks": entries}
        with open(a.benchmark_out, "w") as f:
            f.write(json.dumps(out, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
