#!/usr/bin/env python3
"""A quiet batch run of the real program against the device emulator, 100 and 1,000 lines
against 10: whether its memory and its time per line stay flat as the job grows, and what
a line's time goes to.

Each repetition runs, in turns (the order turned every repetition), the program as a
scheduler starts it, `Orvandel /quiet /language=english <job>` on Qt's offscreen platform,
on three jobs of read lines (each line reads the Q90S of the emulator over Modbus TCP into
a new project and saves it under a file of its own):
- 10 lines and 100 lines, the runs compared;
- 1,000 lines, in the first repetition only (it takes minutes), its memory against the
  10-line run's of the same repetition;
- one line, the run's fixed cost (start, the closing wait and exit) with its one line.
Each run is polled every few milliseconds: its peak resident memory (VmHWM), its resident
memory at the last poll before it ended (the closing wait after the last line), and its
own CPU time; the wall time is from its start to its end. The time and CPU time of a line
are those of the run less those of the one-line run, over its lines less one.

A line's time is split as the device sees it: the emulator logs every connection and
request with its time, and a line's transfer is the time its connections were open (the
identification of the new project's device and the read), from each connection to its
closing. The waits are the batch's three 100-ms waits, 300 ms; the rest is the line's time
less both (making, saving and closing its project, and any time a wait ran over).

It is run by scripts/bench like the Google Benchmark programs: it takes
--benchmark_repetitions=N and --benchmark_out=<file> (JSON in Google Benchmark's form, one
"iteration" entry per repetition named BM_BatchLines100Against10, its time the 100-line
run's wall time per line) and ignores the other --benchmark_ options. Counters:
"rss_ratio" (peak RSS of the 100-line run over the 10-line run's), "final_rss_ratio",
"time_ratio" (wall time per line, 100 over 10), "cpu_ratio" (CPU time per line, 100 over
10), "rss10_mb", "rss100_mb", "final_rss10_mb", "final_rss100_mb", "ms_line10",
"ms_line100", "cpu_ms_line10", "cpu_ms_line100", "one_line_ms", "rss_growth_kb_line" (peak
RSS growth per line between the two runs), "ms_transfer" (the 100-line run's transfer per
line), "ms_waits" (300), "ms_rest". The first repetition also gives an entry
BM_BatchLines1000Against10 with "rss_ratio" (peak RSS of the 1,000-line run over the
10-line run's), "rss1000_mb", "rss10_mb", "final_rss_ratio", "ms_line1000" (its time is
the 1,000-line run's wall time per line).

Usage: batch_lines.py --bin <build/bin> [--lines 10,100,1000] [--benchmark_...]
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MB = 1024.0 * 1024.0
POLL_S = 0.005
# The pumping waits a batch line asks for: three of 100 ms.
WAITS_MS = 300.0
# A user who read a Q90S before: the new project of a read line starts as one (the
# program's settings, as the program writes them).
SETTINGS = ('[HKEY_CURRENT_USER\\Software\\Dravek\\TAVU Vadavoziduzi\\Startup]\n'
            '"DeviceType"=dword:00000002\n')
TICKS = os.sysconf("SC_CLK_TCK")


class BenchError(Exception):
    pass


def proc_status(pid):
    """(VmHWM, VmRSS) of a process in bytes; None when it has ended."""
    hwm = rss = None
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    hwm = int(line.split()[1]) * 1024
                elif line.startswith("VmRSS:"):
                    rss = int(line.split()[1]) * 1024
    except OSError:
        return None
    return (hwm, rss) if hwm is not None and rss is not None else None


def proc_cpu_s(pid):
    """User and system CPU time of the process itself, seconds; None when it has ended."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return None
    fields = stat[stat.rfind(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


class Emulator:
    def __init__(self, bin_dir, work):
        self.out_path = os.path.join(work, "emulator.out")
        self.log_path = os.path.join(work, "emulator.log")
        self.out = open(self.out_path, "w")
        self.proc = subprocess.Popen([os.path.join(bin_dir, "emulator"), "--unit", "1:Q90S:type=2", "--tcp",
                                      "--log", self.log_path], stdout=self.out, stderr=subprocess.STDOUT)
        self.port = None
        deadline = time.monotonic() + 20
        while self.port is None:
            with open(self.out_path) as f:
                text = f.read()
            if "ready" in text:
                for line in text.splitlines():
                    if line.startswith("tcp 127.0.0.1:"):
                        self.port = int(line[len("tcp 127.0.0.1:"):])
                if self.port is None:
                    raise BenchError("the emulator named no TCP port: " + text)
                break
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise BenchError("the emulator did not start: " + text)
            time.sleep(0.02)

    def log_size(self):
        try:
            return os.path.getsize(self.log_path)
        except OSError:
            return 0

    def connections(self, offset):
        """The connections the log holds past `offset`: their count and the sum of their
        spans in ms, each from its connection to its closing."""
        with open(self.log_path) as f:
            f.seek(offset)
            lines = f.read().splitlines()
        count, total, opened = 0, 0, None
        for line in lines:
            t, _, what = line.partition(" ")
            if not t.isdigit():
                continue
            if what == "tcp connect":
                opened = int(t)
            elif what == "tcp disconnect" and opened is not None:
                count += 1
                total += int(t) - opened
                opened = None
        return count, total

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.out.close()


class Bench:
    def __init__(self, bin_dir):
        self.bin = bin_dir
        self.work = tempfile.mkdtemp(prefix="vaskora-batch-bench-")
        self.config = os.path.join(self.work, "config")
        os.makedirs(self.config)
        with open(os.path.join(self.config, "registry.txt"), "w") as f:
            f.write(SETTINGS)
        self.runtime = tempfile.mkdtemp(prefix="vaskora-batch-bench-run-")
        os.chmod(self.runtime, 0o700)
        self.emulator = None

    def start_emulator(self):
        self.emulator = Emulator(self.bin, self.work)

    def job(self, lines):
        """The job file of `lines` read lines, in a folder of its own (its batch log and
        projects land there)."""
        folder = os.path.join(self.work, f"job{lines}")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        path = os.path.join(folder, "job.txt")
        with open(path, "w") as f:
            f.write("; the plant's controllers, read into projects of their own\n")
            for i in range(lines):
                project = os.path.join(folder, f"plant{i + 1:04d}.vkt")
                f.write(f"{project}|61|0|0|1;127.0.0.1;{self.emulator.port}|0|0|read\n")
        return folder, path

    def run(self, lines):
        """{wall, cpu, peak, final} of one quiet run of a job of `lines` read lines."""
        folder, job = self.job(lines)
        env = dict(os.environ, VASKORA_CONFIG_DIR=self.config, XDG_RUNTIME_DIR=self.runtime,
                   QT_QPA_PLATFORM="offscreen")
        err_path = os.path.join(folder, "stderr.txt")
        log_from = self.emulator.log_size()
        with open(err_path, "w") as err:
            t0 = time.monotonic()
            proc = subprocess.Popen([os.path.join(self.bin, "Orvandel"), "/quiet", "/language=english", job],
                                    env=env, stdout=subprocess.DEVNULL, stderr=err)
            peak = final = cpu = 0
            deadline = t0 + 60 + 10 * lines
            while proc.poll() is None:
                status, used = proc_status(proc.pid), proc_cpu_s(proc.pid)
                if status is not None and used is not None and proc.poll() is None:
                    peak, final, cpu = max(peak, status[0]), status[1], used
                if time.monotonic() > deadline:
                    proc.kill()
                    proc.wait()
                    raise BenchError(f"a job of {lines} lines did not end in time")
                time.sleep(POLL_S)
            wall = time.monotonic() - t0
        if proc.returncode != 0:
            with open(err_path) as f:
                raise BenchError(f"a job of {lines} lines ended with status {proc.returncode}: {f.read()}")
        saved = [n for n in os.listdir(folder) if n.endswith(".vkt")]
        if len(saved) != lines:
            raise BenchError(f"a job of {lines} lines saved {len(saved)} projects")
        shutil.rmtree(folder, ignore_errors=True)
        count, total = self.emulator.connections(log_from)
        if count < lines:
            raise BenchError(f"a job of {lines} lines made {count} connections to the emulator")
        return {"wall": wall, "cpu": cpu, "peak": peak, "final": final, "transfer": total / lines}

    def close(self):
        if self.emulator:
            self.emulator.close()
        shutil.rmtree(self.work, ignore_errors=True)
        shutil.rmtree(self.runtime, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--lines", default="10,100,1000",
                    help="the small and the large job, and the largest (first repetition only), in lines")
    ap.add_argument("--benchmark_repetitions", type=int, default=1)
    ap.add_argument("--benchmark_out", default=None)
    a, _ = ap.parse_known_args()
    counts = [int(x) for x in a.lines.split(",")]
    small, large = counts[0], counts[1] if len(counts) > 1 else 0
    largest = counts[2] if len(counts) > 2 else None
    if len(counts) > 3 or not 1 < small < large or (largest is not None and largest <= large):
        print("batch_lines: --lines takes two or three counts above 1, the smaller first", file=sys.stderr)
        return 2
    b = Bench(os.path.abspath(a.bin))
    entries = []
    try:
        b.start_emulator()
        for rep in range(a.benchmark_repetitions):
            order = [1, small, large] if rep % 2 == 0 else [large, small, 1]
            if rep == 0 and largest:
                order.append(largest)
            runs = {n: b.run(n) for n in order}
            one = runs[1]
            per_line = {n: (runs[n]["wall"] - one["wall"]) * 1000.0 / (n - 1) for n in (small, large)}
            cpu_line = {n: (runs[n]["cpu"] - one["cpu"]) * 1000.0 / (n - 1) for n in (small, large)}
            e = {
                "name": "BM_BatchLines100Against10", "run_name": "BM_BatchLines100Against10",
                "run_type": "iteration", "repetitions": a.benchmark_repetitions, "repetition_index": rep,
                "threads": 1, "iterations": 1, "real_time": per_line[large], "cpu_time": cpu_line[large],
                "time_unit": "ms",
                "rss_ratio": runs[large]["peak"] / runs[small]["peak"],
                "final_rss_ratio": runs[large]["final"] / runs[small]["final"],
                "time_ratio": per_line[large] / per_line[small],
                "cpu_ratio": cpu_line[large] / cpu_line[small] if cpu_line[small] > 0 else 0.0,
                "rss10_mb": runs[small]["peak"] / MB, "rss100_mb": runs[large]["peak"] / MB,
                "final_rss10_mb": runs[small]["final"] / MB, "final_rss100_mb": runs[large]["final"] / MB,
                "ms_line10": per_line[small], "ms_line100": per_line[large],
                "cpu_ms_line10": cpu_line[small], "cpu_ms_line100": cpu_line[large],
                "one_line_ms": one["wall"] * 1000.0,
                "rss_growth_kb_line": (runs[large]["peak"] - runs[small]["peak"]) / 1024.0 / (large - small),
                "ms_transfer": runs[large]["transfer"], "ms_waits": WAITS_MS,
                "ms_rest": per_line[large] - WAITS_MS - runs[large]["transfer"],
            }
            entries.append(e)
            if largest in runs:
                big = runs[largest]
                ms_big = (big["wall"] - one["wall"]) * 1000.0 / (largest - 1)
                entries.append({
                    "name": "BM_BatchLines1000Against10", "run_name": "BM_BatchLines1000Against10",
                    "run_type": "iteration", "repetitions": 1, "repetition_index": rep,
                    "threads": 1, "iterations": 1, "real_time": ms_big, "cpu_time": ms_big, "time_unit": "ms",
                    "rss_ratio": big["peak"] / runs[small]["peak"], "final_rss_ratio": big["final"] / runs[small]["final"],
                    "rss1000_mb": big["peak"] / MB, "rss10_mb": runs[small]["peak"] / MB, "ms_line1000": ms_big,
                })
                print(f"repetition {rep}: peak RSS {big['peak'] / MB:.1f} MB ({largest} lines) against "
                      f"{runs[small]['peak'] / MB:.1f} MB ({small}), ratio {big['peak'] / runs[small]['peak']:.3f}; "
                      f"per line {ms_big:.0f} ms", file=sys.stderr, flush=True)
            print(f"repetition {rep}: peak RSS {e['rss100_mb']:.1f} MB ({large} lines) against "
                  f"{e['rss10_mb']:.1f} MB ({small}), ratio {e['rss_ratio']:.2f}; final RSS "
                  f"{e['final_rss100_mb']:.1f} against {e['final_rss10_mb']:.1f} MB; per line "
                  f"{e['ms_line100']:.0f} ms against {e['ms_line10']:.0f} ms, ratio {e['time_ratio']:.2f}; "
                  f"CPU per line {e['cpu_ms_line100']:.0f} ms against {e['cpu_ms_line10']:.0f} ms, ratio "
                  f"{e['cpu_ratio']:.2f}; the one-line run {e['one_line_ms']:.0f} ms; a line: waits "
                  f"{WAITS_MS:.0f} ms, transfer {e['ms_transfer']:.0f} ms, rest {e['ms_rest']:.0f} ms",
                  file=sys.stderr, flush=True)
    except BenchError as e:
        print(f"batch_lines: FAILED: {e}", file=sys.stderr)
        return 1
    finally:
        b.close()
    out = {"context": {"date": time.strftime("%Y-%m-%dT%H:%M:%S"), "executable": sys.argv[0]}, "benchmarks": entries}
    if a.benchmark_out:
        with open(a.benchmark_out, "w") as f:
            f.write(json.dumps(out, indent=1))
    for e in entries:
        if "time_ratio" in e:
            print(f"{e['name']}/repetition {e['repetition_index']}: RSS ratio {e['rss_ratio']:.2f}, "
                  f"time per line ratio {e['time_ratio']:.2f}, CPU per line ratio {e['cpu_ratio']:.2f}")
        else:
            print(f"{e['name']}/repetition {e['repetition_index']}: RSS ratio {e['rss_ratio']:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
