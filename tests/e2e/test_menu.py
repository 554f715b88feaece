"""The default application menu on the main window (decorated windows carry it)."""

import os
import time
import unittest

import harness


class MenuTest(unittest.TestCase):
    def setUp(self):
        self.s = harness.Session(self)
        self.addCleanup(self.s.close)
        self.s.bundle()  # a stand-in backend that becomes ready: the main window opens
        self.s.start()
        self.main = self.s.wait_until(self.main_window, what="the main window")
        self.x, self.y, _, _ = self.s.geometry(self.main)
        time.sleep(1)  # let the page settle before the menu grabs the pointer

    def main_window(self):
        # Both windows are titled "Quarmo"; the main window is the large one. The splash may
        # close while we look.
        windows = self.s.program_windows("^Quarmo$")
        big = [w for w, (_, _, width, _) in windows.items() if width > 420]
        return big[0] if big else None

    def open_application_menu_and_press(self, *keys):
        # The application menu is the first one in the bar; once open it has the keyboard.
        self.s.x("xdotool", "mousemove", str(self.x + 20), str(self.y + 12), "click", "1")
        time.sleep(0.7)
        for key in keys:
            self.s.x("xdotool", "key", key)
            time.sleep(0.2)

    def test_the_inner_size_leaves_the_menu_bar_outside(self):
        _, _, width, height = self.s.geometry(self.main)
        self.assertEqual(width, 1360)
        self.assertGreater(height, 880)  # 880 of web view, the menu bar above it
        self.assertEqual(self.s.size_hints(self.main)["min"], (960, 640 + height - 880))

    def test_about_opens_the_about_box(self):
        self.open_application_menu_and_press("Down", "Return")  # the first entry: About
        self.s.wait_for_window("About Quarmo", timeout=10)
        self.s.screenshot("about")

    def test_quit_ends_with_status_0_and_leaves_the_backend_running(self):
        pid = int(self.s.backend_log().split("pid: ", 1)[1].split()[0])
        self.open_application_menu_and_press("Up", "Return")  # the last entry: Quit
        self.assertEqual(self.s.wait_exit(), 0)
        # Only the main window's destruction stops the backend; quitting is not that.
        self.assertTrue(os.path.exists(f"/proc/{pid}"))
        with open(f"/proc/{pid}/stat") as f:
            self.assertNotIn(f.read().split(")", 1)[1].split()[0], ("Z", "X"))


if __name__ == "__main__":
    unittest.main()
