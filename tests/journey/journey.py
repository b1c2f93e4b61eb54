#!/usr/bin/env python3
"""A new user's first hour with Orvandel on a real X server (Xvfb, openbox, the xcb
platform), driven by keys through xdotool: the English start with the device brands and
the welcome dialog, a new QV 90 project, File > New of a QV 90p, typed parameter values,
Save As and the reopen from the recent list, going online with the simulation, the trend
window and Window > Tile, going offline, Write and Read against the device emulator over
Modbus TCP, Exit with the save question, and a second start that opens the project named
on its command line. On the way: the tip of the day at the first start, the status bar
prompts of menu entries (a greyed one too), the last state of each transfer's progress
window, and the tip, help and readme windows wholly inside the screen.

Each step waits for its window by title (a top-level window on the X server, or a project
window in the program's window trace), checks that the program still runs and keeps a
screenshot in the screenshot folder. The run fails at the first step that does not show
what it should; at the end every start must have ended with status 0 and written no Qt
warning to stderr.

With --edition the journey of another edition's build instead (the program built with
that application title, e.g. the standard edition's build-standard/bin): the first start,
a new NPX project, online to its simulation, and the trend window drawing a curve.

Usage: journey.py --bin <build/bin> --shots <folder> [--pictures <folder>]
                  [--edition <application title>]
While working on it: VASKORA_JOURNEY_KEEP=1 keeps the work folder (traces, stderr, the
project), VASKORA_JOURNEY_HOLD=<seconds> keeps the X server and the program up after a
failure (its display is printed) to look at it with xdotool.
Exit status 0 passed, 1 failed, 77 skipped (no Xvfb or no xdotool on this machine).
"""

import argparse
import os
import re
import shutil
import sys
import tempfile
import time

# The modules beside it are imported without writing their compiled copies into the
# source tree (__pycache__): a run leaves the checkout as it found it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xdriver  # noqa: E402
from xdriver import JourneyError  # noqa: E402

APP = "TAVU Vadavoziduzi"
MAIN = "^" + re.escape(APP) + "$"
# A transfer's progress window is captioned with its command's name.
PROGRESS = "^(Online|Write to Device|Read from Device|Identify Device)$"
# The trend graph's curve colours of a controller channel (RGB): setpoint red, process
# value green, output blue.
CURVE_COLOURS = ((255, 0, 0), (0, 128, 0), (0, 0, 255))


def set_app(title):
    global APP, MAIN
    APP = title
    MAIN = "^" + re.escape(APP) + "$"


def main_with(doc):
    return "^" + re.escape(APP + " - " + doc) + "$"


# Lines on stderr that are Qt's own warnings (qWarning and friends, named by their class
# or module); the program's own lines start with "Orvandel:".
QT_WARNING = re.compile(r"^(Q[A-Z]\w*(::\w+)?[:(]|qt\.|QStandardPaths|Qt:|QXcb|QPainter|QFont|QWidget|QLayout|"
                        r"QObject|QTableView|QMdi|QTimer|QSocketNotifier|Warning:|This plugin)", re.M)


def read_entries(path):
    """The entries of a project file (name -> value text, without the flag after ';')."""
    values = {}
    with open(path, encoding="cp1252", errors="replace") as f:
        for line in f:
            if "=" in line and not line.startswith("["):
                name, value = line.rstrip("\r\n").split("=", 1)
                values.setdefault(name, value.split(";", 1)[0])
    return values


