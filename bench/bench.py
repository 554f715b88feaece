#!/usr/bin/env python3
"""Start-up, memory and CPU of the shell side by side with chromium --app and surf.

    bench.py --app QUARMO_APP --stand-in STAND_IN --kill-trace SO [--runs N] [--env NAME=VALUE]...

bench/run builds what this needs and calls it; see bench/README.md for the figures and how each
is taken. Python 3 standard library only. Every contender opens the same stand-in backend page
on loopback under one private Xvfb and session bus, with a fresh home per run, and runs alone:
runs are interleaved (shell, chromium, surf, then again, the first one rotating), after one
warm-up start of each that is not counted.

Times come from one clock: time.monotonic_ns() here and CLOCK_MONOTONIC in the stand-in's log
("at: NS EVENT") and in the kill trace preloaded into the shell.
"""

import argparse
import ctypes
import ctypes.util
import datetime
import os
import platform
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

# The private X server and session bus are the end-to-end tests' own.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402

SCREEN = harness.SCREEN
SPLASH_COLOUR = (0x1E, 0x29, 0x3B)  # loading.html's background
PAGE_COLOUR = (0xFF, 0xFF, 0xFF)    # the stand-in page's background
MAIN_SIZE = (1360, 880)             # the shell's main window, inner size
SETTLE_S = 5                        # after the load, before memory and idle CPU
IDLE_S = 10                         # each CPU window
START_TIMEOUT_S = 60
DEFAULT_RUNS = 5


# ---- X: which top-level window is mapped, and what colour it shows -------------------------

class _WindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
        ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
        ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
        ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
        ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
        ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p),
    ]


