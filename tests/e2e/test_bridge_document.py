"""The command bridge's authority belongs to the document that sends a call, not to the address
the web view shows when the call arrives: a remote page that sends itself to the shell's own
address is still refused, no page can read the run's key, and a frame's call settles.

The backend side is the real program with the stand-in backend (its page's "redirect" and
"steal" modes, see stand_in_backend.cpp); the local side is bridge-probe in its "hooks" and
"frames" modes (Quarmo's manifest with a probe page in the splash window, see bridge_probe.cpp).
"""

import json
import os
import re
import unittest

import harness


def refused(command):
    return {"ok": False, "error": f"command {command} not allowed"}


class BridgeDocumentTest(unittest.TestCase):
    def session(self, **options):
        s = harness.Session(self, **options)
        self.addCleanup(s.close)
        return s

    @staticmethod
    def reports(s):
        """The stand-in's "report:" lines so far, as JSON."""
        return [json.loads(r) for r in re.findall(r"^report: (.*)$", s.backend_log(), re.M)]

    def backend_reports(self, s, until_any_answer=False):
        """The stand-in's reports once the page has reported that it is done (or, with
        `until_any_answer`, as soon as one report is a call's answer)."""
        reports = self.reports(s)
        if until_any_answer and any("cmd" in r for r in reports):
            return reports
        return reports if reports and "done" in reports[-1] else None

    def probe(self, mode):
        """Starts bridge-probe in `mode` and returns its page's report."""
        s = self.session()
        s.start(mode, program=os.environ["QUARMO_BRIDGE_PROBE"])
        s.wait_for_window("Quarmo")
        return json.loads(s.wait_until(lambda: s.stdout().strip(), what="the probe page's report"))

    def test_a_backend_page_redirected_to_the_shells_address_is_refused_and_changes_no_window(self):
        # The page keeps calling while the engine follows its server's redirect to
        # quarmo://localhost/loading.html; its pagehide handler asks to maximise the window.
        for status in (301, 302, 303, 307, 308):
            with self.subTest(status=status):
                s = self.session(window_manager=True)
                s.bundle(backend_conf=f"redirect={status}\n")
                s.start()
                try:
                    reports = s.wait_until(lambda: self.backend_reports(s, until_any_answer=True),
                                           timeout=30, what="the backend page's reports")
                except AssertionError:
                    shot = s.screenshot(f"redirect-{status}").path
                    self.fail("the backend page stopped before it was done, something took its "
                              f"place (see {shot}); its reports: {self.reports(s)}")
                self.assertEqual(len(reports), 2, reports)
                self.assertEqual(reports[0]["redirected"], reports[0]["refused"])
                self.assertGreater(reports[0]["refused"], 0)
                # Reported after those 3 s: the page is still the backend's, no error page
                # took its place.
                self.assertEqual(reports[1], {"done": 0})
                self.assertIn("request: GET /redirect", s.backend_log())
                (main,) = s.program_windows("^Quarmo$")  # the splash is gone
                self.assertFalse({"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
                                 & s.net_wm_state(main))
                self.assertIsNone(s.proc.poll(), s.stderr())

    def test_no_page_sees_the_run_key_through_what_it_can_hook(self):
        s = self.session()
        s.bundle(backend_conf="steal=1\ninvoke=plugin:app|version\n")
        s.start()
        reports = s.wait_until(lambda: self.backend_reports(s), timeout=60,
                               what="the backend page's reports")
        self.assertEqual(reports, [{"seen": []},
                                   {"cmd": "plugin:app|version", **refused("plugin:app|version")},
                                   {"done": 1}])

        self.assertEqual(self.probe("hooks"),
                         {"version": {"ok": True, "value": "1.0.0"}, "seen": []})

    def test_a_call_from_a_frame_settles_and_is_refused(self):
        self.assertEqual(self.probe("frames"), {
            "top": {"ok": True, "value": "1.0.0"},
            "srcdoc": refused("plugin:app|version"),
            "page": refused("plugin:app|version"),
        })


if __name__ == "__main__":
    unittest.main()