class Journey:
    def __init__(self, bin_dir, shots, pictures=None):
        self.bin = bin_dir
        self.shots = shots
        # The README's pictures: the main window at two steps of the journey.
        self.pictures = pictures
        self.work = tempfile.mkdtemp(prefix="vaskora-journey-")
        self.config = os.path.join(self.work, "config")
        self.projects = os.path.join(self.work, "projects")
        os.makedirs(self.config)
        os.makedirs(self.projects)
        self.project_file = os.path.join(self.projects, "journey.vkt")
        self.runtime = xdriver.private_runtime_dir()
        os.environ["XDG_RUNTIME_DIR"] = self.runtime
        self.x = None
        self.emulator = None
        self.p = None
        self.starts = []
        self.n = 0
        self.doc = None
        # Windows that answer the last keys appear after this time (trace clock, ms).
        self.mark = 0.0
        self.t0 = time.monotonic()

    # -- frame -------------------------------------------------------------------------

    def start(self, *args, name="orvandel"):
        self.p = xdriver.Orvandel(self.x, self.bin, self.work, ["/language=english", *args], self.config, name)
        self.starts.append(self.p)

    def step(self, name, fn):
        self.n += 1
        begun = time.monotonic()
        try:
            fn()
            if self.p.alive():
                self.p.check_alive(name)
        except JourneyError as e:
            self.shot(f"{self.n:02d}-{name}-failed")
            raise JourneyError(f"step {self.n} ({name}): {e}") from None
        self.shot(f"{self.n:02d}-{name}")
        print(f"journey: {self.n:02d} {name}: {time.monotonic() - begun:.1f} s", flush=True)

    def picture(self, name):
        """The main window alone, as the README shows it (with --pictures)."""
        if not self.pictures:
            return
        os.makedirs(self.pictures, exist_ok=True)
        self.x.screenshot(os.path.join(self.pictures, name + ".png"), self.main_window())

    def shot(self, name):
        try:
            self.x.screenshot(os.path.join(self.shots, name + ".png"))
        except Exception as e:  # a missing screenshot must not hide the step's own failure
            print(f"journey: screenshot {name}: {e}", flush=True)

    def keys(self, *keys):
        self.p.check_alive("keys " + " ".join(keys))
        self.mark = xdriver.monotonic_ms()
        self.x.xdotool("key", "--delay", "40", *keys)

    def type(self, text):
        self.mark = xdriver.monotonic_ms()
        self.x.xdotool("type", "--delay", "40", text)

    def active(self, pattern, timeout=20):
        """Waits until a top-level window of that title is shown and has the focus."""
        self.p.wait_window(pattern, timeout)
        return self.p.wait_trace("activate", "window", pattern, timeout, self.mark)

    def menu(self, letter, *items):
        """Opens a main-menu popup by its Alt letter and chooses an item by its letter (or
        by the keys given)."""
        for attempt in range(3):
            # The main window takes the keys (focus may still lie with a window just closed).
            self.x.xdotool("windowactivate", "--sync", self.main_window(), check=False)
            self.keys("alt+" + letter)
            try:
                self.p.wait_trace("show", "popup", "", 4, self.mark, what=f"menu alt+{letter}")
                break
            except JourneyError:
                if attempt == 2:
                    raise
        self.keys(*items)
        self.p.wait_trace("hide", "popup", "", 10, self.mark, what=f"menu item {' '.join(items)}")

    def main_window(self):
        if getattr(self.p, "main_wid", None) is None:
            self.p.main_wid = self.p.wait_window("^" + re.escape(APP) + "( - .+)?$")
        return self.p.main_wid

    def child(self, pattern, timeout=30):
        """Waits for a project window of that title (shown or retitled since the step began)."""
        line = self.p.wait_trace("show", "child", pattern, timeout, self.mark)
        return line

    def child_or_title(self, pattern, timeout=30, old_doc=None):
        """The title of a project window shown or retitled since the step began; with
        old_doc, the windows of that project (retitled while they close) are passed over."""
        deadline = time.monotonic() + timeout
        rx = re.compile(pattern)
        while True:
            for ms, event, kind, title in self.p.trace():
                if ms >= self.mark and kind == "child" and event in ("show", "title") and rx.search(title):
                    if old_doc is not None and title.split(" - ", 1)[-1] == old_doc:
                        continue
                    return title
            self.p.check_alive(f"project window {pattern!r}")
            if time.monotonic() > deadline:
                raise JourneyError(f"project window {pattern!r}: not shown within {timeout} s")
            time.sleep(0.03)

    def settle(self):
        """Lets the program finish what the last keys started (its event loop runs dry)."""
        self.p.wait_idle(self.mark)

    # -- the journey -------------------------------------------------------------------

    def run(self):
        self.x = xdriver.XServer()
        # Address 0 (the front interface the dialog keeps for Ethernet) reaches the unit too.
        self.emulator = xdriver.Emulator(self.bin, ["1:Q90P"], ["--front"])
        self.start()
        self.step("brands", self.first_start)
        self.step("welcome-new", self.welcome_new)
        self.step("new-qv90", lambda: self.choose_type("QV 90 c"))
        self.step("tip-of-the-day", self.tip_of_the_day)
        self.step("file-new-qv90p", self.file_new_qv90p)
        self.step("typed-values", self.typed_values)
        self.picture("main-window")
        self.step("save-as", self.save_as)
        self.step("close", self.close_project)
        self.step("menu-prompts", self.menu_prompts)
        self.step("reopen-recent", self.reopen_recent)
        self.step("help-topics", self.help_topics)
        self.step("help-f1", self.help_f1)
        self.step("readme", self.readme)
        self.step("online-simulation", self.online_simulation)
        self.step("trend", self.trend)
        self.step("simulation-front", self.simulation_front)
        self.step("tile", self.tile)
        self.step("offline", self.offline)
        self.step("write-emulator", self.write_emulator)
        self.step("read-emulator", self.read_emulator)
        self.step("window-switching", self.window_switching)
        self.step("exit-save-question", self.exit_with_save)
        self.step("command-line-open", self.command_line_open)
        self.step("import-pro-message", self.import_pro_message)
        self.step("exit", self.exit_unmodified)
        self.check_stderr()

    def first_start(self):
        self.active("^Device Brands$", 60)
        self.keys("Return")

    def first_start_jvk_tavu(self):
        # The Tavu brand's Hlm hot-runner controllers besides the Jvk devices (ticked).
        self.active("^Device Brands$", 60)
        self.keys("alt+t")
        self.settle()
        self.shot(f"{self.n:02d}-brand-choice")
        self.keys("Return")

    def welcome_new(self):
        # The standard edition's splash adds the registered sign to the title it shows.
        self.active("^Welcome to " + re.escape(APP) + "( \u00ae)?$")
        self.keys("alt+n")
        self.settle()
        self.shot(f"{self.n:02d}-welcome")
        self.keys("Return")

    def choose_type(self, typed, old_doc=None):
        self.active("^Select Device Type$")
        self.keys("F2")
        self.p.wait_trace("show", "popup", "", 10, self.mark, what="device type list")
        self.type(typed)
        self.keys("Return")
        self.p.wait_trace("hide", "popup", "", 10, self.mark, what="device type chosen")
        self.settle()
        self.shot(f"{self.n:02d}-type")
        self.keys("Return")
        self.p.wait_window("^" + re.escape(APP + " - ") + ".+", 60)
        self.doc = self.child_or_title("^Configuration and parameters - ", 60, old_doc).split(" - ", 1)[1]
        self.settle()

    def inside_screen(self, wid, what):
        """The window, its frame included, lies wholly inside the screen."""
        x, y, w, h = self.x.frame_rect(wid)
        sw, sh = self.x.size
        if x < 0 or y < 0 or x + w > sw or y + h > sh:
            raise JourneyError(f"{what} at {x},{y} {w}x{h}: not wholly inside the {sw}x{sh} screen")
        print(f"journey: {what} at {x},{y} {w}x{h}, inside the {sw}x{sh} screen", flush=True)

    def tip_of_the_day(self):
        """The first start shows the tip of the day ("Show tips at start-up" is ticked): over
        the project it made, inside the screen; Escape closes it."""
        wid = self.p.wait_window("^Tip of the Day$", 20, what="the tip of the day at start")
        self.inside_screen(wid, "the tip of the day")
        self.settle()
        self.shot(f"{self.n:02d}-tip")
        self.x.xdotool("windowactivate", "--sync", wid, check=False)
        self.keys("Escape")
        self.p.wait_window_gone(wid, 20, what="the tip of the day")
        self.settle()

    def menu_prompts(self):
        """The status bar shows the prompt of the menu entry the keys rest on, a greyed one
        (New with Wizard in this edition) too, and "Ready" again once the menu is closed."""
        self.x.xdotool("windowactivate", "--sync", self.main_window(), check=False)
        self.keys("alt+f")
        self.p.wait_trace("show", "popup", "", 4, self.mark, what="File menu")
        # The keys open the menu on its first entry, File > New.
        self.p.wait_trace("status", "bar", "^Create a new project$", 5, self.mark, what="the prompt of File > New")
        self.keys("Down")
        self.p.wait_trace("status", "bar", "^Create a new project with the controller set-up wizard$", 5, self.mark,
                          what="the prompt of the greyed File > New with Wizard")
        self.settle()
        self.shot(f"{self.n:02d}-greyed-entry")
        self.keys("Escape", "Escape")
        self.p.wait_trace("status", "bar", "^-$", 5, self.mark, what="the status bar back at Ready")
        self.settle()

    def file_new_qv90p(self):
        first = self.doc
        self.menu("f", "n")
        # The windows of the project left behind may be retitled while they close (the
        # simulation window goes first): only a window of the new project counts.
        self.choose_type("QV 90p", old_doc=first)
        if self.doc == first:
            raise JourneyError(f"File New left the project {first!r}")
        self.p.wait_window(main_with(self.doc))

    def typed_values(self):
        # The setpoints of the category tree (typed to find it), then the data table:
        # SP1 gets text without a number, SP2 a decimal comma. The main window takes the
        # keys (the X focus may still lie with the type dialog just closed).
        self.x.xdotool("windowactivate", "--sync", self.main_window(), check=False)
        self.settle()
        self.type("Setpoints")
        self.settle()
        self.keys("Tab", "Down", "Right", "Right", "F2")
        self.type("abc")
        self.keys("Return")
        self.settle()
        self.keys("Down", "F2")
        self.type("45,5")
        self.keys("Return")
        self.settle()

    def save_as(self):
        self.menu("f", "a")
        self.active("^Save As$")
        self.type(self.project_file)
        self.keys("Return")
        self.p.wait_window(main_with("journey.vkt"), what="main window titled after the saved project")
        values = read_entries(self.project_file)
        default_sp1 = self.emulator.value("PArA_SetP_SP1")
        if values.get("PArA_SetP_SP1") != default_sp1:
            raise JourneyError(f"SP1 after typing \"abc\": {values.get('PArA_SetP_SP1')!r}, "
                               f"was {default_sp1!r} (the family's default)")
        if values.get("PArA_SetP_SP2") != "45.5":
            raise JourneyError(f"SP2 after typing \"45,5\": {values.get('PArA_SetP_SP2')!r}")

    def close_project(self):
        self.menu("f", "c")
        self.p.wait_window(MAIN, what="main window without a project")

    def reopen_recent(self):
        self.menu("f", "1")
        self.p.wait_window(main_with("journey.vkt"))
        self.child_or_title("^Configuration and parameters - journey\\.vkt$")
        self.settle()

    def interface_port(self, typed):
        """In the interface dialog: the port row's list, an item chosen by typing."""
        self.keys("Down", "Down", "F2")
        self.p.wait_trace("show", "popup", "", 10, self.mark, what="port list")
        self.type(typed)
        self.keys("Return")
        self.p.wait_trace("hide", "popup", "", 10, self.mark, what="port chosen")
        self.settle()

    def online_simulation(self):
        self.menu("d", "o")
        self.active("^Connect to the Device$")
        self.interface_port("Simulation")
        self.shot(f"{self.n:02d}-interface")
        self.keys("Return")
        # The progress window closes by itself after a read from the simulation.
        shown = self.p.wait_trace("show", "window", PROGRESS, 30, self.mark, what="progress window")
        self.p.wait_trace("hide", "window", PROGRESS, 60, shown[0], what="progress window closed")
        self.settle()

    # -- the journey of another edition -----------------------------------------------

    def run_edition(self):
        """The standard edition: a family the Tavu edition does not offer, online to its
        simulation, and its trend."""
        self.x = xdriver.XServer()
        self.start()
        self.step("brands", self.first_start_jvk_tavu)
        self.step("welcome-new", self.welcome_new)
        # The setpoint profile editor of an Hlm project (a family this edition offers).
        self.step("profile-new-hlm", lambda: self.choose_type("HLM 4"))
        self.step("tip-of-the-day", self.tip_of_the_day)
        self.step("profile-edit", self.profile_edit)
        self.step("profile-close-cancel", self.profile_close_cancel)
        self.step("profile-close-no", self.profile_close_no)
        # The imports are greyed where the edition has no support for their types (in the
        # default one all but the QV108's): each kept with Save As and opened again.
        corpus = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus")
        self.step("import-edg", lambda: self.import_and_keep("e", os.path.join(corpus, "fbfile", "line.edg"), "line"))
        self.step("import-e80", lambda: self.import_and_keep("8", os.path.join(corpus, "e80file", "v2_eight"), "eight"))
        self.step("import-edw", lambda: self.import_and_keep("d", os.path.join(corpus, "edwfile", "current"), "fy45"))
        self.step("new-npx", lambda: self.choose_type_by_menu("NPX", None))
        self.step("online-simulation", self.online_simulation)
        self.step("trend-curve", self.trend_curve)
        self.step("exit", self.exit_discarding)
        self.check_stderr()

    def trend_curve(self):
        self.menu("w", "t")
        # A multi-channel controller asks for the channel in a popup: the first.
        try:
            self.p.wait_trace("show", "popup", "", 5, self.mark, what="channel list")
        except JourneyError:
            pass  # a single-channel controller opens its trend at once
        else:
            self.shot(f"{self.n:02d}-channel")
            # The popup opens with no item active: the first key makes the first one
            # active (done once the program is idle after it), Return chooses it.
            self.keys("Down")
            self.settle()
            self.keys("Return")
            self.p.wait_trace("hide", "popup", "", 10, self.mark, what="channel chosen")
        # "Trend - <project>", or "Trend Channel <n> - <project>".
        self.child_or_title("^Trend( .+)? - " + re.escape(self.doc) + "$")
        self.settle()
        self.wait_curve(least=200)

    def wait_curve(self, least=0, timeout=30):
        """Waits until the trend window draws the simulation's values: the pixels of the
        channel colours grow past what the first screenshot held, to at least `least`.
        (The value texts beside the graph hold some pixels of these colours too, about a
        hundred, and do not grow.)"""
        deadline = time.monotonic() + timeout
        shot = os.path.join(self.work, "trend.png")
        counts = []
        while True:
            self.p.check_alive("the trend's curve")
            self.x.screenshot(shot)
            counts.append(xdriver.count_colours(shot, CURVE_COLOURS))
            if len(counts) >= 2 and counts[-1] >= least and counts[-1] > counts[0]:
                return
            if time.monotonic() > deadline:
                raise JourneyError(f"no growing curve in the trend window: pixels of the curve colours "
                                   f"{counts[:3]} ... {counts[-3:]}")
            time.sleep(0.2)

    def exit_discarding(self):
        self.menu("f", "Up", "Return")
        # An unchanged new project closes without the save question.
        deadline = time.monotonic() + 20
        while self.p.alive() and time.monotonic() < deadline:
            # The question is a box captioned with the title, shown after the command.
            if any(ms >= self.mark and event == "show" and kind == "window" and re.search(MAIN, title)
                   for ms, event, kind, title in self.p.trace()):
                self.shot(f"{self.n:02d}-question")
                self.keys("alt+n")
                break
            time.sleep(0.2)
        status = self.p.wait_exit()
        if status != 0:
            raise JourneyError(f"the program ended with status {status}")

    def trend(self):
        self.menu("w", "t")
        self.child_or_title("^Trend - journey\\.vkt$")
        self.settle()
        # The recorder draws the simulation's values (a QV 90p's curves stay thin).
        self.wait_curve()

    def simulation_front(self):
        """The simulation window in front of the trend: the simulated device's panel."""
        self.menu("w", "s")
        self.settle()
        self.picture("simulation-online")

    def tile(self):
        self.menu("w", "h")
        self.settle()

    def offline(self):
        self.menu("d", "o")
        self.active("^Disconnect$")
        self.shot(f"{self.n:02d}-question")
        self.keys("Return")
        self.p.wait_trace("hide", "child", "^Trend - ", 30, self.mark, what="trend window closed offline")
        self.settle()

    def write_emulator(self):
        # A value only the device holds; the write replaces it with the project's.
        self.emulator.set("PArA_SetP_SP2", "61.5")
        self.menu("d", "w")
        self.active("^Writing the parameters to the device\\.\\.\\.$")
        self.interface_port("Ethernet")
        self.keys("Down", "F2")
        self.type("127.0.0.1")
        self.keys("Return", "Down", "F2")
        self.type(str(self.emulator.tcp_port))
        self.keys("Return")
        self.settle()
        self.shot(f"{self.n:02d}-interface")
        self.keys("Return")
        self.finish_transfer()
        sp2 = self.emulator.value("PArA_SetP_SP2")
        if sp2 == "61.5":
            raise JourneyError("the device still holds its own SP2 after the write")

    def read_emulator(self):
        # A value changed at the device comes into the project by the read.
        self.emulator.set("PArA_SetP_SP1", "37.5")
        self.menu("d", "r")
        self.active("^Reading from the device\\.\\.\\.$")
        self.shot(f"{self.n:02d}-interface")
        self.keys("Return")
        self.finish_transfer()

    def last_activated(self, since):
        """The title of the project window activated last since that moment (None: none)."""
        acts = [line for line in self.p.trace() if line[0] >= since and line[1] == "activate" and line[2] == "child"]
        return acts[-1][3] if acts else None

    def window_switching(self):
        """Ctrl+F6 goes round the project windows, the Window menu lists them by number, and
        the window chosen is still in front after a transfer."""
        round_trip = []
        for _ in range(10):
            self.keys("ctrl+F6")
            self.settle()
            title = self.last_activated(self.mark)
            if title is None:
                raise JourneyError("Ctrl+F6 activated no project window")
            if round_trip and title == round_trip[0]:
                break
            round_trip.append(title)
        else:
            raise JourneyError(f"Ctrl+F6 never came round: {round_trip}")
        if len(round_trip) < 2:
            raise JourneyError(f"Ctrl+F6 went round {round_trip}: fewer than two windows")
        # The Window menu's first listed window, by its number.
        self.menu("w", "1")
        self.settle()
        chosen = self.last_activated(self.mark) or round_trip[0]
        if chosen.startswith("Simulation"):
            self.keys("ctrl+F6")
            self.settle()
            chosen = self.last_activated(self.mark)
        self.shot(f"{self.n:02d}-chosen")
        before = xdriver.monotonic_ms()
        self.menu("d", "r")
        self.active("^Reading from the device\\.\\.\\.$")
        self.keys("Return")
        self.finish_transfer()
        after = self.last_activated(before)
        if after is not None and after != chosen:
            raise JourneyError(f"after the transfer {after!r} is in front, not {chosen!r}")

    def finish_transfer(self):
        """Waits for a transfer's progress window; answers the device compare dialog with
        Yes (take over the device's options); keeps a screenshot of the window's last state
        (its info line says how the transfer ended) and closes it by its OK button."""
        progress = self.p.wait_window(PROGRESS, 30, what="progress window")
        deadline = time.monotonic() + 90
        answered = False
        end_shot = False
        while progress in self.x.windows(PROGRESS):
            compare = self.x.windows("^Connected Device$")
            if compare and not answered:
                self.active("^Connected Device$")
                self.shot(f"{self.n:02d}-compare")
                self.keys("Return")
                answered = True
            else:
                # OK is enabled once the transfer has ended (the program is idle then);
                # before, Return does nothing.
                # The shot before the Return that closes the window shows its last state.
                if not end_shot:
                    self.inside_screen(progress, "the progress window")
                    end_shot = True
                self.shot(f"{self.n:02d}-transfer-end")
                self.x.xdotool("windowactivate", "--sync", progress, check=False)
                if progress in self.x.windows(PROGRESS):
                    self.keys("Return")
            if time.monotonic() > deadline:
                raise JourneyError("the transfer did not end within 90 s")
            time.sleep(0.5)
        self.settle()

    # -- help ---------------------------------------------------------------------------

    def close_help(self):
        wid = self.p.wait_window("^Help - .+", 30, what="help window")
        self.x.xdotool("windowactivate", "--sync", wid, check=False)
        self.keys("alt+F4")
        self.p.wait_window_gone(wid, 20, what="help window")

    def help_topics(self):
        # The program help is built with the program: no message about a missing file.
        # Help Topics of the parameter window: its own topic, the data table.
        self.menu("h", "h")
        wid = self.p.wait_window("^Help - Data table$", 30, what="help window at the data table's topic")
        self.settle()
        self.inside_screen(wid, "the help window")
        self.shot(f"{self.n:02d}-help")
        self.close_help()

    def help_f1(self):
        # F1 on a parameter row of the data table opens the device help at that parameter.
        self.x.xdotool("windowactivate", "--sync", self.main_window(), check=False)
        self.settle()
        self.type("Setpoints")
        self.settle()
        self.keys("Tab", "Down", "F1")
        self.p.wait_window("^Help - Setpoint 1 \\(SP1\\)$", 30, what="device help at SP1")
        self.settle()
        self.shot(f"{self.n:02d}-device-help")
        self.close_help()

    def readme(self):
        """Help > Readme starts the readme viewer: its window comes up inside the screen."""
        self.menu("h", "r")
        wid = self.p.wait_window("^Readme$", 30, what="the readme window")
        self.x.wait_managed(wid, 20, "the readme window", lambda: self.p.check_alive("the readme window"))
        self.inside_screen(wid, "the readme window")
        self.shot(f"{self.n:02d}-readme")
        # Alt+F4 only once the viewer's window has the focus (it would end the program).
        deadline = time.monotonic() + 10
        while self.x.xdotool("getactivewindow", check=False).strip() != wid:
            if time.monotonic() > deadline:
                raise JourneyError("the readme window does not take the focus")
            self.x.xdotool("windowactivate", "--sync", wid, check=False)
            time.sleep(0.1)
        self.x.xdotool("key", "alt+F4")
        self.p.wait_window_gone(wid, 20, what="the readme window")
        self.x.xdotool("windowactivate", "--sync", self.main_window(), check=False)
        self.settle()

    # -- setpoint profile ------------------------------------------------------------

    def choose_type_by_menu(self, typed, old_doc):
        self.menu("f", "n")
        self.choose_type(typed, old_doc=old_doc)

    def profile_edit(self):
        # Window > Program opens the profile editor; New Profile; the view list (the
        # toolbar's) shows the segments, a row of the segment grid is chosen and Edit >
        # Insert Segment inserts one: the title carries the changed mark.
        self.menu("w", "r")
        self.child_or_title("^Setpoint profile")
        self.settle()
        self.menu("f", "n")
        self.child_or_title("^Setpoint profile - Profile1 \\[Profile 1\\]$")
        self.settle()
        self.keys("Tab", "Down", "Tab", "Down")
        self.settle()
        self.menu("e", "i")
        self.settle()
        self.child_or_title("^Setpoint profile - Profile1 \\[Profile 1\\] \\*$")

    def profile_close(self, key):
        """File > Close with the profile changed: the profile's question (and the
        project's, when it asks), answered with the key."""
        self.menu("f", "c")
        shown = self.p.wait_trace("show", "window", MAIN, 20, self.mark, what="the profile's question")
        self.shot(f"{self.n:02d}-question")
        self.keys(key)
        return shown

    def profile_close_cancel(self):
        self.profile_close("Escape")
        self.settle()
        # Everything stays: the project and the editor with the changed profile.
        self.p.wait_window(main_with(self.doc), 10, what="the project still open")
        title = [t for ms, e, k, t in self.p.trace() if k == "child" and t.startswith("Setpoint profile")]
        if not title or not title[-1].endswith(" *"):
            raise JourneyError(f"the profile editor after Cancel: {title[-1:] or 'gone'}")

    def profile_close_no(self):
        self.profile_close("alt+n")
        self.p.wait_window(MAIN, 30, what="main window without a project")
        self.settle()

    def exit_with_save(self):
        # Exit is the File menu's last item (its letter is shared with Export as XML).
        self.menu("f", "Up", "Return")
        self.active(MAIN)
        self.shot(f"{self.n:02d}-question")
        self.keys("Return")
        status = self.p.wait_exit()
        if status != 0:
            raise JourneyError(f"the program ended with status {status}")
        sp1 = read_entries(self.project_file).get("PArA_SetP_SP1")
        if sp1 != "37.5":
            raise JourneyError(f"the saved project holds SP1 {sp1!r}, not the 37.5 read from the device")

    def command_line_open(self):
        self.mark = 0.0
        self.start(self.project_file, name="orvandel-2")
        self.p.wait_window(main_with("journey.vkt"), 60)
        self.child_or_title("^Configuration and parameters - journey\\.vkt$")
        self.settle()

    def import_pro_message(self):
        """File > Import > QV108 PLC Project with no PLC tool registered (a fresh settings
        folder): a message names the cause and how to register the tool, and no project is
        left. (The edition's other imports are greyed: it has no support for their types.)"""
        self.menu("f", "c")
        self.p.wait_window(MAIN, what="main window without a project")
        pro = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus", "fbfile", "plant.pro")
        self.menu("f", "i", "p")
        self.active("^Open$")
        self.type(os.path.abspath(pro))
        self.keys("Return")
        self.p.wait_trace("show", "window", MAIN, 30, self.mark, what="the message about the PLC tool")
        self.settle()
        self.shot(f"{self.n:02d}-message")
        self.keys("Return")
        self.p.wait_window(MAIN, what="main window without a project after the message")
        self.settle()

    def import_and_keep(self, letter, path, name):
        """File > Import of an older tool's file (the submenu item of that letter), from the
        main window without a project: the imported project is modified until it is kept;
        Save As writes a project file (the parameter window's menu offers no PLC engineering
        file), which the recent-file list brings back as the same project."""
        self.menu("f", "i", letter)
        self.active("^Open$")
        self.type(os.path.abspath(path))
        self.keys("Return")
        # A QV98 from an engineering file opens in its visibility table, the others in their
        # parameter window.
        title = self.child_or_title("^(Visibility|Configuration and parameters) - ", 60)
        doc = title.split(" - ", 1)[1]
        self.settle()
        self.shot(f"{self.n:02d}-imported")
        kept = os.path.join(self.projects, name + ".vkt")
        self.menu("f", "a")
        self.active("^Save As$")
        self.type(kept)
        self.keys("Return")
        self.p.wait_window(main_with(name + ".vkt"), 30, what=f"main window titled after the saved {doc!r}")
        with open(kept, "rb") as f:
            if not f.read(10) == b"[VyArcHdr]":
                raise JourneyError(f"{kept}: not a project archive")
        self.menu("f", "c")
        self.p.wait_window(MAIN, what="main window without a project (saved: nothing asked)")
        # Opened again from the recent files, where it is the first.
        self.menu("f", "1")
        self.child_or_title(" - " + re.escape(name + ".vkt") + "$", 60)
        self.settle()
        self.shot(f"{self.n:02d}-reopened")
        self.menu("f", "c")
        self.p.wait_window(MAIN, what="main window without a project")

    def exit_unmodified(self):
        self.menu("f", "Up", "Return")
        status = self.p.wait_exit()
        if status != 0:
            raise JourneyError(f"the program ended with status {status}")

    def check_stderr(self):
        for p in self.starts:
            lines = [line for line in p.stderr().splitlines() if line.strip()]
            warnings = [line for line in lines if not line.startswith("Orvandel:")]
            if warnings:
                raise JourneyError(f"{os.path.basename(p.stderr_path)}: {len(warnings)} warning line(s) on "
                                   f"stderr, the first: {warnings[0]!r}")

    def cleanup(self):
        for p in self.starts:
            p.kill()
        if self.emulator:
            self.emulator.stop()
        if self.x:
            self.x.close()
        shutil.rmtree(self.runtime, ignore_errors=True)
        if os.environ.get("VASKORA_JOURNEY_KEEP") != "1":
            shutil.rmtree(self.work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--shots", required=True)
    ap.add_argument("--edition", help="application title of the build: runs that edition's journey")
    ap.add_argument("--pictures", help="folder for the README's two pictures of the main window "
                    "(scripts/readme-pictures copies them into docs/images)")
    a = ap.parse_args()
    if a.edition:
        set_app(a.edition)
    missing = xdriver.missing_tools(("Xvfb", "xdotool"))
    if missing:
        print("journey: skipped, missing " + ", ".join(missing) + " (scripts/setup installs them)")
        return xdriver.SKIP
    missing = xdriver.missing_tools(xdriver.NEEDED_TOOLS)
    if missing:
        print("journey: FAILED, missing " + ", ".join(missing) + " (scripts/setup installs them)")
        return 1
    os.makedirs(a.shots, exist_ok=True)
    for old in os.listdir(a.shots):
        if old.endswith(".png"):
            os.remove(os.path.join(a.shots, old))
    j = Journey(os.path.abspath(a.bin), os.path.abspath(a.shots), a.pictures and os.path.abspath(a.pictures))
    try:
        if a.edition:
            j.run_edition()
        else:
            j.run()
    except JourneyError as e:
        print(f"journey: FAILED: {e}", flush=True)
        if os.environ.get("VASKORA_JOURNEY_HOLD"):
            print(f"journey: holding display {j.x.display}", flush=True)
            time.sleep(float(os.environ["VASKORA_JOURNEY_HOLD"]))
        for p in j.starts:
            err = p.stderr()
            if err:
                print(f"journey: stderr of {os.path.basename(p.stderr_path)}:\n{err}", flush=True)
        return 1
    finally:
        j.cleanup()
    print(f"journey: passed in {time.monotonic() - j.t0:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