class _ClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class Screen:
    """One Xlib connection to the private server. A window that vanishes between two calls
    is an X error, which is ignored instead of ending this process."""

    IS_VIEWABLE, INPUT_OUTPUT, ZPIXMAP = 2, 1, 2

    def __init__(self, display):
        x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                           ctypes.POINTER(_WindowAttributes)]
        x.XGetImage.restype = ctypes.c_void_p
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XGetPixel.restype = ctypes.c_ulong
        x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.c_void_p]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(_Event)]
        x.XFlush.argtypes = [ctypes.c_void_p]
        self._x = x
        self._on_error = _ERROR_HANDLER(lambda display, event: 0)
        x.XSetErrorHandler(self._on_error)
        self._dpy = x.XOpenDisplay(display.encode())
        if not self._dpy:
            raise RuntimeError(f"cannot open display {display}")
        self._root = x.XDefaultRootWindow(self._dpy)

    def windows(self):
        """[(id, x, y, width, height)] of the mapped top-level windows that can show anything."""
        x = self._x
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not x.XQueryTree(self._dpy, self._root, ctypes.byref(root), ctypes.byref(parent),
                            ctypes.byref(children), ctypes.byref(count)):
            return []
        ids = [children[i] for i in range(count.value)]
        if children:
            x.XFree(children)
        found = []
        for window in ids:
            a = _WindowAttributes()
            if (x.XGetWindowAttributes(self._dpy, window, ctypes.byref(a))
                    and a.map_state == self.IS_VIEWABLE and a.class_ == self.INPUT_OUTPUT
                    and a.width >= 100 and a.height >= 100):
                found.append((window, a.x, a.y, a.width, a.height))
        return found

    def pixel(self, px, py):
        """The (r, g, b) shown on the screen at one point; None outside it."""
        if not (0 <= px < SCREEN[0] and 0 <= py < SCREEN[1]):
            return None
        image = self._x.XGetImage(self._dpy, self._root, px, py, 1, 1, 0xFFFFFFFF, self.ZPIXMAP)
        if not image:
            return None
        value = self._x.XGetPixel(image, 0, 0)
        self._x.XDestroyImage(image)
        return (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF

    def painted(self, colour):
        """The first mapped window whose bottom middle (clear of titles, marks and bars) shows
        `colour`, or None."""
        for window in self.windows():
            _, wx, wy, width, height = window
            shown = self.pixel(wx + width // 2, wy + height - 10)
            if shown and all(abs(a - b) <= 8 for a, b in zip(shown, colour)):
                return window
        return None

    def close(self, window):
        """WM_DELETE_WINDOW, as a window manager's close button sends it."""
        x = self._x
        event = _Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x.XInternAtom(self._dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x.XInternAtom(self._dpy, b"WM_DELETE_WINDOW", 0)
        x.XSendEvent(self._dpy, window, 0, 0, ctypes.byref(event))
        x.XFlush(self._dpy)


# ---- processes ---------------------------------------------------------------------------

def process_tree(leader, exclude=()):
    """The leader and every process it started: its descendants, and whatever else stayed in
    the session it leads (a helper that was handed to init). `exclude` leaves pids out."""
    table = harness.process_table()
    members = {leader} if leader in table else set()
    grew = True
    while grew:
        grew = False
        for pid, (ppid, session, _) in table.items():
            if pid not in members and (ppid in members or session == leader):
                members.add(pid)
                grew = True
    return members - set(exclude)


def memory_kib(pids):
    """(sum of Pss, sum of Rss) in KiB over the processes, from smaps_rollup."""
    pss = rss = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                text = f.read()
        except OSError:
            continue
        pss += int(re.search(r"^Pss:\s+(\d+)", text, re.M).group(1))
        rss += int(re.search(r"^Rss:\s+(\d+)", text, re.M).group(1))
    return pss, rss


def cpu_ns(pids):
    """{(pid, tid): nanoseconds on a CPU so far} for every thread of the processes."""
    times = {}
    for pid in pids:
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tids:
            try:
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    times[(pid, int(tid))] = int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                pass
    return times


def cpu_used(before, after, pids):
    """CPU seconds that the threads of `pids` used between two samples. A thread born in
    between counts from zero; one that ended in between is lost (its last moments only)."""
    total = 0
    for (pid, tid), ns in after.items():
        if pid in pids:
            total += ns - before.get((pid, tid), 0)
    return total / 1e9


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def alive(pid):
    """True while the pid exists, zombie included: a zombie is not reaped yet."""
    return os.path.exists(f"/proc/{pid}")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(condition, timeout, what, interval=0.002):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise RuntimeError(f"{what}: not within {timeout} s")
        time.sleep(interval)


def sleep_until(ns):
    left = (ns - time.monotonic_ns()) / 1e9
    if left > 0:
        time.sleep(left)


class SilentPort:
    """A loopback port that accepts every connection and never answers: what a browser waits
    on in place of a backend that never becomes ready."""

    def __init__(self):
        self._listener = socket.socket()
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(64)
        self.port = self._listener.getsockname()[1]
        self._held = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                self._held.append(self._listener.accept()[0])
            except OSError:
                return

    def close(self):
        # shutdown() wakes the accepting thread; close() alone would leave it blocked.
        try:
            self._listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self._listener.close()
        for conn in self._held:
            conn.close()


# ---- the stand-in's log ------------------------------------------------------------------

def stand_in_times(log_path):
    """{event: first CLOCK_MONOTONIC ns} from the stand-in's "at: NS EVENT" lines, and its pid."""
    times, pid = {}, None
    try:
        with open(log_path) as f:
            text = f.read()
    except FileNotFoundError:
        return times, pid
    for ns, event in re.findall(r"^at: (\d+) (.*)$", text, re.M):
        times.setdefault(event, int(ns))
    m = re.search(r"^pid: (\d+)$", text, re.M)
    if m:
        pid = int(m.group(1))
    return times, pid


# ---- contenders --------------------------------------------------------------------------

class Contender:
    """What runs: the shell (or a variant of it: another build, or added variables) or a
    browser."""

    def __init__(self, name, kind, app=None, env=None):
        self.name, self.kind, self.app, self.env = name, kind, app, dict(env or {})

    @property
    def is_shell(self):
        return self.kind == "shell"

    def page_colour(self):
        """What its first window paints once it shows its page: the splash's for the shell."""
        return SPLASH_COLOUR if self.is_shell else PAGE_COLOUR

    def browser_command(self, url, profile):
        if self.kind == "chromium":
            cmd = ["chromium", "--app=" + url, "--user-data-dir=" + profile, "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--disable-gpu", "--disable-quic"]
            if os.geteuid() == 0:
                cmd.append("--no-sandbox")  # chromium refuses to run as root with its sandbox
            return cmd
        return ["surf", url]


def parse_variant(text, default_app):
    """"LABEL=ITEM,ITEM...": a shell variant; ITEM is app=PATH (another build) or NAME=VALUE."""
    name, _, items = text.partition("=")
    app, env = default_app, {}
    for item in filter(None, items.split(",")):
        key, _, value = item.partition("=")
        if key == "app":
            app = os.path.abspath(value)
        else:
            env[key] = value
    return Contender(name, "shell", app, env)


# ---- the world: one X server and one session bus for the whole bench --------------------

class World:
    def __init__(self, args):
        self.args = args
        self.tmp = tempfile.mkdtemp(prefix="quarmo-bench-")
        self._servers = []
        self.display = self._start_xvfb()
        self.bus = self._start_bus()
        self.screen = Screen(self.display)
        self._bundles = {}

    def _start_xvfb(self):
        xvfb, display = harness.start_xvfb()
        self._servers.append(xvfb)
        return display

    def _start_bus(self):
        bus, address = harness.start_session_bus()
        self._servers.append(bus)
        return address

    def bundle(self, contender, ready):
        """The contender's Quarmo.app with the stand-in as its backend (answering 503 when not
        ready); returns (executable, backend folder). Made once, used by every run."""
        key = (contender.name, ready)
        if key not in self._bundles:
            root = os.path.join(self.tmp, f"{contender.name}-{'ready' if ready else 'waiting'}")
            macos = os.path.join(root, "Quarmo.app", "Contents", "MacOS")
            backend = os.path.join(root, "Quarmo.app", "Contents", "Resources", "backend")
            os.makedirs(macos)
            os.makedirs(backend)
            exe = os.path.join(macos, "quarmo-desktop")
            shutil.copy2(contender.app, exe)
            shutil.copy2(self.args.stand_in, os.path.join(backend, "brevok-backend"))
            if not ready:
                with open(os.path.join(backend, "stand-in.conf"), "w") as f:
                    f.write("never_ready=1\n")
            self._bundles[key] = (exe, backend)
        return self._bundles[key]

    def env(self, home, contender):
        """What every contender gets: a fresh home and nothing of the caller's but PATH, so
        that no WEBKIT_* or other setting of the caller's colours the figures."""
        for sub in ("", "runtime", ".cache", ".config", ".local/share"):
            os.makedirs(os.path.join(home, sub), mode=0o700, exist_ok=True)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LC_ALL": "C.UTF-8",
            "DISPLAY": self.display,
            "DBUS_SESSION_BUS_ADDRESS": self.bus,
            "HOME": home,
            "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
            "NO_AT_BRIDGE": "1",  # no accessibility bus: it would run outside every tree
        }
        env.update(self.args.env)
        env.update(contender.env)
        return env

    def wait_screen_clear(self):
        wait_for(lambda: not self.screen.windows(), 10, "windows of the last run to go",
                 interval=0.02)

    def close(self):
        for server in self._servers:
            try:
                os.killpg(server.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
            server.wait()
            if server.stdout:
                server.stdout.close()
        shutil.rmtree(self.tmp, ignore_errors=True)


# ---- one run of one contender ------------------------------------------------------------

class Run:
    """One start of one contender, and everything it leaves to clean up."""

    def __init__(self, world, contender, label):
        self.world, self.contender = world, contender
        self.dir = tempfile.mkdtemp(prefix=f"{contender.name}-{label}-", dir=world.tmp)
        self.env = world.env(os.path.join(self.dir, "home"), contender)
        self.proc = None
        self.backend = None       # the stand-in that the bench started for a browser
        self.backend_pid = None   # the stand-in's pid, whoever started it
        self.silent = None
        self.seen = set()         # every pid ever found in the tree, for the clean-up

    def _start_stand_in(self):
        """For a browser: the stand-in on a free port, listening before the browser starts."""
        port = free_port()
        self.backend_log = os.path.join(self.dir, "stand-in.log")
        self.backend = subprocess.Popen([self.world.args.stand_in, str(port)], cwd=self.dir,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        self.backend_pid = self.backend.pid
        wait_for(lambda: "listening" in stand_in_times(self.backend_log)[0], 10,
                 "the stand-in to listen")
        return f"http://127.0.0.1:{port}/"

    def start(self, ready):
        """Execs the contender; returns the exec time (ns). The shell runs from its own bundle
        with the stand-in inside; a browser opens a stand-in the bench started (or, not
        ready, a silent port)."""
        if self.contender.is_shell:
            exe, backend_dir = self.world.bundle(self.contender, ready)
            self.backend_log = os.path.join(backend_dir, "stand-in.log")
            if os.path.exists(self.backend_log):
                os.remove(self.backend_log)
            self.kill_log = os.path.join(self.dir, "kill.log")
            self.env["LD_PRELOAD"] = self.world.args.kill_trace
            self.env["QUARMO_BENCH_KILL_LOG"] = self.kill_log
            cmd = [exe]
        else:
            if ready:
                url = self._start_stand_in()
            else:
                self.silent = SilentPort()
                url = f"http://127.0.0.1:{self.silent.port}/"
            cmd = self.contender.browser_command(url, os.path.join(self.dir, "profile"))
        with open(os.path.join(self.dir, "stderr.txt"), "wb") as stderr:
            t0 = time.monotonic_ns()
            self.proc = subprocess.Popen(cmd, env=self.env, cwd=self.dir,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=stderr, start_new_session=True)
        return t0

    def tree(self):
        """The contender's processes now, without the backend (which is not the contender's
        whoever started it)."""
        if self.contender.is_shell and self.backend_pid is None:
            self.backend_pid = stand_in_times(self.backend_log)[1]
        members = process_tree(self.proc.pid, [self.backend_pid] if self.backend_pid else [])
        self.seen |= members
        return members

    def stderr_tail(self):
        try:
            with open(os.path.join(self.dir, "stderr.txt"), "rb") as f:
                return f.read()[-600:].decode("utf-8", "replace")
        except OSError:
            return ""

    def stop(self):
        """Kills all that the run started: the contender's session, every process seen in its
        tree, the backend, the silent port."""
        if self.proc is not None:
            try:  # the session outlives its leader while any member is left
                os.killpg(self.proc.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
            for pid in self.seen - {self.proc.pid}:
                try:
                    os.kill(pid, signal.SIGKILL)
                except (ProcessLookupError, PermissionError):
                    pass
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                pass
        if self.contender.is_shell and self.backend_pid and alive(self.backend_pid):
            try:
                os.kill(self.backend_pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.backend is not None:
            self.backend.kill()
            self.backend.wait()
        if self.silent is not None:
            self.silent.close()
        self.world.wait_screen_clear()


def loaded(log_path):
    """The stand-in's times once the page has reported its load event, else None."""
    times = stand_in_times(log_path)[0]
    return times if "request GET /loaded" in times else None


def ms(ns):
    return ns / 1e6


def watch_start(world, run, t0, ready):
    """Polls the screen (and, when ready, the stand-in's log) from the exec on. Returns the
    exec -> map and exec -> painted times (ms; painted is None if no window showed its page's
    colour) and the stand-in's times. A ready start ends with the page's load event, by which
    time the shell's splash has closed, painted or not."""
    colour = run.contender.page_colour()
    mapped = painted = times = None
    deadline = t0 + START_TIMEOUT_S * 10**9
    while True:
        now = time.monotonic_ns()
        if mapped is None and world.screen.windows():
            mapped = now
        if painted is None and mapped is not None and world.screen.painted(colour):
            painted = now
        if ready and times is None:
            times = loaded(run.backend_log)
        if (times if ready else painted) and (painted or run.contender.is_shell):
            break
        if now > deadline or run.proc.poll() is not None:
            what = "its page's load event" if ready else "its first window painted"
            raise RuntimeError(f"no {what} within {START_TIMEOUT_S} s (exit status "
                               f"{run.proc.poll()}); stderr: {run.stderr_tail()}")
        time.sleep(0.002)
    return ms(mapped - t0), painted and ms(painted - t0), times


def ready_run(world, contender, label, full=True):
    """An ordinary start: figures 1 to 4, idle CPU, and for the shell the kill (figure 6)."""
    run = Run(world, contender, label)
    figures = {"notes": []}
    try:
        t0 = run.start(ready=True)
        figures["mapped"], painted, times = watch_start(world, run, t0, ready=True)
        if painted is None:
            figures["notes"].append("the splash closed before it painted its page")
        else:
            figures["window"] = painted
        figures["first_root"] = ms(times["request GET /"] - t0)
        figures["loaded"] = ms(times["request GET /loaded"] - t0)
        if contender.is_shell:
            figures["ready_to_health"] = ms(times["request GET /health"] - times["listening"])
            figures["ready_to_root"] = ms(times["request GET /"] - times["listening"])
        if not full:
            return figures

        sleep_until(times["request GET /loaded"] + SETTLE_S * 10**9)
        tree = run.tree()
        figures["pss"], figures["rss"] = (v / 1024 for v in memory_kib(tree))
        figures["processes"] = len(tree)
        figures["tree"] = sorted(comm(pid) for pid in tree)
        before = cpu_ns(tree)
        time.sleep(IDLE_S)
        tree = run.tree()
        after = cpu_ns(tree)
        figures["idle_cpu"] = cpu_used(before, after, tree)
        figures["idle_cpu_own"] = cpu_used(before, after, {run.proc.pid})
        figures["idle_cpu_web"] = figures["idle_cpu"] - figures["idle_cpu_own"]

        if contender.is_shell:
            close_main_window(world, run, figures)
        return figures
    finally:
        run.stop()


def close_main_window(world, run, figures):
    """Closes the main window as a user does and times the backend's end: from the outside
    (close request -> its pid gone) and from the inside (the shell's kill -> its waitpid)."""
    main = wait_for(lambda: next((w for w in world.screen.windows()
                                  if w[3] == MAIN_SIZE[0] and w[4] >= MAIN_SIZE[1]), None),
                    5, "the main window")
    backend = run.backend_pid
    t_close = time.monotonic_ns()
    world.screen.close(main[0])
    wait_for(lambda: not alive(backend), 10, "the backend to be reaped", interval=0.0005)
    figures["close_to_reaped"] = ms(time.monotonic_ns() - t_close)

    def kill_events():
        """The trace's kill and reaped times of the backend, once both are written (the
        pid vanishes inside waitpid, a moment before the trace notes its return)."""
        events = {}
        try:
            with open(run.kill_log) as f:
                for line in f:
                    what, pid, ns = line.split()
                    if int(pid) == backend:
                        events.setdefault(what, int(ns))
        except FileNotFoundError:
            pass
        return events if {"kill", "reaped"} <= events.keys() else None

    events = wait_for(kill_events, 5, "the kill trace")
    figures["destroyed_to_reaped"] = ms(events["reaped"] - events["kill"])
    try:
        status = run.proc.wait(10)
        if status != 0:
            figures["notes"].append(f"exit status {status} after its main window closed")
    except subprocess.TimeoutExpired:
        figures["notes"].append("still running 10 s after its main window closed")


def waiting_run(world, contender, label):
    """Figure 5's second window: CPU while waiting on a backend that never becomes ready (the
    shell: the stand-in answering 503; a browser: a loopback port that accepts and stays
    silent), from SETTLE_S to SETTLE_S + IDLE_S after the exec."""
    run = Run(world, contender, label)
    try:
        t0 = run.start(ready=False)
        _, painted, _ = watch_start(world, run, t0, ready=False)
        sleep_until(t0 + SETTLE_S * 10**9)
        tree = run.tree()
        before = cpu_ns(tree)
        time.sleep(IDLE_S)
        tree = run.tree()
        after = cpu_ns(tree)
        if run.proc.poll() is not None:
            raise RuntimeError(f"ended with status {run.proc.returncode} while waiting")
        return {"waiting_window": painted, "waiting_cpu": cpu_used(before, after, tree),
                "waiting_cpu_own": cpu_used(before, after, {run.proc.pid})}
    finally:
        run.stop()


# ---- the table ---------------------------------------------------------------------------

# (key, label, format, goals) in the table's order. A goal is (browser, factor) for
# "shell <= factor x browser", or ("<" or "≤", number), on the medians.
FIGURES = [
    ("mapped", "1. exec → first window mapped (ms)", "{:.0f}", []),
    ("window", "1. exec → first window painted with its page's colour (ms)", "{:.0f}",
     [("chromium", 0.8)]),
    ("waiting_window", "1. the same, backend never ready (ms)", "{:.0f}", [("chromium", 0.8)]),
    ("first_root", "2. exec → backend's first GET / (ms)", "{:.0f}", [("chromium", 1.0)]),
    ("loaded", "3. exec → page's load event (ms)", "{:.0f}", [("chromium", 1.0)]),
    ("pss", "4. memory 5 s after load, Σ PSS (MiB)", "{:.1f}", [("surf", 1.0), ("chromium", 0.6)]),
    ("rss", "4. memory 5 s after load, Σ RSS (MiB)", "{:.1f}", []),
    ("processes", "4. processes in the tree", "{:.0f}", []),
    ("idle_cpu", "5. CPU s in 10 s idle, whole tree", "{:.3f}", [("chromium", 1.0)]),
    ("idle_cpu_own", "5. CPU s in 10 s idle, own process", "{:.3f}", [("<", 0.05)]),
    ("idle_cpu_web", "5. CPU s in 10 s idle, web and helper processes", "{:.3f}", []),
    ("waiting_cpu", "5. CPU s in 10 s waiting, whole tree", "{:.3f}", []),
    ("waiting_cpu_own", "5. CPU s in 10 s waiting, own process", "{:.3f}", [("<", 0.05)]),
    ("destroyed_to_reaped", "6. main window destroyed → backend reaped (ms)", "{:.2f}",
     [("<", 20)]),
    ("close_to_reaped", "6. close request → backend reaped (ms)", "{:.2f}", []),
    ("ready_to_health", "6. backend ready → the probe's first GET /health (ms)", "{:.0f}", []),
    ("ready_to_root", "6. backend ready → its first GET / (ms)", "{:.0f}", [("≤", 550)]),
]


def summary(values, fmt):
    if not values:
        return "n/a"
    text = fmt.format(statistics.median(values))
    if len(values) > 1:
        text += f" ({fmt.format(min(values))}–{fmt.format(max(values))})"
    return text


def goal_text(goal, medians):
    shell = medians.get("shell")
    first, second = goal
    if first in ("<", "≤"):
        want, met = f"{first} {second:g}", shell is not None and (
            shell < second if first == "<" else shell <= second)
    else:
        want = f"≤ {second:g} × {first}"
        if not medians.get(first):
            return want + ": n/a"
        met = shell is not None and shell <= second * medians[first]
    if shell is None:
        return want + ": n/a"
    return f"{want}: {'met' if met else 'missed'}"


def table(results, contenders):
    names = [c.name for c in contenders]
    browsers = [c.name for c in contenders if not c.is_shell]
    head = ["figure", *names, *(f"shell ÷ {b}" for b in browsers), "goal for the shell"]
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for key, label, fmt, goals in FIGURES:
        values = {n: [r[key] for r in results[n] if r.get(key) is not None] for n in names}
        if not any(values.values()):
            continue
        medians = {n: statistics.median(v) for n, v in values.items() if v}
        cells = [label, *(summary(values[n], fmt) for n in names)]
        for b in browsers:
            ok = "shell" in medians and medians.get(b)
            cells.append(f"{medians['shell'] / medians[b]:.2f}" if ok else "")
        cells.append("; ".join(goal_text(g, medians) for g in goals))
        lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines)


def versions():
    def dpkg(name):
        out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", name],
                             capture_output=True, text=True).stdout
        return out or "not installed"
    return (f"WebKitGTK {dpkg('libwebkit2gtk-4.0-37')} (the shell's 4.0 API; surf's 4.1: "
            f"{dpkg('libwebkit2gtk-4.1-0')}), chromium {dpkg('chromium')}, surf {dpkg('surf')}")


def report(args, contenders, results, failures, seconds, load_before):
    names = [c.name for c in contenders]
    lines = [
        f"{datetime.date.today().isoformat()}, {os.cpu_count()} cores, {platform.machine()}, "
        f"Linux {platform.release()}, load average {load_before:.1f} at the start; "
        f"{args.build_type} build; "
        f"{args.runs} counted run(s) of each after one warm-up; median (min–max); "
        f"{seconds:.0f} s in all.",
        "",
        versions() + ".",
        "",
    ]
    if args.env:
        lines += ["Added for every contender: "
                  + ", ".join(f"`{k}={v}`" for k, v in args.env.items()) + ".", ""]
    for c in contenders:
        if c.is_shell and c.name != "shell":
            extra = [f"`{k}={v}`" for k, v in c.env.items()]
            if c.app != args.app:
                extra.insert(0, f"the build `{c.app}`")
            lines.append(f"- {c.name}: the shell with " + (", ".join(extra) or "nothing else"))
    if any(c.is_shell and c.name != "shell" for c in contenders):
        lines.append("")
    lines += [table(results, contenders), "",
              "Process trees 5 s after the load (backend excluded):", ""]
    for n in names:
        tree = next((r["tree"] for r in results[n] if "tree" in r), None)
        lines.append(f"- {n}: " + (", ".join(tree) if tree else "n/a"))
    notes = []
    for n in names:  # the same note of several runs once, with its count
        said = [note for r in results[n] for note in r.get("notes", [])]
        for note in dict.fromkeys(said):
            notes.append(f"{n}: {note} ({said.count(note)} of {len(results[n])} runs)")
    if failures or notes:
        lines += ["", "Runs that failed or misbehaved:", ""]
        lines += [f"- {text}" for text in failures + notes]
    return "\n".join(lines) + "\n"


# ---- main --------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--app", required=True, help="the built quarmo-desktop executable")
    parser.add_argument("--stand-in", required=True, help="the stand-in backend executable")
    parser.add_argument("--kill-trace", required=True, help="the built kill_trace.so")
    parser.add_argument("--runs", type=int, default=DEFAULT_RUNS,
                        help="counted runs of each contender")
    parser.add_argument("--contenders", default="shell,chromium,surf",
                        help="a comma-separated choice of shell, chromium and surf")
    parser.add_argument("--variant", action="append", default=[], metavar="LABEL=ITEM,...",
                        help="one more shell to compare: ITEM is app=PATH (another build) or "
                             "NAME=VALUE (a variable for it alone)")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="a variable for every contender")
    parser.add_argument("--build-type", default="unknown", help="the build's type, for the report")
    parser.add_argument("--out", help="also write the report (Markdown) to this file")
    parser.add_argument("--readme", help="keep the report of a standard comparison (the three "
                        "contenders, no variant, no --env, at least the default number of "
                        "runs) in this file, between its markers")
    parser.add_argument("--verbose", action="store_true", help="print each run's figures")
    args = parser.parse_args()
    args.app = os.path.abspath(args.app)
    args.env = dict(item.split("=", 1) for item in args.env)
    contenders = []
    for name in filter(None, args.contenders.split(",")):
        if name not in ("shell", "chromium", "surf"):
            sys.exit(f"bench: unknown contender {name}")
        if name != "shell" and shutil.which(name) is None:
            sys.exit(f"bench: {name} is not installed (bench/install-deps installs it)")
        contenders.append(Contender(name, name, args.app if name == "shell" else None))
    contenders += [parse_variant(v, args.app) for v in args.variant]

    load_before = os.getloadavg()[0]
    started = time.monotonic()
    world = World(args)
    results = {c.name: [] for c in contenders}
    failures = []
    try:
        for c in contenders:  # warm-up: caches, not figures
            try:
                ready_run(world, c, "warm-up", full=False)
            except Exception as error:  # noqa: BLE001 - a failed run is reported, not fatal
                failures.append(f"{c.name} warm-up: {error}")
        for r in range(args.runs):
            turn = r % len(contenders)
            for c in contenders[turn:] + contenders[:turn]:
                figures = {}
                for kind, step in (("ready", ready_run), ("waiting", waiting_run)):
                    try:
                        figures.update(step(world, c, f"{kind}{r + 1}"))
                    except Exception as error:  # noqa: BLE001
                        failures.append(f"{c.name} run {r + 1} ({kind}): {error}")
                results[c.name].append(figures)
                if args.verbose:
                    print(f"[run {r + 1}] {c.name}: " + ", ".join(
                        f"{k}={v:.3f}" if isinstance(v, float) else f"{k}={v}"
                        for k, v in figures.items() if k != "tree"), file=sys.stderr, flush=True)
    finally:
        world.close()

    text = report(args, contenders, results, failures, time.monotonic() - started, load_before)
    print(text)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)
    if args.readme:
        standard = ([c.name for c in contenders] == ["shell", "chromium", "surf"]
                    and not args.env and args.runs >= DEFAULT_RUNS)
        if standard:
            save_in_readme(args.readme, text)
        else:
            print(f"bench: not the standard comparison, so {args.readme} keeps its table",
                  file=sys.stderr)


README_BEGIN = "<!-- bench/run keeps its latest table from here -->"
README_END = "<!-- to here -->"


def save_in_readme(path, text):
    with open(path) as f:
        content = f.read()
    start = content.index(README_BEGIN) + len(README_BEGIN)
    end = content.index(README_END)
    with open(path, "w") as f:
        f.write(content[:start] + "\n\n" + text + "\n" + content[end:])


if __name__ == "__main__":
    main()
