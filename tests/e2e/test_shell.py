"""The window shell as a whole: its start-up failure and what it leaves to the programs it
starts."""

import unittest

import harness


class ShellTest(unittest.TestCase):
    def setUp(self):
        self.s = harness.Session(self)
        self.addCleanup(self.s.close)

    def test_without_a_display_the_start_fails_with_status_101(self):
        self.s.bundle(backend_conf="never_ready=1\n")
        self.s.start(env={"DISPLAY": None})
        self.assertEqual(self.s.wait_exit(), 101)
        self.assertEqual(self.s.stderr(),
                         "trellis 啟動失敗: cannot open a display: DISPLAY is not set\n")

    def test_the_backend_gets_exactly_the_environment_the_program_got(self):
        self.s.bundle(backend_conf="never_ready=1\n")
        self.s.start()
        self.s.wait_for_window("Quarmo")
        log = self.s.wait_until(lambda: "listening:" in self.s.backend_log() and self.s.backend_log(),
                                what="the backend's start")
        pid = int(log.split("pid: ", 1)[1].split()[0])
        with open(f"/proc/{pid}/environ", "rb") as f:
            entries = [e.decode() for e in f.read().split(b"\0") if e]
        got = dict(e.split("=", 1) for e in entries)
        self.assertEqual(got, self.s.program_env)


if __name__ == "__main__":
    unittest.main()
