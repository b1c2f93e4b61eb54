"""Drives build/bin/Orvandel on a private X server, as a user would: keys and clicks by
xdotool, windows found by their title (top-level windows on the X server, project windows
through the program's window trace, VASKORA_WINDOW_TRACE), screenshots by ImageMagick.

Used by the journey test (tests/journey/journey.py) and the command-line open benchmark
(bench/cmdline_open.py). Every wait has a deadline and checks that the program still runs.
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

# Status of a test that cannot run here (CTest's SKIP_RETURN_CODE).
SKIP = 77

# The X tools a run needs besides the ones it skips without (Xvfb, xdotool).
NEEDED_TOOLS = ("openbox", "xprop", "xwininfo", "import")


class JourneyError(Exception):
    """A step that did not show what it should."""


def missing_tools(tools):
    return [t for t in tools if shutil.which(t) is None]


def monotonic_ms():
    # The same clock as the program's trace lines (CLOCK_MONOTONIC).
    return time.clock_gettime(time.CLOCK_MONOTONIC) * 1000.0


class XServer:
    """Xvfb on a display number it picks itself, with openbox managing its windows."""

    def __init__(self, width=1280, height=1024):
        self.size = (width, height)
        self.display = None
        self._procs = []
        read_end, write_end = os.pipe()
        try:
            xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self._procs.append(xvfb)
            os.close(write_end)
            write_end = None
            number = b""
            deadline = time.monotonic() + 15
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline or xvfb.poll() is not None:
                    raise JourneyError("Xvfb did not report its display")
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise JourneyError("Xvfb ended before it reported its display")
                number += chunk
            self.display = ":" + number.decode().strip()
        finally:
            if write_end is not None:
                os.close(write_end)
            os.close(read_end)
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._procs.append(wm)
        # The window manager is up once it has announced itself on the root window.
        deadline = time.monotonic() + 15
        while True:
            out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                 capture_output=True, text=True).stdout
            if "window id" in out:
                break
            if time.monotonic() > deadline or wm.poll() is not None:
                raise JourneyError("openbox did not start")
            time.sleep(0.05)

    def close(self):
        for p in reversed(self._procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        self._procs = []

    def xdotool(self, *args, check=True):
        r = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=20)
        if check and r.returncode != 0:
            raise JourneyError(f"xdotool {' '.join(args)}: {r.stderr.strip()}")
        return r.stdout

    def windows(self, pattern):
        """The visible top-level windows whose title matches (a regular expression)."""
        out = self.xdotool("search", "--onlyvisible", "--name", pattern, check=False)
        return [w for w in out.split()]

    def title(self, wid):
        return self.xdotool("getwindowname", wid, check=False).strip()

    def managed(self, wid):
        """The window is mapped and placed by the window manager: viewable, in the normal
        state the manager sets once it has framed and mapped it (WM_STATE), with its
        frame's extents set (_NET_FRAME_EXTENTS)."""
        info = subprocess.run(["xwininfo", "-id", str(wid)], env=self.env, capture_output=True, text=True,
                              timeout=20).stdout
        if not re.search(r"^\s*Map State:\s*IsViewable", info, re.M):
            return False
        out = subprocess.run(["xprop", "-id", str(wid), "WM_STATE", "_NET_FRAME_EXTENTS"], env=self.env,
                             capture_output=True, text=True, timeout=20).stdout
        return (re.search(r"window state:\s*Normal", out) is not None
                and re.search(r"_NET_FRAME_EXTENTS\(CARDINAL\)\s*=", out) is not None)

    def wait_managed(self, wid, timeout=20, what="window", alive=None):
        """Waits until the window manager has placed the window (managed()); alive, when
        given, is called on each round and raises when the program behind it ended."""
        deadline = time.monotonic() + timeout
        while not self.managed(wid):
            if alive:
                alive()
            if time.monotonic() > deadline:
                raise JourneyError(f"{what}: not placed by the window manager within {timeout} s")
            time.sleep(0.05)

    def frame_rect(self, wid):
        """The window's rectangle on the screen with the window manager's frame around it:
        (x, y, width, height)."""
        info = subprocess.run(["xwininfo", "-id", str(wid)], env=self.env, capture_output=True, text=True,
                              timeout=20).stdout
        field = {}
        for key, name in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"), ("w", "Width"),
                          ("h", "Height")):
            m = re.search(r"^\s*" + name + r":\s*(-?\d+)", info, re.M)
            if not m:
                raise JourneyError(f"xwininfo of window {wid}: no {name!r}")
            field[key] = int(m.group(1))
        # _NET_FRAME_EXTENTS: left, right, top, bottom
        out = subprocess.run(["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"], env=self.env, capture_output=True,
                             text=True, timeout=20).stdout
        m = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", out)
        left, right, top, bottom = (int(g) for g in m.groups()) if m else (0, 0, 0, 0)
        return (field["x"] - left, field["y"] - top, field["w"] + left + right, field["h"] + top + bottom)

    def screenshot(self, path, window="root"):
        subprocess.run(["import", "-window", str(window), path], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)


