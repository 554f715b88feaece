"""The command bridge against hostile pages: the backend's page in the main window is refused
every command that Quarmo grants, and neither it nor a page of the shell's own that posts
forged, malformed, huge or endless messages stops the shell or its answers.

The backend side is the real program with the stand-in backend (its page's "invoke" and
"hostile" modes, see stand_in_backend.cpp); the splash side is bridge-probe in its "hostile"
mode (Quarmo's manifest with a probe page in the splash window, see bridge_probe.cpp).
"""

import json
import os
import re
import unittest

import harness


def refused(command):
    return {"ok": False, "error": f"command {command} not allowed"}


class BridgeHostileTest(unittest.TestCase):
    def setUp(self):
        self.s = harness.Session(self)
        self.addCleanup(self.s.close)

    def backend_reports(self):
        """The stand-in's "report:" lines as JSON, once the page has reported that it is done."""
        reports = [json.loads(r) for r in re.findall(r"^report: (.*)$", self.s.backend_log(), re.M)]
        return reports if reports and "done" in reports[-1] else None

    def run_backend_page(self, conf):
        self.s.bundle(backend_conf=conf)
        self.s.start()
        return self.s.wait_until(self.backend_reports, timeout=120,
                                 what="the backend page's reports")

    def assert_still_running(self):
        self.assertIsNone(self.s.proc.poll(), "the shell ended:\n" + self.s.stderr())
        self.assertIn("Quarmo", self.s.windows())

    def test_the_backend_page_is_refused_every_granted_command(self):
        reports = self.run_backend_page("invoke=all-granted\n")
        self.assertEqual(reports[-1], {"done": 92})
        commands = [r["cmd"] for r in reports[:-1]]
        self.assertEqual(len(set(commands)), 92)
        self.assertEqual(reports[:-1], [{"cmd": c, **refused(c)} for c in commands])
        self.assert_still_running()

    def test_a_hostile_backend_page_leaves_the_shell_running_and_answering(self):
        reports = self.run_backend_page("hostile=1\ninvoke=plugin:app|version\n")
        self.assertEqual(reports, [
            {"hostile": "done", "flood": 10000, "refused": 10000},
            {"cmd": "plugin:app|version", **refused("plugin:app|version")},
            {"done": 1},
        ])
        self.assert_still_running()

    def test_hostile_messages_from_the_splash_page_leave_its_own_calls_answered(self):
        self.s.start("hostile", program=os.environ["QUARMO_BRIDGE_PROBE"])
        self.s.wait_for_window("Quarmo")
        report = json.loads(self.s.wait_until(lambda: self.s.stdout().strip(), timeout=120,
                                              what="the probe page's report"))
        self.assertEqual(report, {"flood": 10000, "answered": 10000,
                                  "later": {"ok": True, "value": "Quarmo"}})
        self.assert_still_running()


if __name__ == "__main__":
    unittest.main()
