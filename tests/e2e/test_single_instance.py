"""One instance per application, under a window manager: while a bundle's program runs, another
start of it starts nothing (no window, no backend), brings the running instance's window
forward and ends with status 0. Another bundle, in another folder, is another application.

Which window is active is what openbox says on the root window (_NET_ACTIVE_WINDOW).
"""

import os
import re
import shutil
import signal
import subprocess
import time
import unittest

import harness
from harness import eventually

MAIN_WIDTH = 1360


class SingleInstanceTest(unittest.TestCase):
    def setUp(self):
        self.s = harness.Session(self, window_manager=True)
        self.addCleanup(self.s.close)

    # ---- helpers -----------------------------------------------------------------------

    def spawn(self, program, name):
        """Starts `program` in a process group of its own, which the test kills at its end;
        its standard error goes to <name>.stderr in the session's folder."""
        with open(os.path.join(self.s.tmp, name + ".stderr"), "wb") as err:
            proc = subprocess.Popen([program], env=self.s.env(), cwd=self.s.tmp,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=err, start_new_session=True)
        self.addCleanup(self.kill_group, proc)
        return proc

    @staticmethod
    def kill_group(proc):
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        proc.wait(10)

    def start_again(self, exe, name):
        """A later start of `exe`, as a double click too many: it must end with 0, having
        opened no window, and say nothing."""
        proc = self.spawn(exe, name)
        try:
            status = proc.wait(20)
        except subprocess.TimeoutExpired:
            self.fail(f"the later start {name} still runs, with the windows "
                      f"{self.windows_of(proc.pid)}; the first instance's stderr:\n"
                      + self.s.stderr())
        self.assertEqual(status, 0)
        with open(os.path.join(self.s.tmp, name + ".stderr")) as f:
            self.assertEqual(f.read(), "")

    def windows_of(self, pid):
        return self.s.x("xdotool", "search", "--all", "--pid", str(pid), "--name", "").split()

    def backends(self, resources):
        """The pids that the stand-in backends of this bundle logged, one per start."""
        try:
            with open(os.path.join(resources, "backend", "stand-in.log")) as f:
                return re.findall(r"^pid: (\d+)$", f.read(), re.M)
        except FileNotFoundError:
            return []

    def active_window(self):
        out = self.s.x("xprop", "-root", "_NET_ACTIVE_WINDOW")
        found = re.search(r"window id # (0x[0-9a-f]+)", out)
        return int(found.group(1), 16) if found else 0

    def stacking(self):
        """The managed windows, bottom to top."""
        out = self.s.x("xprop", "-root", "_NET_CLIENT_LIST_STACKING")
        return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", out)]

    def wait_for_main_window(self, pid):
        """The main window of the program `pid`, once its page is there and the splash gone."""
        def only_main():
            windows = self.s.x("xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                               "--name", "^Quarmo$").split()
            if len(windows) != 1:
                return None
            try:
                width = self.s.geometry(int(windows[0]))[2]
            except AttributeError:  # gone between the search and the query
                return None
            return int(windows[0]) if width == MAIN_WIDTH else None
        return eventually(only_main, message=lambda: f"no main window alone for {pid}: "
                          f"{self.windows_of(pid)}; stderr:\n" + self.s.stderr())

    def cover_with_another_window(self, window):
        """Maps another application's window, which openbox makes the active one."""
        other = subprocess.Popen(["xmessage", "-title", "other", "-geometry", "1900x1060+0+0",
                                  "another application"],
                                 env={**os.environ, "DISPLAY": self.s.display},
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 start_new_session=True)
        self.addCleanup(self.kill_group, other)
        eventually(lambda: self.active_window() not in (0, window),
                   message="the other window did not become active")

    def assert_brought_forward(self, window):
        eventually(lambda: self.active_window() == window,
                   message=lambda: f"the active window is {self.active_window():#x}, not the "
                   f"running instance's {window:#x}")
        self.assertNotIn("_NET_WM_STATE_HIDDEN", self.s.net_wm_state(window))
        eventually(lambda: self.stacking()[-1:] == [window],
                   message=lambda: f"the running instance's window {window:#x} is not on top "
                   f"of {[hex(w) for w in self.stacking()]}")

    # ---- tests -------------------------------------------------------------------------

    def test_a_second_start_brings_the_main_window_forward_and_starts_no_backend(self):
        resources = self.s.bundle()
        first = self.s.start()
        main = self.wait_for_main_window(first.pid)
        self.assertEqual(len(self.backends(resources)), 1)

        self.cover_with_another_window(main)
        self.start_again(self.s.exe, "again")
        self.assert_brought_forward(main)

        # A minimised window comes back too.
        self.s.x("xdotool", "windowminimize", str(main))
        eventually(lambda: "_NET_WM_STATE_HIDDEN" in self.s.net_wm_state(main),
                   message="the main window was not minimised")
        self.start_again(self.s.exe, "once-more")
        self.assert_brought_forward(main)

        self.assertEqual(len(self.backends(resources)), 1)
        self.assertIsNone(first.poll())
        time.sleep(1)  # for the eye: openbox animates the restore
        self.s.screenshot("main-forward")

    def test_a_second_start_while_the_splash_is_up_brings_the_splash_forward(self):
        resources = self.s.bundle(backend_conf="never_ready=1\n")
        self.s.start()
        splash = self.s.wait_for_window("Quarmo")
        eventually(lambda: self.backends(resources), message="no backend was started")

        self.cover_with_another_window(splash)
        self.start_again(self.s.exe, "again")
        self.assert_brought_forward(splash)
        self.assertEqual(len(self.backends(resources)), 1)

    def test_two_bundles_are_two_applications_each_with_one_instance(self):
        resources = {"A": self.s.bundle()}
        other = os.path.join(self.s.tmp, "elsewhere", "Quarmo.app")
        shutil.copytree(os.path.join(self.s.tmp, "Quarmo.app"), other, symlinks=True)
        exes = {"A": self.s.exe, "B": os.path.join(other, "Contents", "MacOS", "quarmo-desktop")}
        resources["B"] = os.path.join(other, "Contents", "Resources")

        runs = {"A": self.s.start(), "B": self.spawn(exes["B"], "B")}
        for name, run in runs.items():
            self.wait_for_main_window(run.pid)
            self.assertEqual(len(self.backends(resources[name])), 1, name)

        for name, exe in exes.items():
            self.start_again(exe, name + "-again")
        for name, run in runs.items():
            self.assertIsNone(run.poll(), name)
            pids = self.backends(resources[name])
            self.assertEqual(len(pids), 1, name)
            self.assertIsNotNone(harness.process_state(int(pids[0])), name)


if __name__ == "__main__":
    unittest.main()
