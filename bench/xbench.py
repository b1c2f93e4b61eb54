"""What the benches that drive the program on a private X server share: the keys and menus
a user would press, and the QV 90p project they are measured on, made and saved by the
program itself (as the journey test does)."""
import os
import re
import time

import xdriver
from xdriver import JourneyError

APP = "TAVU Vadavoziduzi"
MAIN = "^" + re.escape(APP) + "$"


class XBench:
    """A base of the benches: `self.x` (the X server), `self.project` (the project file),
    `start(*args)` (a started program) and `exit(p)` come from the bench."""

    def keys(self, p, *keys):
        p.check_alive("keys")
        mark = xdriver.monotonic_ms()
        self.x.xdotool("key", "--delay", "40", *keys)
        return mark

    def menu(self, p, letter, *items):
        main = p.wait_window("^" + re.escape(APP) + "( - .+)?$")
        for attempt in range(3):
            self.x.xdotool("windowactivate", "--sync", main, check=False)
            mark = self.keys(p, "alt+" + letter)
            try:
                p.wait_trace("show", "popup", "", 4, mark)
                break
            except JourneyError:
                if attempt == 2:
                    raise
        mark = self.keys(p, *items)
        return p.wait_trace("hide", "popup", "", 10, mark)

    def make_project(self):
        p = self.start()
        mark = 0.0
        p.wait_trace("activate", "window", "^Device Brands$", 60, mark)
        mark = self.keys(p, "Return")
        p.wait_trace("activate", "window", "^Welcome to ", 30, mark)
        mark = self.keys(p, "alt+n", "Return")
        p.wait_trace("activate", "window", "^Select Device Type$", 30, mark)
        mark = self.keys(p, "F2")
        p.wait_trace("show", "popup", "", 10, mark)
        self.x.xdotool("type", "--delay", "40", "QV 90p")
        mark = self.keys(p, "Return")
        p.wait_trace("hide", "popup", "", 10, mark)
        p.wait_idle(mark)
        mark = self.keys(p, "Return")
        p.wait_trace("title", "child", "^Configuration and parameters", 60, mark)
        p.wait_idle(mark)
        self.menu(p, "f", "a")
        p.wait_trace("activate", "window", "^Save As$", 30, mark)
        self.x.xdotool("type", "--delay", "20", self.project)
        mark = self.keys(p, "Return")
        deadline = time.monotonic() + 30
        while not os.path.exists(self.project):
            p.check_alive("save")
            if time.monotonic() > deadline:
                raise JourneyError("the project was not saved")
            time.sleep(0.1)
        p.wait_idle(mark)
        self.exit(p)
