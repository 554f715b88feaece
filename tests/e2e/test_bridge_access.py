"""Who may call which command, with Quarmo's own access tables: every command is granted to
local content in the windows "main" and "splash", nothing to remote content.

The splash side runs bridge-probe in its "splash" and "forged" modes (Quarmo's manifest with a
probe page in the splash window, see bridge_probe.cpp); the backend side runs the real program
with the stand-in backend, whose page calls the commands that stand-in.conf's "invoke" lists
and reports each answer to the stand-in, which logs it as "report: <json>".
"""

import json
import os
import re
import unittest

import harness


def refused(command):
    return {"ok": False, "error": f"command {command} not allowed"}


class BridgeAccessTest(unittest.TestCase):
    def setUp(self):
        self.s = harness.Session(self)
        self.addCleanup(self.s.close)

    def probe(self, mode):
        """Starts bridge-probe in `mode` and returns its page's report."""
        self.s.start(mode, program=os.environ["QUARMO_BRIDGE_PROBE"])
        self.s.wait_for_window("Quarmo")
        return json.loads(self.s.wait_until(lambda: self.s.stdout().strip(),
                                            what="the probe page's report"))

    def test_the_splash_page_gets_the_granted_commands_and_is_refused_the_others(self):
        self.assertEqual(self.probe("splash"), {
            "plugin:app|version": {"ok": True, "value": "1.0.0"},
            "plugin:window|title": {"ok": True, "value": "Quarmo"},
            "plugin:window|get_all_windows": {"ok": True, "value": ["splash"]},
            "plugin:window|close": refused("plugin:window|close"),  # outside the default groups
        })
        self.assertIsNone(self.s.proc.poll())
        self.assertIn("Quarmo", self.s.windows())  # the refused close did not run

    def test_the_backend_page_in_the_main_window_is_refused_every_call(self):
        commands = ["plugin:app|version", "plugin:window|title"]
        self.s.bundle(backend_conf="invoke=" + ",".join(commands) + "\n")
        self.s.start()
        reports = self.s.wait_until(self.backend_reports, timeout=60,
                                    what="the backend page's reports")
        self.assertEqual(reports[:-1], [{"cmd": c, **refused(c)} for c in commands])
        self.assertEqual(reports[-1], {"done": len(commands)})

    def test_messages_without_the_run_key_leave_the_pages_own_calls_answered(self):
        # Another key gets no answer of the shell's; no key, a refusal, as from every
        # document that is not the shell's own top-frame page.
        self.assertEqual(self.probe("forged"), {
            "first": [{"ok": True, "value": "1.0.0"}, {"ok": True, "value": "app.quarmo.desktop"}],
            "later": {"ok": True, "value": "Quarmo"},
            "other_key": ["undefined"],
            "no_key": [refused("plugin:app|name")],
        })
        self.assertIsNone(self.s.proc.poll())
        self.assertIn("Quarmo", self.s.windows())

    def backend_reports(self):
        """The stand-in's "report:" lines as JSON, once the page has reported that it is done."""
        reports = [json.loads(r) for r in re.findall(r"^report: (.*)$", self.s.backend_log(), re.M)]
        return reports if reports and "done" in reports[-1] else None


if __name__ == "__main__":
    unittest.main()
