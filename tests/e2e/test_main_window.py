"""The main window as its user meets it, under a window manager: requests for new windows,
closing with unsaved work, the keyboard at the start, full screen.

The stand-in backend's page gets what a web application does through stand-in.conf: a link
whose click calls window.open with features (open_window=), an autofocus field that reports
what is typed into it (field=1), a beforeunload handler (beforeunload=1).
"""

import json
import os
import re
import signal
import time
import unittest

import harness

MAIN = (1360, 880)
LINK = (100, 100)  # inside the page's link, from the web view's top left
FIELD = (200, 240)  # inside the page's text field


class MainWindowTest(unittest.TestCase):
    def start(self, conf):
        """A session with openbox and a main window whose page has loaded; returns its id."""
        self.s = harness.Session(self, window_manager=True)
        self.addCleanup(self.s.close)
        self.s.bundle(backend_conf=conf)
        self.s.start()
        self.main = self.s.wait_until(self.main_window, what="the main window")
        self.s.wait_until(lambda: "request: GET /loaded" in self.s.backend_log(),
                          what="the main window's page")
        self.backend = int(re.search(r"^pid: (\d+)$", self.s.backend_log(), re.M).group(1))
        return self.main

    def main_window(self):
        # The splash is titled "Quarmo" too, and may close while we look.
        windows = self.s.program_windows("^Quarmo$")
        return next((w for w, (_, _, width, _) in windows.items() if width == MAIN[0]), None)

    def view_point(self, point):
        """A point of the web view, from its top left, in screen coordinates: the menu bar
        sits above the view inside the window."""
        x, y, _, height = self.s.geometry(self.main)
        return x + point[0], y + height - MAIN[1] + point[1]

    def click(self, x, y, button=1):
        self.s.x("xdotool", "mousemove", str(x), str(y), "click", str(button))

    def key(self, *keys):
        for key in keys:
            self.s.x("xdotool", "key", key)
            time.sleep(0.3)

    def open_menu(self, x, y, button=1):
        """Clicks at (x, y) on the screen for a menu and waits until it shows: keys sent before
        it maps would reach the page."""
        self.click(x, y, button)
        return self.s.wait_until(self.shown_menu, what="the menu")

    def shown_menu(self):
        return next((w for w in self.s.program_windows()
                     if "POPUP_MENU" in (self.s.property(w, "_NET_WM_WINDOW_TYPE") or "")), None)

    def reports(self):
        return [json.loads(r) for r in re.findall(r"^report: (.*)$", self.s.backend_log(), re.M)]

    def typed(self):
        return [r["typed"] for r in self.reports() if "typed" in r]

    def type_into_the_field(self, text):
        self.click(*self.view_point(FIELD))
        # Keys go to the active window: typed before the window manager has made it so (a
        # question that just went, a click that just landed), the first of them are lost.
        self.s.wait_until(lambda: self.s.x("xdotool", "getactivewindow").strip() == str(self.main),
                          what="the main window to be active")
        time.sleep(0.3)
        self.s.x("xdotool", "type", "--delay", "50", text)
        self.s.wait_until(lambda: text in self.typed(), what="the typed text in the page")

    def backend_alive(self):
        return harness.process_state(self.backend) not in (None, "Z", "X")

    def other_windows(self):
        """The program's mapped top-level windows other than the main window (the search by
        process also finds some of the window manager's own)."""
        return {w: g for w, g in self.s.program_windows().items()
                if w != self.main and "quarmo-desktop" in (self.s.property(w, "WM_CLASS") or "")}

    # ---- requests for new windows --------------------------------------------------------

    def assert_nothing_opened(self):
        time.sleep(3)  # a new window, or the end of the shell, would come within this
        self.assertIsNone(self.s.proc.poll(), "the shell ended; stderr:\n" + self.s.stderr())
        self.assertEqual(self.main_window(), self.main)
        self.assertEqual(self.other_windows(), {})
        self.assertTrue(self.backend_alive())
        # The main window still shows its page, and no other view loaded one.
        self.assertEqual(self.s.backend_log().count("request: GET /\n"), 1)
        shot = self.s.screenshot("after")
        x, y = self.view_point((0, 0))
        self.assertGreater(shot.count("#2f855a", (x, y, 400, 200)), 400 * 200 // 2,
                           f"the page's link is not in {shot.path}")

    def test_window_open_from_a_click_is_refused_whatever_the_features(self):
        for features in ("width=700,height=500", "",
                         "popup,left=-5000,top=-5000,width=1,height=1,noopener"):
            with self.subTest(features=features):
                self.start(f"open_window={features}\n")
                time.sleep(0.5)
                self.click(*self.view_point(LINK))
                self.s.wait_until(lambda: self.reports()[-1].get("opened", 0) != 0,
                                  what="window.open's answer")
                self.assertEqual(self.reports()[-1], {"opened": None})
                self.assert_nothing_opened()
                self.s.close()

    def test_the_context_menu_offers_no_new_window(self):
        self.start("open_window=width=700,height=500\n")
        time.sleep(0.5)
        self.open_menu(*self.view_point(LINK), button=3)
        self.s.screenshot("context-menu")
        # "Open Link in New _Window": its mnemonic, were the entry there.
        self.key("w", "Escape")
        self.assert_nothing_opened()

    # ---- closing -------------------------------------------------------------------------

    def request(self, way):
        if way == "close button":
            self.s.close_window(self.main)
        elif way == "Ctrl+W":
            self.key("ctrl+w")
        elif way == "File > Close Window":
            x, y, _, _ = self.s.geometry(self.main)
            self.open_menu(x + 88, y + 12)  # "File", second in the menu bar
            self.key("Down", "Return")
        elif way == "Quit":
            self.key("ctrl+q")

    def test_a_close_asks_the_page_first(self):
        for way, asks in (("close button", True), ("Ctrl+W", True),
                          ("File > Close Window", True), ("Quit", True),
                          ("close button", False)):
            with self.subTest(way=way, beforeunload=asks):
                self.start("field=1\n" + ("beforeunload=1\n" if asks else ""))
                self.type_into_the_field("unsaved")
                if asks:
                    self.request(way)
                    self.answer_the_question("Escape")  # stay on the page
                    time.sleep(1)
                    self.assertIsNone(self.s.proc.poll(), self.s.stderr())
                    self.assertEqual(self.main_window(), self.main)
                    self.assertTrue(self.backend_alive())

                self.request(way)
                if asks:
                    self.answer_the_question("alt+l")  # leave the page
                self.assertEqual(self.s.wait_exit(), 0)
                # Only the main window's destruction stops the backend; Quit leaves it.
                self.assertEqual(self.backend_alive(), way == "Quit")
                self.s.close()

    def test_a_page_whose_process_ended_holds_nothing_up(self):
        # The page's process ends while the question whether to leave it shows: the page
        # and what was typed into it are gone, and so go the question and the window.
        for way in ("close button", "Quit"):
            with self.subTest(way=way):
                self.start("field=1\nbeforeunload=1\n")
                self.type_into_the_field("unsaved")
                self.request(way)
                self.wait_for_the_question()
                pages = harness.children_named(self.s.proc.pid, "WebKitWebProces")
                self.assertTrue(pages, "no web process")
                for pid in pages:
                    os.kill(pid, signal.SIGKILL)
                self.assertEqual(self.s.wait_exit(), 0)
                self.assertEqual(self.backend_alive(), way == "Quit")
                self.s.close()

    def wait_for_the_question(self):
        return self.s.wait_until(lambda: next(iter(self.other_windows()), None),
                                 what="the question whether to leave the page")

    def answer_the_question(self, key):
        dialog = self.wait_for_the_question()
        self.s.screenshot("asked")
        self.s.x("xdotool", "windowactivate", "--sync", str(dialog))
        self.key(key)
        self.s.wait_until(lambda: dialog not in self.other_windows(), what="the answer")

    # ---- the keyboard at the start -------------------------------------------------------

    def test_keys_typed_once_the_main_window_is_there_reach_the_page(self):
        self.start("field=1\n")
        self.s.x("xdotool", "type", "--delay", "50", "hello")
        self.s.wait_until(lambda: "hello" in self.typed(), timeout=10,
                          what="the typed keys in the autofocus field")

    # ---- full screen ---------------------------------------------------------------------

    def test_full_screen_is_entered_and_left_through_the_menu(self):
        self.start("")
        for state in ("full screen", "windowed"):
            x, y, _, _ = self.s.geometry(self.main)
            self.open_menu(x + 20, y + 12)  # the application menu, first in the bar
            self.key("Right", "Right", "Right", "Down", "Return")  # View > Toggle Full Screen
            full = state == "full screen"
            self.s.wait_until(
                lambda: ("_NET_WM_STATE_FULLSCREEN" in self.s.net_wm_state(self.main)) == full,
                timeout=10, what=state)
            time.sleep(1)
            shot = self.s.screenshot(state.replace(" ", "-"))
            geometry = self.s.geometry(self.main)
            if full:
                self.assertEqual(geometry[:2], (0, 0), shot.path)
                self.assertEqual(geometry[2:], harness.SCREEN, shot.path)
            else:
                self.assertEqual(geometry[2], MAIN[0], shot.path)


if __name__ == "__main__":
    unittest.main()
