"""The command bridge, from a page: bridge-probe's page calls commands and reports what each
call answered (see bridge_probe.cpp)."""

import json
import os
import unittest

import harness


class BridgeTest(unittest.TestCase):
    def setUp(self):
        self.s = harness.Session(self)
        self.addCleanup(self.s.close)

    def test_a_page_of_the_shell_gets_an_answer_to_every_call(self):
        self.s.start(program=os.environ["QUARMO_BRIDGE_PROBE"])
        self.s.wait_for_window("Bridge probe")
        answers = json.loads(self.s.wait_until(lambda: self.s.stdout().strip(),
                                               what="the probe page's report"))
        expected = {
            "plugin:window|title": {"ok": True, "value": "Bridge probe"},
            "plugin:window|inner_size": {"ok": True, "value": {"width": 400, "height": 300}},
            "plugin:window|is_decorated": {"ok": True, "value": True},
            "plugin:window|get_all_windows": {"ok": True, "value": ["probe"]},
            "plugin:window|scale_factor": {"ok": True, "value": 1.0},
            "plugin:window|activity_name": {
                "ok": False,
                "error": "command plugin:window|activity_name failed: "
                         "activity_name exists on Android only"},
            "plugin:window|is_focused": {
                "ok": False, "error": "command plugin:window|is_focused not allowed"},
            "plugin:app|version": {"ok": True, "value": "1.2.3"},
            "plugin:event|listen": {
                "ok": False, "error": "command plugin:event|listen is not supported by this shell"},
        }
        self.assertEqual(answers, expected)


if __name__ == "__main__":
    unittest.main()
