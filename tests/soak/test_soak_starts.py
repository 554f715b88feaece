"""Soak: many ordinary starts and closes of the real program with the stand-in backend, under
one X server (tests/e2e/harness.py).

Each cycle starts the program, waits for the main window's page to load from the backend,
closes the main window and expects status 0. After every cycle the backend is gone (the
program killed and reaped it: not even a zombie is left) and no process of that run remains.
Across the cycles the program's descriptors and resident memory at the same moment of each
run, and those of the X server and of this test, do not grow: the first tenth of the cycles
is compared with the last, and the figures are printed at the end.

QUARMO_SOAK_STARTS sets the number of cycles; scripts/test-soak sets it (200 by default).
Unset, as under a plain ctest, it is 5: a quick look, not a soak.
"""

import ctypes
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402

MAIN_WIDTH = 1360
PR_SET_CHILD_SUBREAPER = 36


def starts_from_environment():
    try:
        count = int(os.environ.get("QUARMO_SOAK_STARTS", "5"))
    except ValueError:
        count = 5
    return count if count > 0 else 5


def descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"^VmRSS:\s+(\d+) kB", f.read(), re.M).group(1))


def group_members(pgid):
    """Pids of the live processes in a process group; zombies of ours are reaped first."""
    reap_children()
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (FileNotFoundError, ProcessLookupError):
            continue
        if int(fields[2]) == pgid and fields[0] != "Z":
            members.append(int(entry))
    return members


def reap_children():
    """Reaps whatever of ours has ended: the program, and the web view's helpers that came to
    this process (a subreaper) when the program ended."""
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def child_named(name):
    """The pid of this process's child with that command name."""
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    comm, rest = f.read().split(" (", 1)[1].rsplit(") ", 1)
            except (FileNotFoundError, ProcessLookupError):
                continue
            if comm == name and int(rest.split()[1]) == os.getpid():
                return int(entry)
    raise RuntimeError(f"no child {name}")


def mean(values):
    return sum(values) / len(values)


class StartSoak(unittest.TestCase):
    def setUp(self):
        # Orphans of the program come to this process instead of init, so a backend that the
        # program killed but did not reap would stay visible as a zombie.
        libc = ctypes.CDLL(None, use_errno=True)
        if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
            raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")
        self.s = harness.Session(self)  # one X server and one session bus for every cycle
        self.addCleanup(reap_children)
        self.addCleanup(self.s.close)
        self.resources = self.s.bundle()
        self.xvfb = child_named("Xvfb")

    def log_values(self, key):
        return re.findall(r"^" + re.escape(key) + r": (.*)$", self.s.backend_log(), re.M)

    def main_window(self):
        """The id of the program's mapped main window, or None."""
        ids = self.s.x("xdotool", "search", "--onlyvisible", "--pid", str(self.s.proc.pid),
                       "--name", "^Quarmo$").split()
        for window in ids:
            try:
                if self.s.geometry(int(window))[2] == MAIN_WIDTH:
                    return int(window)
            except AttributeError:  # gone between the search and the query
                pass
        return None

    def one_cycle(self, cycle):
        """Runs one start and close; returns the figures sampled while the main window shows
        the backend's page."""
        pages_before = sum(v.startswith("GET /viewport") for v in self.log_values("request"))
        pids_before = len(self.log_values("pid"))
        proc = self.s.start()
        window = self.s.wait_until(self.main_window, timeout=60, what=f"cycle {cycle}: main window")
        self.s.wait_until(
            lambda: sum(v.startswith("GET /viewport") for v in self.log_values("request"))
            > pages_before, timeout=60, what=f"cycle {cycle}: the backend's page")
        pids = self.log_values("pid")
        self.assertEqual(len(pids), pids_before + 1, f"cycle {cycle}: one backend per start")
        backend = int(pids[-1])
        figures = (descriptors(proc.pid), resident_kib(proc.pid), descriptors(self.xvfb),
                   resident_kib(self.xvfb), descriptors(os.getpid()))

        self.s.close_window(window)
        self.assertEqual(self.s.wait_exit(timeout=60), 0, f"cycle {cycle}:\n" + self.s.stderr())
        # Killed and reaped by the program: neither running nor a zombie waiting for us.
        self.assertIsNone(harness.process_state(backend), f"cycle {cycle}: the backend is left behind")
        self.s.wait_until(lambda: not group_members(proc.pid), timeout=30,
                          what=f"cycle {cycle}: the run's processes to end")
        return figures

    def test_ordinary_starts_and_closes_leave_nothing_behind(self):
        starts = starts_from_environment()
        samples = [self.one_cycle(cycle) for cycle in range(starts)]

        tenth = max(1, starts // 10)
        names = ("program descriptors", "program resident KiB", "X server descriptors",
                 "X server resident KiB", "test descriptors")
        # Each start is a new program, whose descriptor count at the sampling point varies by a
        # pipe or two with the web view's timing: 2 descriptors of slack there, none for the
        # long-lived X server and test; memory within 15 % (and 4 MiB), a web view's noise.
        slack = (lambda v: v + 2, lambda v: v * 1.15 + 4096, lambda v: v,
                 lambda v: v * 1.15 + 4096, lambda v: v)
        report, grown = [], []
        for i, name in enumerate(names):
            first = mean([s[i] for s in samples[:tenth]])
            last = mean([s[i] for s in samples[-tenth:]])
            report.append(f"{name} {first:.1f} -> {last:.1f}")
            if last > slack[i](first):
                grown.append(name)
        print(f"\nstart soak: {starts} cycles; " + "; ".join(report), file=sys.stderr)
        self.assertEqual(grown, [], "; ".join(report))


if __name__ == "__main__":
    unittest.main()