def count_colours(png, colours):
    """How many pixels of the picture have one of the colours (RGB triples), by
    ImageMagick's histogram."""
    out = subprocess.run(["convert", png, "-alpha", "off", "-format", "%c", "histogram:info:-"],
                         check=True, capture_output=True, text=True, timeout=60).stdout
    wanted = {tuple(c) for c in colours}
    total = 0
    for line in out.splitlines():
        m = re.match(r"\s*(\d+):\s*\(\s*(\d+),\s*(\d+),\s*(\d+)", line)
        if m and (int(m.group(2)), int(m.group(3)), int(m.group(4))) in wanted:
            total += int(m.group(1))
    return total


class Emulator:
    """build/bin/emulator on Modbus TCP; ready once it has printed its ports."""

    def __init__(self, bin_dir, units, options=()):
        args = [os.path.join(bin_dir, "emulator")]
        for u in units:
            args += ["--unit", u]
        args += ["--tcp", *options]
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.tcp_port = None
        self.control_port = None
        lines = []
        deadline = time.monotonic() + 15
        for line in self.proc.stdout:
            lines.append(line)
            m = re.match(r"tcp 127\.0\.0\.1:(\d+)", line)
            if m:
                self.tcp_port = int(m.group(1))
            m = re.match(r"control 127\.0\.0\.1:(\d+)", line)
            if m:
                self.control_port = int(m.group(1))
            if line.strip() == "ready" or time.monotonic() > deadline:
                break
        if self.tcp_port is None or self.control_port is None:
            self.stop()
            raise JourneyError("the emulator did not get ready: " + "".join(lines))

    def control(self, command):
        import socket
        with socket.create_connection(("127.0.0.1", self.control_port), timeout=10) as s:
            s.sendall((command + "\n").encode())
            data = b""
            while True:
                chunk = s.recv(4096)
                if not chunk:
                    break
                data += chunk
                lines = data.decode().splitlines()
                if lines and (lines[-1].startswith("ok") or lines[-1].startswith("error")) and data.endswith(b"\n"):
                    break
        return data.decode().splitlines()

    def ok(self, command):
        lines = self.control(command)
        if not lines or not lines[-1].startswith("ok"):
            raise JourneyError(f"emulator {command!r}: {lines}")
        return lines[-1][2:].strip()

    def value(self, entry, unit=1):
        return self.ok(f"get {unit} {entry}")

    def set(self, entry, value, unit=1):
        self.ok(f"set {unit} {entry} {value}")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Orvandel:
    """One start of the program on the X server, with its window trace and its stderr."""

    def __init__(self, x, bin_dir, work_dir, args, config_dir, name="orvandel"):
        self.x = x
        self.trace_path = os.path.join(work_dir, name + ".trace")
        self.stderr_path = os.path.join(work_dir, name + ".stderr")
        open(self.trace_path, "w").close()
        self._trace_pos = 0
        self._trace_lines = []
        env = dict(x.env, QT_QPA_PLATFORM="xcb", VASKORA_CONFIG_DIR=config_dir,
                   VASKORA_WINDOW_TRACE=self.trace_path)
        env.pop("VASKORA_EXIT_AT_FIRST_PAINT", None)
        self._stderr = open(self.stderr_path, "w")
        self.start_ms = monotonic_ms()
        self.proc = subprocess.Popen([os.path.join(bin_dir, "Orvandel"), *args], env=env, cwd=work_dir,
                                     stdout=subprocess.DEVNULL, stderr=self._stderr)

    # -- state -------------------------------------------------------------------------

    def alive(self):
        return self.proc.poll() is None

    def check_alive(self, what):
        if not self.alive():
            raise JourneyError(f"{what}: the program ended (status {self.proc.returncode}); "
                               f"stderr: {self.stderr()[-2000:]}")

    def stderr(self):
        self._stderr.flush()
        with open(self.stderr_path, errors="replace") as f:
            return f.read()

    def trace(self):
        """Every trace line so far, as (ms, event, kind, title)."""
        with open(self.trace_path, errors="replace") as f:
            f.seek(self._trace_pos)
            data = f.read()
        # Only whole lines; a line being written waits for the next call.
        end = data.rfind("\n") + 1
        self._trace_pos += len(data[:end].encode())
        for line in data[:end].splitlines():
            parts = line.split(" ", 3)
            if len(parts) == 4:
                self._trace_lines.append((float(parts[0]), parts[1], parts[2], parts[3]))
        return self._trace_lines

    # -- waits -------------------------------------------------------------------------

    def wait_window(self, pattern, timeout=20, what=None):
        """A visible top-level window whose title matches; its id."""
        what = what or f"window {pattern!r}"
        deadline = time.monotonic() + timeout
        while True:
            self.check_alive(what)
            found = self.x.windows(pattern)
            if found:
                return found[-1]
            if time.monotonic() > deadline:
                raise JourneyError(f"{what}: not shown within {timeout} s; windows: {self.shown_titles()}")
            time.sleep(0.05)

    def wait_window_gone(self, wid, timeout=20, what="window"):
        deadline = time.monotonic() + timeout
        while True:
            self.check_alive(what)
            if wid not in self.x.windows("."):
                return
            if time.monotonic() > deadline:
                raise JourneyError(f"{what}: still shown after {timeout} s")
            time.sleep(0.05)

    def wait_trace(self, event, kind, pattern, timeout=20, after_ms=0.0, what=None):
        """The first trace line since after_ms of that event and kind whose title matches."""
        what = what or f"{kind} {event} {pattern!r}"
        deadline = time.monotonic() + timeout
        rx = re.compile(pattern)
        while True:
            for line in self.trace():
                if line[0] >= after_ms and line[1] == event and line[2] == kind and rx.search(line[3]):
                    return line
            self.check_alive(what)
            if time.monotonic() > deadline:
                raise JourneyError(f"{what}: not seen within {timeout} s; windows: {self.shown_titles()}")
            time.sleep(0.03)

    def wait_idle(self, after_ms, timeout=20):
        return self.wait_trace("idle", "-", "", timeout, after_ms, what="idle")

    def children(self):
        """The project windows shown now, by the trace (title of each shown child)."""
        shown = {}
        for ms, event, kind, title in self.trace():
            if kind != "child":
                continue
            if event in ("show", "title"):
                shown[title] = ms
        return shown

    def shown_titles(self):
        return [self.x.title(w) for w in self.x.windows(".")]

    def wait_exit(self, timeout=30):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise JourneyError(f"the program did not end within {timeout} s; windows: {self.shown_titles()}")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._stderr.close()


def private_runtime_dir():
    """A fresh XDG_RUNTIME_DIR (mode 0700), so Qt has no cause to warn about it."""
    d = tempfile.mkdtemp(prefix="vaskora-journey-run-")
    os.chmod(d, 0o700)
    return d
