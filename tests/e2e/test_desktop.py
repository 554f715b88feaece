"""The windows on a desktop with a window manager (openbox), used with the mouse and the
keyboard as a user would: their size and place, file drops, Back, and the shell's own text.

The windows run the real program (or, where the window events are watched, Quarmo with a
listener that prints them: window_events_probe.cpp) with the stand-in backend, whose page
reports its viewport ("GET /viewport?WxH") and its history's length ("GET /history?N").
"""

import ctypes
import ctypes.util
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
INK = "#102a43"  # the stand-in page's heading
CREAM = "#faf7f0"  # the loading page's tile, which the error display removes
MAGENTA = "#ff00ff"  # the dropped file's background

MSG_BACKEND_MISSING = "安裝不完整：找不到後端程式（backend/brevok-backend）。請重新安裝。"

# What each window's page shows while it is there: a colour and how many pixels of it at least
# (the splash its slate background, the stand-in page its heading).
SPLASH_PAGE = (SLATE, SPLASH[0] * SPLASH[1] // 2)
MAIN_PAGE = (INK, 2000)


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
        """What follows `prefix` in the backend's requests (a regular expression)."""
        return re.findall(r"^request: GET " + prefix + r"(.*)$", s.backend_log(), re.M)

    @staticmethod
    def drag(s, start, path):
        """Presses the first button at `start`, moves along `path` (screen points) and lets go
        at its end."""
        s.x("xdotool", "mousemove", str(start[0]), str(start[1]), "mousedown", "1")
        at = start
        for point in path:
            for step in range(1, 11):  # motion a drag can follow
                s.x("xdotool", "mousemove", str(at[0] + (point[0] - at[0]) * step // 10),
                    str(at[1] + (point[1] - at[1]) * step // 10))
                time.sleep(0.03)
            at = point
            for nudge in (1, -1, 1, -1):  # and a moment of motion in place, as a hand makes
                s.x("xdotool", "mousemove_relative", "--", str(nudge), "0")
                time.sleep(0.15)
        s.x("xdotool", "mouseup", "1")

    @staticmethod
    def click(s, point, button):
        s.x("xdotool", "mousemove", str(point[0]), str(point[1]), "click", str(button))
        time.sleep(0.5)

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

    @staticmethod
    def settled(s, window):
        """The window's geometry once it has kept still for a moment."""
        last = None
        for _ in range(50):
            now = s.geometry(window)
            if now == last:
                return now
            last = now
            time.sleep(0.4)
        return last

    @staticmethod
    def shows(s, window, colour, minimum, name):
        """Whether at least `minimum` pixels of the window show `colour`, soon."""
        box = s.geometry(window)
        deadline = time.monotonic() + 10
        while True:
            shot = s.screenshot(name)
            if shot.count(colour, box, tolerance=4) >= minimum:
                return True
            if time.monotonic() > deadline:
                return False
            time.sleep(0.5)

    # ---- tests -------------------------------------------------------------------------

    def test_the_main_page_cannot_be_made_smaller_than_its_minimum(self):
        s = self.session()
        window = self.main(s)
        s.wait_until(lambda: self.requests(s, r"/viewport\?"), what="the page's viewport")
        self.assertEqual(self.requests(s, r"/viewport\?")[0], "%dx%d" % MAIN)
        x, y, width, height = self.settled(s, window)
        menu_bar = height - MAIN[1]
        _, right, _, bottom = s.frame_extents(window)
        # The user drags the frame's bottom right corner far up and left.
        s.x("xdotool", "mousemove", str(x + width + right - 3), str(y + height + bottom - 2),
            "mousedown", "1")
        for step in range(1, 21):
            s.x("xdotool", "mousemove", str(x + width - (width - 100) * step // 20),
                str(y + height - (height - 100) * step // 20))
            time.sleep(0.03)
        s.x("xdotool", "mouseup", "1")
        _, _, width, height = self.settled(s, window)
        self.assertEqual((width, height - menu_bar), MAIN_MIN)
        s.wait_until(lambda: self.requests(s, r"/viewport\?")[-1] == "%dx%d" % MAIN_MIN,
                     timeout=10, what="the page's report of its viewport at the minimum size")

    def test_windows_are_centred_as_the_user_sees_them_decorations_included(self):
        s = self.session(backend_conf="delay_ms=4000\n")  # the splash first, then the main window
        for label, find in (("splash", self.splash), ("main", self.main)):
            with self.subTest(window=label):
                window = find(s)
                x, y, width, height = self.settled(s, window)
                left, right, top, bottom = s.frame_extents(window)
                if label == "main":
                    self.assertGreater(top, 0)  # openbox's title bar
                frame = (x - left, y - top, width + left + right, height + top + bottom)
                screen_w, screen_h = harness.SCREEN
                self.assertAlmostEqual(frame[0], (screen_w - frame[2]) // 2, delta=1)
                self.assertAlmostEqual(frame[1], (screen_h - frame[3]) // 2, delta=1)

    def test_a_dropped_file_leaves_the_page_and_reaches_the_window_event_listeners(self):
        # A file, and an address of the backend's own (a page of it, once loaded, would be one
        # more request in its log).
        cases = [("splash", "never_ready=1\n", self.splash, SPLASH_PAGE, "file"),
                 ("main", None, self.main, MAIN_PAGE, "file"),
                 ("main", None, self.main, MAIN_PAGE, "backend")]
        for label, conf, find, page, what in cases:
            with self.subTest(window=label, dropped=what):
                s = self.session(backend_conf=conf, events=True)
                window = find(s)
                self.assertTrue(self.shows(s, window, *page, label + "-before"))
                dropped = os.path.join(s.tmp, "dropped.html")
                with open(dropped, "w") as f:
                    f.write(f'<body style="background:{MAGENTA}">dropped</body>\n')
                port = s.wait_until(lambda: re.findall(r"^listening: (\d+)$", s.backend_log(),
                                                       re.M), what="the backend's port")
                uri = ("file://" + dropped if what == "file"
                       else f"http://127.0.0.1:{port[0]}/dropped")
                source = self.start_drag_source(s, uri)
                x, y, width, height = s.geometry(window)
                inside = (x + width // 2, y + height // 2)
                sx, sy, sw, sh = s.geometry(source)
                # Over the window and back to the source, where the drag ends without a drop;
                # then over the window again, where the file is dropped.
                grip = (sx + sw // 2, sy + sh // 2)
                self.drag(s, grip, [inside, (grip[0] + 30, grip[1])])
                s.wait_until(lambda: "drag failed" in self.drag_source_said(s),
                             what="the first drag's end")
                self.drag(s, grip, [inside])
                s.wait_until(lambda: self.drag_source_said(s).count("drag end") == 2,
                             what="the drop's end")
                time.sleep(1.5)  # time for a page that the drop would load
                shot = s.screenshot(label + "-after")
                self.assertEqual(shot.count(MAGENTA, (x, y, width, height)), 0,
                                 f"the dropped file replaced the page: {shot.path}")
                self.assertTrue(self.shows(s, window, *page, label + "-after"))
                self.assertEqual(self.requests(s, "/dropped"), [])
                drags = [line.split(" ", 1)[1] for line in s.stdout().splitlines()
                         if line.startswith(label + " drag-")]
                kinds = [k for i, k in enumerate(drags) if i == 0 or k != drags[i - 1]]
                self.assertEqual(kinds, ["drag-enter", "drag-over", "drag-leave",
                                         "drag-enter", "drag-over", "drag-drop"])

    def test_back_from_a_windows_first_page_does_nothing(self):
        def keyboard(s, point):
            self.click(s, point, 1)  # the page has the keyboard
            s.x("xdotool", "key", "alt+Left")

        def context_menu(s, point):
            self.click(s, point, 3)
            s.screenshot("context-menu")
            self.click(s, (point[0] + 40, point[1] + 12), 1)  # Back, the menu's first entry

        # (This WebKitGTK takes neither the keys nor the mouse's back button as Back; they are
        # here for an engine that does.)
        gestures = [("Alt+Left", keyboard), ("mouse back button", lambda s, p: self.click(s, p, 8)),
                    ("context menu", context_menu)]
        windows = [("splash", "never_ready=1\n", self.splash, SPLASH_PAGE),
                   ("main", None, self.main, MAIN_PAGE)]
        for label, conf, find, page in windows:
            with self.subTest(window=label):
                s = self.session(backend_conf=conf)
                window = find(s)
                self.assertTrue(self.shows(s, window, *page, label + "-before"))
                if label == "main":
                    s.wait_until(lambda: self.requests(s, r"/history\?"), what="the history report")
                    self.assertEqual(self.requests(s, r"/history\?"), ["1"])
                x, y, _, _ = s.geometry(window)
                for gesture, go_back in gestures:
                    go_back(s, (x + 60, y + 60))
                    time.sleep(1)
                    self.assertTrue(self.shows(s, window, *page, label + "-after"),
                                    f"the page went after {gesture}")
                if label == "main":
                    self.assertEqual(self.requests(s, "/$"), [""])  # loaded once, never again

    def test_the_shells_own_text_cannot_be_selected(self):
        pages = [("loading page", {"backend_conf": "never_ready=1\n"}, 209),
                 ("error message", {"backend": None}, 129)]  # a line of text, in the window
        gestures = [
            ("drag", lambda s, x, y: self.drag(s, (x + 30, y), [(x + 390, y)])),
            ("double click", lambda s, x, y: s.x("xdotool", "mousemove", str(x + 210), str(y),
                                                 "click", "--repeat", "2", "--delay", "80", "1")),
            ("triple click", lambda s, x, y: s.x("xdotool", "mousemove", str(x + 210), str(y),
                                                 "click", "--repeat", "3", "--delay", "80", "1")),
        ]
        for page, bundle, line in pages:
            for gesture, select in gestures:
                with self.subTest(page=page, gesture=gesture):
                    s = self.session(**bundle)
                    window = self.splash(s)
                    if page == "error message":
                        s.wait_until(lambda: MSG_BACKEND_MISSING in s.stderr(), what="the error")
                        box = s.geometry(window)
                        s.wait_until(lambda: s.screenshot("error").count(CREAM, box) < 1000,
                                     what="the message in place of the loading page")
                    else:
                        self.assertTrue(self.shows(s, window, CREAM, 3000, "loading"))
                    self.assertEqual(primary_selection_owner(s.display), 0)
                    x, y, _, _ = s.geometry(window)
                    select(s, x, y + line)
                    time.sleep(1)
                    s.screenshot("selected")
                    self.assertEqual(primary_selection_owner(s.display), 0,
                                     f"the {gesture} selected text")


def primary_selection_owner(display):
    """The window that owns the PRIMARY selection (what a selection of text fills), or 0."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError(f"cannot open display {display}")
    try:
        return x11.XGetSelectionOwner(dpy, 1)  # XA_PRIMARY
    finally:
        x11.XCloseDisplay(dpy)


if __name__ == "__main__":
    unittest.main()
