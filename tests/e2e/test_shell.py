"""The window shell as a whole: its start-up failure and what it leaves to the programs it
starts."""

import os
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

    def start_and_read_environments(self, env=None):
        """Starts the program on a backend that never becomes ready; returns the environments
        the backend and the shell's first web process were started with."""
        self.s.bundle(backend_conf="never_ready=1\n")
        self.s.start(env=env)
        self.s.wait_for_window("Quarmo")
        log = self.s.wait_until(lambda: "listening:" in self.s.backend_log() and self.s.backend_log(),
                                what="the backend's start")
        backend = int(log.split("pid: ", 1)[1].split()[0])
        web = self.s.wait_until(lambda: child_named(self.s.proc.pid, "WebKitWebProces"),
                                what="the web process")
        return read_environment(backend), read_environment(web)

    def test_the_backend_gets_exactly_the_environment_the_program_got(self):
        backend, _ = self.start_and_read_environments()
        self.assertEqual(backend, self.s.program_env)

    def test_the_web_views_renderer_setting_stays_the_shells_own(self):
        # Started as a user starts it, without WebKit's variables: without a render node the
        # shell's web processes paint without the DMA-BUF renderer; the backend gets nothing of it.
        backend, web = self.start_and_read_environments(
            env={"WEBKIT_DISABLE_DMABUF_RENDERER": None, "WEBKIT_DISABLE_COMPOSITING_MODE": None})
        self.assertEqual(backend, self.s.program_env)
        self.assertEqual(web.get("WEBKIT_DISABLE_DMABUF_RENDERER"),
                         None if has_render_node() else "1")

    def test_the_shell_changes_its_environment_only_before_its_toolkit_starts_threads(self):
        # The toolkit and the web engine read the environment on threads of their own, and a
        # change made while they run races those reads. A preloaded library records each change
        # the program's own code makes, with the number of threads the process had then: never
        # more than main started with (the one the web engine's allocator starts as it loads).
        watch = os.path.join(os.path.dirname(os.environ["QUARMO_STAND_IN_BACKEND"]),
                             "libenv-watch.so")
        log = os.path.join(self.s.tmp, "env-watch.log")
        env = {"LD_PRELOAD": watch, "ENV_WATCH_LOG": log,
               # Its own renderer setting: the shell has one change of its own to make.
               "WEBKIT_DISABLE_DMABUF_RENDERER": None}
        if "ASAN_OPTIONS" in os.environ:  # the sanitizer's runtime then comes second
            env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"] + ":verify_asan_link_order=0"
        self.s.bundle()
        self.s.start(env=env)
        self.s.wait_until(lambda: "GET /loaded" in self.s.backend_log(), what="the main page")
        self.s.wait_until(lambda: len(harness.children_named(self.s.proc.pid,
                                                             "WebKitWebProces")) == 1,
                          what="the splash's web process to end")
        with open(log) as f:
            lines = f.read().splitlines()
        pid = str(self.s.proc.pid)
        at_main = int(next(line for line in lines if line.startswith(pid + " main "))
                      .rsplit("=", 1)[1])
        changes = [line.split(" ", 1)[1] for line in lines if line.startswith(pid + " threads=")]
        self.assertEqual([c for c in changes if int(c.split()[0].split("=")[1]) > at_main], [])
        if not has_render_node():
            self.assertIn("setenv WEBKIT_DISABLE_DMABUF_RENDERER",
                          [c.split(" ", 1)[1] for c in changes])

    def test_the_first_window_built_at_run_time_takes_a_web_process_started_before_it(self):
        # The backend becomes ready after 3 s; by then the splash's web process and the spare
        # view's are up. The main window's page must come from one that was already running.
        self.s.bundle(backend_conf="delay_ms=3000\n")
        self.s.start()
        self.s.wait_for_window("Quarmo")
        def web_processes():
            return harness.children_named(self.s.proc.pid, "WebKitWebProces")

        before = self.s.wait_until(lambda: len(web_processes()) == 2 and web_processes(),
                                   what="two web processes before the backend is ready")
        self.assertNotIn("listening", self.s.backend_log())
        self.s.wait_until(lambda: "GET /loaded" in self.s.backend_log(), what="the main page")
        self.s.wait_until(lambda: len(web_processes()) == 1, what="the splash's web process to end")
        self.assertLessEqual(web_processes(), before)


def has_render_node():
    return os.path.isdir("/dev/dri") and any(n.startswith("renderD") for n in os.listdir("/dev/dri"))


def read_environment(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        entries = [e.decode() for e in f.read().split(b"\0") if e]
    return dict(e.split("=", 1) for e in entries)


def child_named(parent, name):
    """The pid of one child of `parent` whose command name is `name`, or None."""
    return min(harness.children_named(parent, name), default=None)


if __name__ == "__main__":
    unittest.main()
