"""End-to-end harness: the real quarmo-desktop in a bundle tree, under a private X server.

Python 3 standard library only. A test builds one `Session` per test (setUp) and closes it in
tearDown; the session owns everything it starts and kills all of it, whatever happened:

    class SplashTest(unittest.TestCase):
        def setUp(self):
            self.s = harness.Session(self)          # Xvfb 1920x1080x24 and a session bus
            self.addCleanup(self.s.close)

        def test_something(self):
            self.s.bundle(backend_conf="never_ready=1\\n")   # tmp/Quarmo.app/...
            self.s.start("--help")                  # the program, in its own process group
            win = self.s.wait_for_window("Quarmo")  # an X window id, once mapped
            x, y, w, h = self.s.geometry(win)
            shot = self.s.screenshot("name")        # PNG under the build tree, readable here
            self.s.close_window(win)                # WM_DELETE_WINDOW, as a window manager does
            self.assertEqual(self.s.wait_exit(), 0)

Also: stderr() and stdout() of the program, backend_log() (the stand-in's stand-in.log),
wait_until(condition), windows() (titles), property()/cardinals()/decorated()/net_wm_state()/
size_hints() of a window, x(...) to run any X client on the session's display, and
start(program=...) for a program other than the bundle's.

By default there is no window manager: what the window asked for (position, _MOTIF_WM_HINTS,
_NET_WM_STATE, size hints) is what the tests read. `Session(self, window_manager=True)` starts
openbox on the display first, for what only a window manager brings out: decorations, placement,
the size the user can drag a window to, focus, drops and the mouse on a managed window.
frame_extents(window) then gives the decorations' (left, right, top, bottom).

Set by CTest (tests/e2e/CMakeLists.txt):
    QUARMO_DESKTOP           the built program (build tree's Quarmo.app/Contents/MacOS/...)
    QUARMO_STAND_IN_BACKEND  the stand-in backend from tests/fixtures
    QUARMO_BRIDGE_PROBE      bridge-probe (bridge_probe.cpp), for test_bridge
    QUARMO_E2E_OUT           where screenshots go (build tree)
"""

import ctypes
import ctypes.util
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zlib

SCREEN = (1920, 1080)

# The environment the program gets: the caller's, with a private display, bus and home, and
# the web view settings that make WebKit paint under Xvfb without a GPU.
TEST_ENV = {
    "LC_ALL": "C.UTF-8",
    "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
    "WEBKIT_DISABLE_DMABUF_RENDERER": "1",
    "NO_AT_BRIDGE": "1",  # no accessibility bus to start and leave behind
}


