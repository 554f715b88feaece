"""The windows on a desktop with a window manager (openbox), used with the mouse and the
keyboard as a user would: their size and place, file drops, Back, and the shell's own text.

The windows run the real program (or, where the window events are watched, Quarmo with a
listener that prints them: window_events_probe.cpp) with the stand-in backend, whose page
reports its viewport ("GET /viewport?WxH") and its history's length ("GET /history?N").
"""

import os
import re
import shutil
import subprocess
import time
import unittest

import harness

MAIN = (1360, 880)
MAIN_MIN = (960, 640)
SPLASH = (420, 280)
SLATE = "#1e293b"  # the splash page's background, which the error display keeps
WHITE = "#ffffff"  # the stand-in page's background
MAGENTA = "#ff00ff"  # the dropped file's background

MSG_BACKEND_MISSING = "安裝不完整：找不到後端程式（backend/brevok-backend）。請重新安裝。"


class DesktopTest(unittest.TestCase):
    # ---- helpers -----------------------------------------------------------------------

    def session(self, backend_conf=None, backend="stand-in", events=False):
        """A new session under openbox with the program started in its bundle; with `events`
        the program is the window-events probe."""
        s = harness.Session(self, window_manager=True)
        self.addCleanup(s.close)
        s.bundle(backend=backend, backend_conf=backend_conf)
        if events:
            shutil.copy2(os.environ["QUARMO_EVENTS_PROBE"], s.exe)
        s.start()
        return s

    def splash(self, s):
        return s.wait_until(lambda: self.window_of_width(s, SPLASH[0]), what="the splash window")

    def main(self, s):
        return s.wait_until(lambda: self.window_of_width(s, MAIN[0]), what="the main window")

    @staticmethod
    def window_of_width(s, width):
        return next((w for w, g in s.program_windows("^Quarmo$").items() if g[2] == width), None)

    @staticmethod
    def requests(s, prefix):
        return re.findall(r"^request: GET " + re.escape(prefix) + r"(.*)$", s.backend_log(), re.M)

    def painted(self, s, window, colour, name):
        """Waits until most of the window's page shows `colour`; returns the screenshot."""
        x, y, width, height = s.geometry(window)
        box = (x, y + height - MAIN[1] if width == MAIN[0] else y, width, min(height, 200))
        def shot():
            image = s.screenshot(name)
            return image if image.count(colour, box, tolerance=4) > box[2] * box[3] // 2 else None
        return s.wait_until(shot, what=f"the page's {colour} in the window")

    def drag(self, s, source, path):
        """Drags from the middle of `source` along `path` (screen points) and lets go at its
        end; waits until the drag has ended."""
        sx, sy, sw, sh = s.geometry(source)
        s.x("xdotool", "mousemove", str(sx + sw // 2), str(sy + sh // 2), "mousedown", "1")
        at = (sx + sw // 2, sy + sh // 2)
        for point in path:
            for step in range(1, 11):  # motion a drag can follow
                s.x("xdotool", "mousemove", str(at[0] + (point[0] - at[0]) * step // 10),
                    str(at[1] + (point[1] - at[1]) * step // 10))
                time.sleep(0.03)
            at = point
            time.sleep(0.3)
        s.x("xdotool", "mouseup", "1")

    def start_drag_source(self, s, uri):
        with open(os.path.join(s.tmp, "drag-source.txt"), "wb") as out:
            source = subprocess.Popen([os.environ["QUARMO_DRAG_SOURCE"], uri], env=s.env(),
                                      stdout=out, stderr=subprocess.DEVNULL,
                                      start_new_session=True)
        self.addCleanup(lambda: (source.kill(), source.wait()))
        found = s.wait_until(lambda: s.x("xdotool", "search", "--onlyvisible", "--name",
                                         "^drag source$").split(), what="the drag source")
        return int(found[0])

    @staticmethod
    def drag_source_said(s):
        with open(os.path.join(s.tmp, "drag-source.txt")) as f:
            return f.read().split("\n")

    # ---- tests -------------------------------------------------------------------------

    def test_a_dropped_file_leaves_the_page_and_reaches_the_window_event_listeners(self):
        cases = [("splash", "never_ready=1\n", self.splash, SLATE, "file"),
                 ("main", None, self.main, WHITE, "file"),
                 ("main", None, self.main, WHITE, "backend")]
        for label, conf, find, colour, what in cases:
            with self.subTest(window=label, dropped=what):
                s = self.session(backend_conf=conf, events=True)
                window = find(s)
                self.painted(s, window, colour, label + "-before")
                dropped = os.path.join(s.tmp, "dropped.html")
                with open(dropped, "w") as f:
                    f.write(f'<body style="background:{MAGENTA}">dropped</body>\n')
                port = s.wait_until(lambda: re.findall(r"^listening: (\d+)$", s.backend_log(), re.M)
                                    or conf, what="the backend's port")
                uri = ("file://" + dropped if what == "file"
                       else f"http://127.0.0.1:{port[0]}/dropped")
                source = self.start_drag_source(s, uri)
                x, y, width, height = s.geometry(window)
                inside = (x + width // 2, y + height // 2)
                sx, sy, sw, sh = s.geometry(source)
                # Over the window and back to the source, where the drag ends without a drop;
                # then over the window again, where the file is dropped.
                self.drag(s, source, [inside, (sx + sw // 2 + 30, sy + sh // 2)])
                s.wait_until(lambda: "drag failed" in self.drag_source_said(s), what="the first drag's end")
                self.drag(s, source, [inside])
                s.wait_until(lambda: self.drag_source_said(s).count("drag end") == 2,
                             what="the drop's end")
                time.sleep(1.5)  # time for a page that the drop would load
                shot = s.screenshot(label + "-after")
                self.assertEqual(shot.count(MAGENTA, (x, y, width, height)), 0,
                                 f"the dropped file replaced the page: {shot.path}")
                self.painted(s, window, colour, label + "-after")
                self.assertEqual(self.requests(s, "/dropped"), [])
                drags = [line.split(" ", 1)[1] for line in s.stdout().splitlines()
                         if line.startswith(label + " drag-")]
                kinds = [k for i, k in enumerate(drags) if i == 0 or k != drags[i - 1]]
                self.assertEqual(kinds, ["drag-enter", "drag-over", "drag-leave",
                                         "drag-enter", "drag-over", "drag-drop"])


if __name__ == "__main__":
    unittest.main()
