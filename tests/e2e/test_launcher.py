"""The backend launcher, seen from outside: the real program with the stand-in backend.

The stand-in (tests/fixtures/stand_in_backend.cpp) logs its pid, arguments, working folder
and every request to stand-in.log beside it; its page reports the web view's size with a
request "GET /viewport?WxH".
"""

import ctypes
import os
import re
import shutil
import time
import unittest

import harness
from harness import eventually

MAIN = (1360, 880)
MAIN_MIN = (960, 640)
SPLASH = (420, 280)
SLATE = "#1e293b"  # the splash page's background, which the error display keeps
CREAM = "#faf7f0"  # the loading page's tile, which the error display removes

MSG_BACKEND_MISSING = "安裝不完整：找不到後端程式（backend/brevok-backend）。請重新安裝。"
PR_SET_CHILD_SUBREAPER = 36


def reap_orphans(timeout=5):
    """Reaps the children this process inherited as a subreaper (the backend and WebKit's
    helpers, once the session has killed them), so none is left as a zombie."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            time.sleep(0.05)


class LauncherTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Orphans of the program come to this process instead of init: a backend that the
        # program killed without reaping stays visible as a zombie, and the clean-up reaps
        # whatever the session leaves behind.
        libc = ctypes.CDLL(None, use_errno=True)
        if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
            raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")

    def setUp(self):
        self.s = harness.Session(self)
        self.addCleanup(reap_orphans)  # runs after the session's close
        self.addCleanup(self.s.close)

    # ---- helpers -----------------------------------------------------------------------

    def backend_dir(self):
        return os.path.join(self.resources, "backend")

    def log(self):
        try:
            with open(os.path.join(self.backend_dir(), "stand-in.log")) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def logged(self, key):
        """Values of the stand-in's log lines "key: value", in order."""
        return re.findall(r"^" + re.escape(key) + r": (.*)$", self.log(), re.M)

    def wait_for_main_window(self):
        self.s.wait_for_window("Quarmo")
        return eventually(
            lambda: next((w for w, g in self.s.program_windows().items()
                          if g[2] == MAIN[0] and g[3] >= MAIN[1]), None),
            message="no main window; stderr:\n" + self.s.stderr())

    def start_ordinarily(self):
        self.resources = self.s.bundle()
        self.s.start()
        window = self.wait_for_main_window()
        eventually(lambda: any(v.startswith("GET /viewport") for v in self.logged("request")),
                   message="the main window's page did not load; log:\n" + self.log())
        return window

    # ---- tests -------------------------------------------------------------------------

    def test_ordinary_start_opens_the_main_window_on_the_backend_and_closes_the_splash(self):
        window = self.start_ordinarily()

        backend = os.path.join(self.backend_dir(), "brevok-backend")
        args = self.logged("args")
        self.assertEqual(len(args), 1)
        path, port = args[0].split(" ")
        self.assertEqual(path, backend)
        self.assertRegex(port, r"^[1-9][0-9]{0,4}$")
        self.assertEqual(self.logged("cwd"), [self.backend_dir()])
        self.assertEqual(self.logged("fds"), ["0 1 2"])
        # And those three are the program's own standard streams.
        shell_streams = " ".join(os.readlink(f"/proc/{self.s.proc.pid}/fd/{fd}") for fd in range(3))
        self.assertEqual(self.logged("stdio"), [shell_streams])
        requests = self.logged("request")
        self.assertEqual(requests[0], "GET /health")
        self.assertIn("GET /", requests)

        # The page's own view of its size is the inner size; a menu bar adds to the frame.
        viewports = [r for r in self.logged("request") if r.startswith("GET /viewport")]
        self.assertEqual(viewports[-1], "GET /viewport?%dx%d" % MAIN)
        self.assertEqual(self.s.x("xdotool", "getwindowname", str(window)).strip(), "Quarmo")
        x, y, width, height = self.s.geometry(window)
        menu_bar = height - MAIN[1]
        self.assertEqual(x, (harness.SCREEN[0] - width) // 2)
        self.assertAlmostEqual(y, (harness.SCREEN[1] - height) // 2, delta=1)
        minimum = self.s.size_hints(window).get("min")
        self.assertEqual(minimum, (MAIN_MIN[0], MAIN_MIN[1] + menu_bar))

        eventually(lambda: all((g[2], g[3]) != SPLASH for g in self.s.program_windows().values()),
                   message="the splash window is still there")
        shot = self.s.screenshot("main")
        self.assertGreater(shot.count("#ffffff", (x, y + menu_bar, width, MAIN[1] // 2)),
                           width * MAIN[1] // 4, f"the stand-in's white page is not in {shot.path}")

    def test_closing_the_main_window_kills_and_reaps_the_backend(self):
        window = self.start_ordinarily()
        pid = int(self.logged("pid")[0])
        self.assertIn(harness.process_state(pid), ("S", "R"))

        self.s.close_window(window)
        self.assertEqual(self.s.wait_exit(), 0)  # the main window was the last one
        # Gone, not a zombie of ours (see setUpClass): the program reaped it.
        self.assertIsNone(harness.process_state(pid), "the backend is left behind")

    def assert_shown_error(self, message):
        """The message on stderr and in the splash page, then status 1 after 15 s."""
        started = time.monotonic()
        self.s.start()
        splash = self.s.wait_for_window("Quarmo")
        line = "[quarmo] " + message + "\n"
        eventually(lambda: line in self.s.stderr(), message="stderr:\n" + self.s.stderr())
        self.assertEqual(self.s.stderr().count("[quarmo] "), 1)

        x, y, width, height = self.s.geometry(splash)
        inside = (x + 10, y + 10, width - 20, height - 20)
        tile_area = (x + width // 2 - 60, y + 30, 120, 150)

        def shows_message():
            # The loading page's tile has gone (a few cream-like text pixels may stand where
            # it was), and light text stands on the slate background.
            # The corners must be slate first: a window not yet painted is white all over,
            # which would pass for text.
            shot = self.s.screenshot("error")
            painted = all(harness.close_colour(shot.pixel(*corner), SLATE) for corner in corners)
            gone = shot.count(CREAM, tile_area) < 1000
            text = shot.count("#ffffff", inside, tolerance=60)
            return shot if painted and gone and text > 500 else None

        corners = ((x + 5, y + 5), (x + width - 6, y + height - 6))
        eventually(shows_message, timeout=12, message="the splash page does not show the message")

        self.assertEqual(self.s.wait_exit(timeout=40), 1)
        self.assertGreaterEqual(time.monotonic() - started, 15)
        # Exactly one shown line; the web view may still log warnings of its own after it.
        self.assertEqual(self.s.stderr().count("[quarmo] "), 1, self.s.stderr())

    def test_missing_backend_is_shown_then_the_application_ends_with_status_1(self):
        self.resources = self.s.bundle(backend=None)
        self.assert_shown_error(MSG_BACKEND_MISSING)

    def test_backend_that_cannot_start_is_shown_with_the_systems_reason(self):
        not_a_program = os.path.join(self.s.tmp, "not-a-program")
        with open(not_a_program, "w") as f:
            f.write("no interpreter line\n")
        self.resources = self.s.bundle(backend=not_a_program)
        self.assert_shown_error("後端啟動失敗：Exec format error (os error 8)")

    def closed_pipe(self):
        """The write end of a pipe whose read end is closed: a write to it fails with EPIPE,
        and raises SIGPIPE in a process that does not ignore it."""
        read_end, write_end = os.pipe()
        os.close(read_end)
        self.addCleanup(os.close, write_end)
        return write_end

    def test_a_closed_standard_error_still_ends_a_shown_error_with_status_1(self):
        self.resources = self.s.bundle(backend=None)
        started = time.monotonic()
        self.s.start(stderr=self.closed_pipe())
        self.s.wait_for_window("Quarmo")
        # Not ended by SIGPIPE at the "[quarmo] " line: the message is shown, then the exit.
        self.assertEqual(self.s.wait_exit(timeout=40), 1)
        self.assertGreaterEqual(time.monotonic() - started, 15)

    def test_the_shell_ignores_sigpipe_and_its_backend_starts_with_the_default(self):
        self.resources = self.s.bundle()
        self.s.start(stderr=self.closed_pipe())
        eventually(lambda: self.logged("sigpipe"), message="no backend; log:\n" + self.log())
        with open(f"/proc/{self.s.proc.pid}/status") as f:
            ignored = int(re.search(r"^SigIgn:\s*([0-9a-f]+)$", f.read(), re.M).group(1), 16)
        self.assertTrue(ignored & (1 << (13 - 1)), "the shell does not ignore SIGPIPE")  # 13: SIGPIPE
        self.assertEqual(self.logged("sigpipe"), ["default"])

    def test_executable_outside_a_bundle_stops_at_once(self):
        self.s.bundle()
        loose = os.path.join(self.s.tmp, "bin", "quarmo-desktop")
        os.makedirs(os.path.dirname(loose))
        shutil.copy2(self.s.exe, loose)
        self.s.exe = loose
        self.s.start()
        status = self.s.wait_exit()
        self.assertNotEqual(status, 0)
        self.assertIn("找不到資源目錄: ", self.s.stderr())
        self.assertNotIn("[quarmo] ", self.s.stderr())

    def test_closing_the_splash_before_the_backend_is_ready_ends_with_status_0(self):
        self.resources = self.s.bundle(backend_conf="never_ready=1\n")
        self.s.start()
        splash = self.s.wait_for_window("Quarmo")
        eventually(lambda: "GET /health" in self.logged("request"),
                   message="the backend was not probed; log:\n" + self.log())
        self.s.close_window(splash)
        self.assertEqual(self.s.wait_exit(), 0)
        self.assertNotIn("[quarmo] ", self.s.stderr())
        # Nothing stops the backend in this case; the session's clean-up kills it.
        self.assertIsNotNone(harness.process_state(int(self.logged("pid")[0])))


if __name__ == "__main__":
    unittest.main()