def _required_env(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError(f"{name} is not set: run the e2e tests through ctest")
    return value


class Image:
    """A screenshot: 8-bit RGB pixels, row by row, and the PNG it was saved as."""

    def __init__(self, path, width, height, rgb):
        self.path, self.width, self.height, self._rgb = path, width, height, rgb

    def pixel(self, x, y):
        at = 3 * (y * self.width + x)
        return tuple(self._rgb[at:at + 3])

    def count(self, colour, box, tolerance=8):
        """Pixels of `colour` (RGB or "#rrggbb") inside box (x, y, w, h)."""
        colour = parse_colour(colour)
        x0, y0, w, h = box
        return sum(
            1
            for y in range(y0, y0 + h)
            for x in range(x0, x0 + w)
            if close_colour(self.pixel(x, y), colour, tolerance)
        )


def parse_colour(colour):
    if isinstance(colour, str):
        return tuple(int(colour.lstrip("#")[i:i + 2], 16) for i in (0, 2, 4))
    return tuple(colour)


def start_xvfb():
    """A private Xvfb of SCREEN's size in a session of its own: (its process, ":N")."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % SCREEN,
         "-nolisten", "tcp", "-noreset"],  # no reset between one program and the next
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        start_new_session=True)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        xvfb.kill()
        xvfb.wait()
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number


def start_session_bus():
    """A private session bus in a session of its own: (its process, its address)."""
    bus = subprocess.Popen(
        ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    address = bus.stdout.readline().strip()
    if not address:
        bus.kill()
        bus.wait()
        bus.stdout.close()
        raise RuntimeError("dbus-daemon did not start")
    return bus, address


def process_state(pid):
    """The state letter of a process ("Z" for a zombie), or None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except FileNotFoundError:
        return None


def process_table():
    """{pid: (ppid, session, command name)} of every process."""
    table = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        table[int(name)] = (int(fields[1]), int(fields[3]), stat[stat.find("(") + 1:stat.rfind(")")])
    return table


def children_named(parent, name):
    """The pids of the children of `parent` whose command name is `name`."""
    return {pid for pid, (ppid, _, comm) in process_table().items()
            if ppid == parent and comm == name}


def eventually(check, timeout=30, message="condition not met", interval=0.2):
    """The first true value of check() within the timeout; fails the test otherwise, with
    `message` (or what it returns, when it is a function)."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(message() if callable(message) else message)
        time.sleep(interval)


def close_colour(a, b, tolerance=8):
    return all(abs(p - q) <= tolerance for p, q in zip(a, parse_colour(b)))


def write_png(path, width, height, rgb):
    """Writes 8-bit RGB pixels as a PNG (no filtering: quick to write, fine to look at)."""
    stride = width * 3
    raw = b"".join(b"\0" + rgb[y * stride:(y + 1) * stride] for y in range(height))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def send_delete_window(display, window):
    """Asks a window to close the way a window manager does: a WM_PROTOCOLS client message
    carrying WM_DELETE_WINDOW (what the title bar's close button sends)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError(f"cannot open display {display}")
    try:
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


class Session:
    """One test's private world: X server, session bus, temporary bundle, the program."""

    def __init__(self, test, window_manager=False):
        self.test_id = test.id().split(".", 1)[-1]
        self.tmp = tempfile.mkdtemp(prefix="quarmo-e2e-")
        self.out = os.environ.get("QUARMO_E2E_OUT", os.path.join(self.tmp, "out"))
        os.makedirs(self.out, exist_ok=True)
        self._procs = []  # (Popen, kill the whole group?)
        self.proc = None
        self.stderr_path = os.path.join(self.tmp, "stderr.txt")
        self.stdout_path = os.path.join(self.tmp, "stdout.txt")
        self.display = self._start_xvfb()
        self.bus = self._start_bus()
        self.exe = None
        if window_manager:
            self._start_window_manager()

    # ---- the world ---------------------------------------------------------------------

    def _start_xvfb(self):
        xvfb, display = start_xvfb()
        self._procs.append((xvfb, True))
        return display

    def _start_bus(self):
        bus, address = start_session_bus()
        self._procs.append((bus, True))
        return address

    def _start_window_manager(self):
        """openbox with its packaged configuration, once it manages the screen."""
        env = {**self.env(), "DISPLAY": self.display}
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, cwd=self.tmp,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, start_new_session=True)
        self._procs.append((wm, True))
        deadline = time.monotonic() + 20
        while "window id #" not in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"):
            if wm.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("openbox did not start")
            time.sleep(0.1)

    def env(self):
        home = os.path.join(self.tmp, "home")
        runtime = os.path.join(self.tmp, "runtime")
        for folder in (home, runtime):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("QUARMO_", "WAYLAND"))}
        env.update(TEST_ENV)
        env.update(DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=self.bus, HOME=home,
                   XDG_RUNTIME_DIR=runtime, XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_DATA_HOME=os.path.join(home, ".local/share"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"))
        return env

    def bundle(self, backend="stand-in", backend_conf=None):
        """Lays out tmp/Quarmo.app with a copy of the program. `backend` is a file to place as
        Resources/backend/brevok-backend ("stand-in": the fixture; None: no backend at all);
        `backend_conf` the text of stand-in.conf beside it. Returns the Resources folder."""
        contents = os.path.join(self.tmp, "Quarmo.app", "Contents")
        macos = os.path.join(contents, "MacOS")
        resources = os.path.join(contents, "Resources")
        os.makedirs(macos, exist_ok=True)
        os.makedirs(os.path.join(resources, "backend"), exist_ok=True)
        self.exe = os.path.join(macos, "quarmo-desktop")
        self.resources = resources
        shutil.copy2(_required_env("QUARMO_DESKTOP"), self.exe)
        if backend == "stand-in":
            backend = _required_env("QUARMO_STAND_IN_BACKEND")
        if backend is not None:
            shutil.copy2(backend, os.path.join(resources, "backend", "brevok-backend"))
        if backend_conf is not None:
            with open(os.path.join(resources, "backend", "stand-in.conf"), "w") as f:
                f.write(backend_conf)
        return resources

    def start(self, *args, env=None, program=None, stderr=None):
        """Starts the program (or another `program`) in its own process group, so that the
        backend and WebKit's helpers go with it in close(). `env` changes the environment (a
        value of None removes the variable). Standard output and error go to files: see
        stdout() and stderr(); `stderr`, a descriptor, takes the place of the error file."""
        if program is None:
            if self.exe is None:
                self.bundle()
            program = self.exe
        self.program_env = self.env()
        for name, value in (env or {}).items():
            if value is None:
                self.program_env.pop(name, None)
            else:
                self.program_env[name] = value
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen([program, *args], env=self.program_env, cwd=self.tmp,
                                         stdin=subprocess.DEVNULL, stdout=out,
                                         stderr=err if stderr is None else stderr,
                                         start_new_session=True)
        self._procs.insert(0, (self.proc, True))
        return self.proc

    def backend_log(self):
        """The stand-in backend's log (stand-in.log beside it); "" before it writes one."""
        try:
            with open(os.path.join(self.resources, "backend", "stand-in.log")) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def wait_until(self, condition, timeout=30, what="the condition"):
        """Polls `condition()` until it returns something true, and returns that."""
        return eventually(condition, timeout,
                          lambda: f"{what}: not within {timeout} s; stderr:\n" + self.stderr())

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stdout(self):
        with open(self.stdout_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_exit(self, timeout=30):
        """The program's exit status; fails the test when it does not end in time."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program did not end within {timeout} s; stderr:\n"
                                 + self.stderr()) from None

    def close(self):
        """Kills everything this session started, then removes its temporary files."""
        for proc, group in self._procs:
            if proc.poll() is None or group:
                try:
                    os.killpg(proc.pid, signal.SIGKILL) if group else proc.kill()
                except (ProcessLookupError, PermissionError):
                    pass
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                pass
            for stream in (proc.stdout, proc.stderr):
                if stream:
                    stream.close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    # ---- X queries ---------------------------------------------------------------------

    def x(self, *command):
        return subprocess.run(command, env={**os.environ, "DISPLAY": self.display},
                              capture_output=True, text=True, timeout=20).stdout

    def wait_for_window(self, title, timeout=30):
        """The id of the program's mapped top-level window with this exact title."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc is not None and self.proc.poll() is not None:
                raise AssertionError(f"the program ended ({self.proc.returncode}) before its "
                                     f"window '{title}' mapped; stderr:\n" + self.stderr())
            found = self.x("xdotool", "search", "--all", "--onlyvisible", "--pid",
                           str(self.proc.pid), "--name", "^" + re.escape(title) + "$").split()
            if found:
                return int(found[0])
            time.sleep(0.2)
        raise AssertionError(f"no window '{title}' within {timeout} s; stderr:\n" + self.stderr())

    def windows(self):
        """Titles of the program's mapped windows."""
        ids = self.x("xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.proc.pid),
                     "--name", "").split()
        return [self.x("xdotool", "getwindowname", i).strip() for i in ids]

    def geometry(self, window):
        """(x, y, width, height) of the window on the screen, without any frame."""
        info = self.x("xwininfo", "-id", str(window))
        get = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
        return (get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"),
                get("Height"))

    def program_windows(self, name=""):
        """{id: (x, y, w, h)} of the program's mapped windows whose name matches the regular
        expression `name`; one that goes away while it is being looked at is left out."""
        ids = self.x("xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.proc.pid),
                     "--name", name).split()
        windows = {}
        for window in ids:
            try:
                windows[int(window)] = self.geometry(int(window))
            except AttributeError:  # gone between the search and the query
                pass
        return windows

    def frame_extents(self, window):
        """(left, right, top, bottom) of the decorations a window manager put around the
        window; (0, 0, 0, 0) without any."""
        extents = self.cardinals(window, "_NET_FRAME_EXTENTS")
        return tuple(extents) if len(extents) == 4 else (0, 0, 0, 0)

    def property(self, window, name):
        """The raw value text of a window property, as xprop prints it; None when unset."""
        out = self.x("xprop", "-id", str(window), "-notype", name)
        if "not found" in out or "no such atom" in out:
            return None
        return out.split("=", 1)[1].strip() if "=" in out else out.split(":", 1)[1].strip()

    def cardinals(self, window, name):
        """A property of 32-bit numbers as a list of ints; [] when unset."""
        value = self.property(window, name)
        return [int(v, 0) for v in re.findall(r"-?(?:0x[0-9a-fA-F]+|\d+)", value or "")]

    def decorated(self, window):
        """False when the window asked for no decorations in _MOTIF_WM_HINTS."""
        hints = self.cardinals(window, "_MOTIF_WM_HINTS")  # flags, functions, decorations, ...
        return not (len(hints) >= 3 and hints[0] & 2 and hints[2] == 0)

    def net_wm_state(self, window):
        return set(re.findall(r"_NET_WM_STATE_\w+", self.property(window, "_NET_WM_STATE") or ""))

    def size_hints(self, window):
        """WM_NORMAL_HINTS as {"min": (w, h), "max": (w, h)} for the parts that are set."""
        out = self.x("xprop", "-id", str(window), "WM_NORMAL_HINTS")
        hints = {}
        for key, label in (("min", "minimum size"), ("max", "maximum size")):
            m = re.search(label + r": (\d+) by (\d+)", out)
            if m:
                hints[key] = (int(m.group(1)), int(m.group(2)))
        return hints

    def screenshot(self, name):
        """The whole screen, saved as <QUARMO_E2E_OUT>/<test>-<name>.png."""
        path = os.path.join(self.out, f"{self.test_id}-{name}.png")
        rgb = subprocess.run(["import", "-display", self.display, "-window", "root", "-depth",
                              "8", "rgb:-"], check=True, capture_output=True, timeout=30).stdout
        width, height = SCREEN
        if len(rgb) != width * height * 3:
            raise RuntimeError(f"a screenshot of {len(rgb)} bytes, not {width}x{height} RGB")
        write_png(path, width, height, rgb)
        return Image(path, width, height, rgb)

    def close_window(self, window):
        send_delete_window(self.display, window)
