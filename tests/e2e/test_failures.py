"""What the window shell makes of a failure of the application's own code inside its event
loop: a failed allocation aborts the process; any other failure keeps its report and status.
failure-probe (failure_probe.cpp) fails where and how it is told."""

import os
import signal
import time
import unittest

import harness

PROBE = os.path.join(os.path.dirname(os.environ.get("QUARMO_BRIDGE_PROBE", "")), "failure-probe")


class FailureTest(unittest.TestCase):
    def setUp(self):
        self.s = harness.Session(self)
        self.addCleanup(self.s.close)

    def test_a_failed_allocation_aborts_and_other_failures_keep_their_reports(self):
        # (where, what, exit status or None for still running, line on stderr)
        cases = [
            ("setup", "memory", -signal.SIGABRT, "trellis: memory allocation failed\n"),
            ("setup", "error", 101, "trellis: application set-up failed: probe failure\n"),
            ("listener", "memory", -signal.SIGABRT, "trellis: memory allocation failed\n"),
            ("listener", "error", None, "trellis: a window-event listener failed: probe failure\n"),
        ]
        for where, what, status, line in cases:
            with self.subTest(where=where, what=what):
                self.s.start(where, what, program=PROBE)
                self.s.wait_until(lambda: line in self.s.stderr(), what=line.strip())
                if status is None:
                    time.sleep(1)
                    self.assertIsNone(self.s.proc.poll(), "a listener's failure ended the loop")
                    self.s.proc.kill()
                    self.s.proc.wait()
                else:
                    self.assertEqual(self.s.wait_exit(), status, self.s.stderr())


if __name__ == "__main__":
    unittest.main()
