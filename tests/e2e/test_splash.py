"""The splash window: what the user sees while the backend starts.

The stand-in backend never becomes ready here, so the splash stays up for the whole test
(the launcher would give up only after 90 s).
"""

import time
import unittest

import harness

SLATE = "#1e293b"  # the page's background
CREAM = "#faf7f0"  # the tile with the initial
SPLASH = (420, 280)
NEVER_READY = "never_ready=1\n"


class SplashTest(unittest.TestCase):
    def setUp(self):
        self.s = harness.Session(self)
        self.addCleanup(self.s.close)
        self.s.bundle(backend_conf=NEVER_READY)

    def splash(self, *args):
        self.s.start(*args)
        return self.s.wait_for_window("Quarmo")

    def assert_centred_splash(self, window):
        x, y, width, height = self.s.geometry(window)
        self.assertEqual((width, height), SPLASH)
        screen_w, screen_h = harness.SCREEN
        self.assertAlmostEqual(x, (screen_w - width) // 2, delta=1)
        self.assertAlmostEqual(y, (screen_h - height) // 2, delta=1)

    def test_maps_centred_undecorated_above_and_fixed_in_size(self):
        window = self.splash()
        self.assert_centred_splash(window)
        self.assertFalse(self.s.decorated(window))
        self.assertIn("_NET_WM_STATE_ABOVE", self.s.net_wm_state(window))
        hints = self.s.size_hints(window)
        self.assertEqual(hints.get("min"), SPLASH)
        self.assertEqual(hints.get("max"), SPLASH)
        # The window icon: _NET_WM_ICON starts with one image's width and height.
        self.assertEqual(self.s.cardinals(window, "_NET_WM_ICON")[:2], [32, 32])

    def test_shows_the_loading_page(self):
        x, y, width, height = self.s.geometry(self.splash())
        middle = (x + width // 2 - 60, y + 30, 120, 150)  # where the tile stands
        corners = [(x + 8, y + 8), (x + width - 9, y + 8), (x + 8, y + height - 9),
                   (x + width - 9, y + height - 9)]
        deadline = time.monotonic() + 20
        while True:  # the page paints a moment after the window maps
            shot = self.s.screenshot("splash")
            painted = all(harness.close_colour(shot.pixel(*c), SLATE) for c in corners)
            tile = shot.count(CREAM, middle)
            if (painted and tile > 3000) or time.monotonic() > deadline:
                break
            time.sleep(0.5)
        for corner in corners:
            self.assertTrue(harness.close_colour(shot.pixel(*corner), SLATE),
                            f"{corner} is {shot.pixel(*corner)}, not the slate background")
        # A 72 x 72 tile with rounded corners and a letter in it: well over 3000 cream pixels.
        self.assertGreater(tile, 3000, f"too little of the cream tile in {shot.path}")

    def test_closing_the_splash_ends_the_application_with_status_0(self):
        self.s.close_window(self.splash())
        self.assertEqual(self.s.wait_exit(), 0)

    def test_arguments_change_nothing(self):
        # GTK would print its help for --help and look for another X server for --display.
        window = self.splash("--help", "--display=:99", "foo")
        self.assert_centred_splash(window)
        self.assertNotIn("Usage", self.s.stderr())
        self.s.close_window(window)
        self.assertEqual(self.s.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
