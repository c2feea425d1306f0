"""The graphical wallet under test: a private X display (Xvfb at 96 dpi) with a window manager and a system tray, a
private session bus with a fake notification service, and corvane-qt processes on regtest, each started and stopped
by its pid. A GUI test runs inside one GuiSession:

    with GuiSession(tmpdir) as session:
        node = session.add_node()
        node.start()
        window = session.wait_for_window(r"Corvane - Wallet \\[regtest\\]")

Everything the session starts is stopped when it ends, whatever the outcome."""
import ctypes
import fcntl
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from . import DEBIAN_PYTHON
from .framework import SKIP, CorvaneTestFramework
from .chains import WALLET_CHAIN, Fixture, submit_blocks, write_wallet_holding_key
from .node import TestNode
from .util import TestFailure, load_factor, wait_until

SCREEN = "1280x1024x24"
# The programs a session needs, by the Debian package that has them (contrib/install_deps.sh installs all).
TOOLS = {"Xvfb": "xvfb", "openbox": "openbox", "trayer": "trayer", "xdotool": "xdotool", "import": "imagemagick",
         "xprop": "x11-utils", "dbus-daemon": "dbus"}


def corvane_qt_path(corvaned):
    """The graphical wallet beside the daemon in the build tree; None when the build has no GUI."""
    path = os.path.join(os.path.dirname(os.path.abspath(corvaned)), "corvane-qt")
    return path if os.access(path, os.X_OK) else None


def missing_tools():
    return ["%s (%s)" % (tool, package) for tool, package in TOOLS.items() if shutil.which(tool) is None]


class GuiNode(TestNode):
    """A corvane-qt process with a corvaned node's configuration, run inside the session's display and bus."""

    def __init__(self, session, index, basedir, binary, extra_conf=""):
        super().__init__(index, basedir, binary, extra_conf)
        self.session = session
        # The directory where the program reports its windows' widgets (CORVANE_QT_WIDGET_REPORT), one file per
        # window; None leaves the reports off.
        self.widget_report_dir = None

    def enable_widget_report(self):
        self.widget_report_dir = os.path.join(self.datadir, "widgets")
        os.makedirs(self.widget_report_dir, exist_ok=True)

    def widget_report_path(self, window="CorvaneGUI"):
        return os.path.join(self.widget_report_dir, window + ".json")

    def _env(self):
        env = dict(self.session.env)
        if self.widget_report_dir:
            env["CORVANE_QT_WIDGET_REPORT"] = self.widget_report_dir
        return env

    def widget_report(self, window="CorvaneGUI"):
        """The last report of the window ({"window": ..., "widgets": {...}, ...}), or None before the first."""
        try:
            with open(self.widget_report_path(window)) as f:
                return json.load(f)
        except FileNotFoundError:
            return None

    def wait_for_widgets(self, predicate, what, timeout=60, window="CorvaneGUI"):
        """Waits until predicate(widgets) holds for the window's report; returns the widgets. A mismatch at the
        time-out shows the last report."""
        last = []

        def holds():
            report = self.widget_report(window)
            if report is None:
                return False
            last[:] = [report["widgets"]]
            return predicate(report["widgets"])

        try:
            wait_until(holds, timeout=timeout, what=what)
        except TestFailure:
            raise TestFailure("%s; last report: %s" % (what, json.dumps(last[0] if last else None)))
        return last[0]

    def start(self, extra_args=()):
        self.start_mark = self.log_mark()
        self.stdout = open(self.stdout_path, "w")
        self.stderr = open(self.stderr_path, "w")
        self.process = subprocess.Popen(self.args(extra_args), stdout=self.stdout, stderr=self.stderr,
                                        env=self._env())

    def start_raw(self, args):
        """Starts corvane-qt with exactly these arguments (no -datadir or -regtest of the node's own)."""
        self.start_mark = self.log_mark()
        self.stdout = open(self.stdout_path, "w")
        self.stderr = open(self.stderr_path, "w")
        self.process = subprocess.Popen([self.binary] + list(args), stdout=self.stdout, stderr=self.stderr,
                                        env=self._env())

    def run_to_exit(self, extra_args=(), timeout=60, raw=False):
        args = [self.binary] + list(extra_args) if raw else self.args(extra_args)
        res = subprocess.run(args, capture_output=True, text=True, timeout=timeout, env=self.session.env)
        return res.returncode, res.stdout, res.stderr

    def windows(self, name_regex):
        """The visible windows of this process whose title matches."""
        return [w for w in self.session.search_windows(name_regex) if self.session.window_pid(w) == self.process.pid]


class GuiSession:
    def __init__(self, tmpdir, corvane_qt):
        self.tmpdir = tmpdir
        self.binary = corvane_qt
        self.nodes = []
        # Started helpers, in start order; stopped in reverse.
        self._processes = []
        self.env = None
        self.notifications_path = os.path.join(tmpdir, "notifications.jsonl")

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def _spawn(self, name, args, **kwargs):
        log = open(os.path.join(self.tmpdir, "%s.log" % name), "w")
        process = subprocess.Popen(args, stdout=kwargs.pop("stdout", log), stderr=log, env=kwargs.pop("env", self.env),
                                   **kwargs)
        self._processes.append((name, process, log))
        return process

    def start(self):
        os.makedirs(self.tmpdir, exist_ok=True)
        runtime = tempfile.mkdtemp(prefix="corvane-gui-runtime-")
        os.chmod(runtime, 0o700)
        self.runtime_dir = runtime
        home = os.path.join(self.tmpdir, "home")
        os.makedirs(home, exist_ok=True)
        # Nothing of the developer's desktop: a home, settings store and runtime directory of this session alone.
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
                    "XDG_CONFIG_HOME": os.path.join(home, ".config"), "XDG_RUNTIME_DIR": runtime,
                    "LANG": "C.UTF-8", "QT_QPA_PLATFORM": "xcb"}
        self._start_bus()
        self._start_display()
        self._spawn("openbox", ["openbox", "--sm-disable"])
        try:
            wait_until(lambda: self._wm_running(), timeout=30, what="the window manager")
        except TestFailure as e:
            states = ["%s %s" % (name, "running" if p.poll() is None else "exited %s" % p.poll())
                      for name, p, _ in self._processes]
            raise TestFailure("%s on display %s (%s)" % (e, self.env["DISPLAY"], ", ".join(states)))
        self._spawn("trayer", ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                               "24", "--SetDockType", "true", "--transparent", "false"])
        wait_until(lambda: self.search_windows("^panel$", visible=False), timeout=30, what="the system tray")
        self._start_notifications()

    def _start_bus(self):
        bus = self._spawn("dbus-daemon", ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                          stdout=subprocess.PIPE)
        ready, _, _ = select.select([bus.stdout], [], [], 30)
        if not ready:
            raise TestFailure("the session bus gave no address")
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise TestFailure("the session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start_display(self):
        # Two X servers choosing a display number at the same moment can take each other's socket (the loser moves
        # on to another number, the winner's clients then reach nothing): sessions of parallel tests start their
        # servers one at a time.
        with open(os.path.join(tempfile.gettempdir(), "corvane-gui-xvfb.lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            # A server that named its display may still be gone before the first client comes (seen under the load
            # of other sessions, with nothing in its log): such a start is retried with a new server.
            for attempt in range(3):
                server = self._start_display_locked("xvfb" if attempt == 0 else "xvfb-retry%d" % attempt)
                if self._display_answers(server):
                    return
                print("the X server of display %s did not answer (status %s); starting another"
                      % (self.env["DISPLAY"], server.poll()), file=sys.stderr)
                self._drop(server)
            raise TestFailure("no X server answered on its display (last status %s)" % server.poll())

    def _display_answers(self, server):
        answered = []

        def answers_or_exited():
            res = subprocess.run(["xprop", "-root", "-len", "0", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                                 env=self.env)
            answered[:] = [res.returncode == 0]
            return answered[0] or server.poll() is not None

        try:
            wait_until(answers_or_exited, timeout=10, interval=0.1, what="the X server of %s" % self.env["DISPLAY"])
        except TestFailure:
            return False
        return answered[0]

    def _drop(self, process):
        """Stops a started helper at once and forgets it."""
        for entry in list(self._processes):
            if entry[1] is process:
                self._processes.remove(entry)
                if process.poll() is None:
                    process.kill()
                process.wait()
                entry[2].close()

    def _start_display_locked(self, name):
        read_fd, write_fd = os.pipe()
        # Without -noreset the server starts afresh whenever its last client leaves (the check below is such a
        # client, and so is any stray one), and the window manager, connecting during that reset, failed now and then.
        server = self._spawn(name, ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", SCREEN, "-dpi", "96",
                                    "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,))
        os.close(write_fd)
        display = b""
        deadline = time.time() + 30
        while not display.endswith(b"\n") and time.time() < deadline:
            ready, _, _ = select.select([read_fd], [], [], 1)
            if ready:
                chunk = os.read(read_fd, 16)
                if not chunk:
                    break
                display += chunk
        os.close(read_fd)
        if not display.strip():
            raise TestFailure("Xvfb gave no display number")
        self.env["DISPLAY"] = ":" + display.decode().strip()
        return server

    def _wm_running(self):
        res = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True,
                             env=self.env)
        return res.returncode == 0 and "window id" in res.stdout

    def _start_notifications(self):
        ready = os.path.join(self.tmpdir, "notifications.ready")
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_notifications.py")
        self._spawn("notifications", [DEBIAN_PYTHON, script, self.notifications_path, ready])
        wait_until(lambda: os.path.exists(ready), timeout=30, what="the fake notification service")

    def stop(self):
        for node in self.nodes:
            node.kill()
        for name, process, log in reversed(self._processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            if process.stdout:
                process.stdout.close()
            log.close()
        self._processes = []
        if getattr(self, "runtime_dir", None):
            shutil.rmtree(self.runtime_dir, ignore_errors=True)
            self.runtime_dir = None

    def add_node(self, extra_conf=""):
        node = GuiNode(self, len(self.nodes), self.tmpdir, self.binary, extra_conf)
        self.nodes.append(node)
        return node

    # The desktop, through xdotool, xprop and ImageMagick.
    def run_tool(self, args, timeout=30, check=True):
        res = subprocess.run(args, capture_output=True, text=True, timeout=timeout, env=self.env)
        if check and res.returncode != 0:
            raise TestFailure("%s failed (%d): %s" % (" ".join(args), res.returncode, res.stderr.strip()))
        return res.stdout

    def search_windows(self, name_regex, visible=True):
        """Window ids whose title matches the regular expression (xdotool's own search)."""
        args = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--name", name_regex]
        out = self.run_tool(args, check=False)
        return [int(w) for w in out.split()]

    def wait_for_window(self, name_regex, timeout=120, process=None):
        """The first visible window whose title matches; fails when process (a Popen) exits first."""
        found = []

        def seen():
            found[:] = self.search_windows(name_regex)
            return bool(found) or (process is not None and process.poll() is not None)

        wait_until(seen, timeout=timeout, what="a window titled %r" % name_regex)
        if not found:
            raise TestFailure("the program exited (status %s) before a window titled %r appeared"
                              % (process.poll(), name_regex))
        return found[0]

    def wait_for_no_window(self, name_regex, timeout=60):
        wait_until(lambda: not self.search_windows(name_regex), timeout=timeout,
                   what="no window titled %r" % name_regex)

    def window_name(self, wid):
        return self.run_tool(["xdotool", "getwindowname", str(wid)]).strip()

    def window_pid(self, wid):
        out = self.run_tool(["xdotool", "getwindowpid", str(wid)], check=False).strip()
        return int(out) if out.isdigit() else None

    def window_geometry(self, wid):
        """(x, y, width, height) of the window on the screen."""
        out = self.run_tool(["xdotool", "getwindowgeometry", "--shell", str(wid)])
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def window_origin(self, wid):
        """(x, y, width, height) of the window's own area on the screen, as the X server has it now (xwininfo's
        absolute corner; xdotool's geometry adds the window manager's frame offset once more)."""
        out = self.run_tool(["xwininfo", "-id", str(wid)])
        values = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]), int(values["Width"]),
                int(values["Height"]))

    def activate(self, wid):
        self.run_tool(["xdotool", "windowactivate", "--sync", str(wid)], check=False)

    def key(self, wid, *keys):
        """Key presses (xdotool names: "Return", "alt+f") sent to the window after it is given the focus."""
        self.activate(wid)
        self.run_tool(["xdotool", "key", "--clearmodifiers"] + list(keys))

    def type_text(self, text):
        self.run_tool(["xdotool", "type", "--delay", "20", text])

    def click(self, x, y, button=1):
        self.run_tool(["xdotool", "mousemove", "--sync", str(x), str(y), "click", str(button)])

    def click_at(self, x, y, button=1):
        """A click that also works where the pointer already is, where click's synchronous move would wait many
        seconds for a motion that never comes. Two clicks at one spot within the double-click time are a double
        click."""
        out = self.run_tool(["xdotool", "getmouselocation", "--shell"])
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        move = [] if (int(values["X"]), int(values["Y"])) == (x, y) else ["mousemove", "--sync", str(x), str(y)]
        self.run_tool(["xdotool"] + move + ["click", str(button)])

    def screenshot(self, name):
        """The whole screen as a PNG in the test's directory; returns its path."""
        path = os.path.join(self.tmpdir, name)
        self.run_tool(["import", "-window", "root", path])
        return path

    def window_watcher(self):
        """A watcher that starts listening now, for watch_windows: opened before an action whose windows may
        come and go within milliseconds of it."""
        return XWindowWatcher(self.env["DISPLAY"])

    def watch_windows(self, process, until=None, timeout=120, interval=0.005, watcher=None):
        """Every (title, width, height, viewable) of a titled window seen while process (a Popen) runs, polled
        through Xlib; with until, only until until(seen) holds. A watcher given is used (and closed) instead of a
        new one."""
        watcher = watcher or XWindowWatcher(self.env["DISPLAY"])
        seen = set()
        deadline = time.time() + timeout * load_factor()
        try:
            while process.poll() is None and not (until and until(seen)):
                if time.time() > deadline:
                    raise TestFailure("the windows seen within %ss: %s" % (timeout, sorted(seen)))
                seen.update(watcher.created())
                seen.update(watcher.windows())
                time.sleep(interval)
            # What the server announced before the process ended may still wait in the queue.
            seen.update(watcher.created())
        finally:
            watcher.close()
        return seen

    def notifications(self):
        """The Notify calls the fake service received, oldest first."""
        try:
            with open(self.notifications_path) as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []


class XWindowWatcher:
    """Reads the display's windows directly through Xlib, fast enough to catch a window that lives a tenth of a second
    (the shutdown notice of an empty regtest node), which a poll that starts xdotool each time can miss."""

    class XWindowAttributes(ctypes.Structure):
        _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                    ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                    ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                    ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                    ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                    ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                    ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                    ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                    ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]

    IS_VIEWABLE = 2
    CREATE_NOTIFY = 16
    PROPERTY_NOTIFY = 28
    SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
    PROPERTY_CHANGE_MASK = 1 << 22
    XA_WM_NAME = 39

    def __init__(self, display):
        self.xlib = ctypes.CDLL("libX11.so.6")
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.xlib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                         ctypes.POINTER(ctypes.c_uint)]
        self.xlib.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        self.xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                                   ctypes.POINTER(XWindowWatcher.XWindowAttributes)]
        self.xlib.XFree.argtypes = [ctypes.c_void_p]
        self.xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.xlib.XPending.argtypes = [ctypes.c_void_p]
        self.xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # A window that vanishes between the tree query and the next request is an error Xlib would exit on.
        self._handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        self.xlib.XSetErrorHandler(self._handler)
        self.display = self.xlib.XOpenDisplay(display.encode())
        if not self.display:
            raise TestFailure("cannot open display %s" % display)
        # Every window a program creates on the screen is announced here, before the window manager maps it.
        self.xlib.XSelectInput(self.display, self.xlib.XDefaultRootWindow(self.display), self.SUBSTRUCTURE_NOTIFY_MASK)
        # Windows announced before they had a title, by id: their size.
        self._untitled = {}

    def close(self):
        if self.display:
            self.xlib.XCloseDisplay(self.display)
            self.display = None

    def _children(self, window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.xlib.XQueryTree(self.display, window, ctypes.byref(root), ctypes.byref(parent),
                                    ctypes.byref(children), ctypes.byref(count)):
            return []
        ids = [children[i] for i in range(count.value)]
        if children:
            self.xlib.XFree(children)
        return ids

    def _name(self, window):
        name = ctypes.c_char_p()
        if not self.xlib.XFetchName(self.display, window, ctypes.byref(name)) or name.value is None:
            return None
        text = name.value.decode("latin-1")
        self.xlib.XFree(name)
        return text

    def _exists(self, window):
        attrs = XWindowWatcher.XWindowAttributes()
        return bool(self.xlib.XGetWindowAttributes(self.display, window, ctypes.byref(attrs)))

    def created(self):
        """(title, width, height, False) of each window created since the last call, read as its creation is
        announced: a window that lives for a few milliseconds only (the shutdown notice of an empty node) is caught
        here even when a look at the tree would come too late."""
        found = []
        event = ctypes.create_string_buffer(192)  # an XEvent
        while self.xlib.XPending(self.display):
            self.xlib.XNextEvent(self.display, event)
            kind = ctypes.c_int.from_buffer(event, 0).value
            if kind == self.CREATE_NOTIFY:
                window = ctypes.c_ulong.from_buffer(event, 40).value
                width, height = ctypes.c_int.from_buffer(event, 56).value, ctypes.c_int.from_buffer(event, 60).value
                name = self._name(window)
                if not name:
                    # Titled a moment later (Qt may first write an empty title): ask for its property changes, then
                    # read the title again, for one written before the server had the request.
                    self.xlib.XSelectInput(self.display, window, self.PROPERTY_CHANGE_MASK)
                    name = self._name(window)
                if not name and not self._exists(window):
                    # Gone before its title could be read: its size is all the server showed of it.
                    found.append(("", width, height, False))
                elif not name:
                    self._untitled[window] = (width, height)
                else:
                    found.append((name, width, height, False))
            elif kind == self.PROPERTY_NOTIFY:
                window = ctypes.c_ulong.from_buffer(event, 32).value
                atom = ctypes.c_ulong.from_buffer(event, 40).value
                if atom == self.XA_WM_NAME and window in self._untitled:
                    name = self._name(window)
                    if name:
                        width, height = self._untitled.pop(window)
                        found.append((name, width, height, False))
        return found

    def windows(self):
        """(title, width, height, viewable) of every window that has a title, mapped or not. A window the program
        has just shown may still wait for the window manager to map it; it has its title from the start."""
        found = []
        stack = [self.xlib.XDefaultRootWindow(self.display)]
        while stack:
            window = stack.pop()
            attrs = XWindowWatcher.XWindowAttributes()
            if not self.xlib.XGetWindowAttributes(self.display, window, ctypes.byref(attrs)):
                continue
            name = ctypes.c_char_p()
            if self.xlib.XFetchName(self.display, window, ctypes.byref(name)) and name.value is not None:
                found.append((name.value.decode("latin-1"), attrs.width, attrs.height,
                              attrs.map_state == self.IS_VIEWABLE))
                self.xlib.XFree(name)
            stack.extend(self._children(window))
        return found


def skip_reason(corvaned):
    """Why the GUI tests cannot run here, or None."""
    if corvane_qt_path(corvaned) is None:
        return "the build has no corvane-qt (CORVANE_GUI=OFF)"
    missing = missing_tools()
    if missing:
        return "missing %s (contrib/install_deps.sh installs them)" % ", ".join(missing)
    return None


def overlay_at_rest(report):
    """Whether the synchronisation overlay's report shows it standing still: no slide in or out running."""
    return report.get("state", {}).get("sliding") is False


def window_title_regex(title):
    """A title as an anchored regular expression for xdotool."""
    return "^" + re.escape(title) + "$"


WALLET_TITLE = "Corvane - Wallet [regtest]"
# How long a typed field may take to show its text before the typing is tried again, and how often it is.
FILL_WAIT_S = 15
FILL_TRIES = 3
LOCKED_TIP = "Wallet is <b>encrypted</b> and currently <b>locked</b>"
UNLOCKED_TIP = "Wallet is <b>encrypted</b> and currently <b>unlocked</b>"
MESSAGE_DIALOG = "Signatures - Sign / Verify a Message"
MESSAGE_REPORT = "SignVerifyMessageDialog"
MESSAGE_SIGNED = "<nobr>Message signed.</nobr>"
MESSAGE_VERIFIED = "<nobr>Message verified.</nobr>"
MESSAGE_NOT_VERIFIED = "<nobr>Message verification failed.</nobr>"
# Where in an amount field a click reaches its spin box.
AMOUNT_CLICK_X = 30
# The settings store of the regtest and test networks, under the session's XDG_CONFIG_HOME.
SETTINGS_FILE = os.path.join("Corvane", "Corvane-Qt-testnet.conf")


def read_settings(path):
    """The [General] keys of a Qt settings file as texts."""
    values = {}
    section = None
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                section = line
            elif section == "[General]" and "=" in line:
                key, value = line.split("=", 1)
                values[key] = value
    return values


class WalletWindow:
    """The main window of a GuiNode's wallet, driven as a person drives it: menus by their mnemonics, fields found
    by the widget report (enabled on the node) and filled with the keyboard, a screenshot of each dialog taken
    under the name given."""

    def __init__(self, session, node):
        self.session = session
        self.node = node
        self.window = None

    def start(self, extra_args=("-server=1", "-staking=0")):
        """Starts the program and waits until its wallet's view is in the window; returns the window."""
        self.node.start(list(extra_args))
        self.window = self.session.wait_for_window(window_title_regex(WALLET_TITLE), process=self.node.process)
        self.node.wait_for_rpc()
        self.node.wait_for_widgets(lambda w: "hd" in w and w["hd"]["toolTip"] != "", "the wallet's view added")
        return self.window

    def hide_sync_overlay(self):
        """Hide on the overlay that stands over the wallet while the node is behind; waits until it has slid down by
        its height and come to rest."""
        def report():
            return self.node.widget_report("ModalOverlay")

        shown = []

        def standing():
            first = report()
            shown[:] = [first]
            return first is not None and first["shown"] and first["widgets"]["closeButton"]["visible"] and \
                overlay_at_rest(first)

        wait_until(standing, timeout=60, what="the synchronisation overlay shown")
        wait_until(lambda: self.placed(report()), timeout=60, what="the overlay's report taken where its window stands")
        shown[:] = [report()]
        _, y, _, h = shown[0]["rect"]
        self.click(shown[0]["widgets"]["closeButton"])

        def gone():
            first = report()
            return first["rect"][1] == y + h and overlay_at_rest(first)

        wait_until(gone, timeout=30, what="the synchronisation overlay slid away")

    def menu(self, menu_key, letter):
        """The entry with that mnemonic of the menu that menu_key ("alt+s") opens."""
        self.session.key(self.window, menu_key)
        # Into the open menu, which has the focus: the main window is not activated again.
        self.session.run_tool(["xdotool", "key", letter])

    def open_dialog(self, menu_key, letter, title):
        """The menu entry's dialog of that title; returns its window."""
        self.menu(menu_key, letter)
        return self.session.wait_for_window(window_title_regex(title), process=self.node.process)

    def click(self, widget):
        """A click into the middle of a reported widget."""
        x, y, w, h = widget["rect"]
        self.session.click(x + w // 2, y + h // 2)

    def placed(self, report, window=None):
        """Whether a report of a page of the main window (or of the given window) was taken where that window stands
        on the screen now: the window manager moves a window it has just mapped, and a click at rectangles taken
        before would miss. Reports of other windows are taken as they are."""
        if report is None:
            return False
        x, y, w, h = self.session.window_origin(window or self.window)
        rect = report.get("windowRect")
        return rect is None or rect[2:] != [w, h] or rect[:2] == [x, y]

    def fill(self, report, name, text):
        """Clicks into the reported field and types the text at its end; waits until the report shows it there.

        Under load the click can reach the X server before the field can take it (a page just raised, the window
        manager still moving the focus), and what is typed then goes elsewhere: a field that does not show the text
        in FILL_WAIT_S is clicked again from a fresh report and given the whole text anew (selected and typed over),
        up to FILL_TRIES times, each miss said with a screenshot."""
        widget = self.placed_widget(report, name)
        want = widget["text"] + text
        for attempt in range(FILL_TRIES):
            self.click(widget)
            if attempt == 0:
                self.session.run_tool(["xdotool", "key", "--clearmodifiers", "ctrl+End"])
                self.session.type_text(text)
            else:
                self.session.run_tool(["xdotool", "key", "--clearmodifiers", "ctrl+a"])
                self.session.type_text(want)
            try:
                self.node.wait_for_widgets(lambda w: w[name]["text"] == want, "%s filled" % name, window=report,
                                           timeout=FILL_WAIT_S if attempt + 1 < FILL_TRIES else 60)
                return
            except TestFailure as e:
                if attempt + 1 == FILL_TRIES:
                    raise
                shot = "fill-miss-%s-%d.png" % (name, attempt + 1)
                self.session.screenshot(shot)
                print("%s: typing again (%s)" % (e, shot))
                widget = self.placed_widget(report, name)

    def placed_widget(self, report, name):
        """The named widget of a report taken where its window stands (see placed)."""
        wait_until(lambda: self.placed(self.node.widget_report(report)), timeout=60,
                   what="the %s report taken where its window stands" % report)
        return self.node.widget_report(report)["widgets"][name]

    def wait_encryption(self, tooltip, what):
        """The status bar's lock, shown with that tool tip."""
        self.node.wait_for_widgets(lambda w: w["encryption"]["visible"] and w["encryption"]["toolTip"] == tooltip,
                                   what)

    # The passphrase dialogs of the Settings menu.
    def encrypt(self, passphrase, shots="encrypt"):
        """Encrypts with the passphrase typed twice, Yes to the warning, OK to the notice that the program closes;
        waits for its exit with status 0."""
        dialog = self.open_dialog("alt+s", "e", "Encrypt wallet")
        self.session.type_text(passphrase)
        self.session.key(dialog, "Tab")
        self.session.type_text(passphrase)
        self.session.screenshot(shots + "-dialog.png")
        self.session.key(dialog, "Return")
        confirm = self.session.wait_for_window(window_title_regex("Confirm wallet encryption"),
                                               process=self.node.process)
        self.session.screenshot(shots + "-confirm.png")
        self.session.key(confirm, "alt+y")
        closing = self.session.wait_for_window(window_title_regex("Wallet encrypted"), process=self.node.process)
        self.session.screenshot(shots + "-closing.png")
        self.session.key(closing, "Return")
        code = self.node.wait_for_exit(timeout=120, expected_code=None)
        if code != 0:
            raise TestFailure("exit status %d after the encryption" % code)

    def unlock_for_staking(self, passphrase, shot="unlock-staking-dialog.png"):
        """The unlock dialog with the passphrase and the staking-only box (two fields on) ticked."""
        dialog = self.open_dialog("alt+s", "u", "Unlock wallet")
        self.session.type_text(passphrase)
        self.session.key(dialog, "Tab", "Tab", "space")
        self.session.screenshot(shot)
        self.session.key(dialog, "Return")
        self.session.wait_for_no_window(window_title_regex("Unlock wallet"))
        self.wait_encryption(UNLOCKED_TIP, "unlocked for staking")

    def lock(self):
        self.menu("alt+s", "l")
        self.wait_encryption(LOCKED_TIP, "locked from the menu")

    def change_passphrase(self, old, new, shot="changed.png"):
        """The old passphrase, the new one twice, OK to the notice of success."""
        dialog = self.open_dialog("alt+s", "c", "Change passphrase")
        self.session.type_text(old)
        self.session.key(dialog, "Tab")
        self.session.type_text(new)
        self.session.key(dialog, "Tab")
        self.session.type_text(new)
        self.session.key(dialog, "Return")
        changed = self.session.wait_for_window(window_title_regex("Wallet encrypted"), process=self.node.process)
        self.session.screenshot(shot)
        self.session.key(changed, "Return")
        self.session.wait_for_no_window(window_title_regex("Change passphrase"))

    # The message dialog of the File menu.
    def sign_message(self, address, message, passphrase=None, shot="signed.png"):
        """Signs on the dialog's sign tab; returns the signature shown. The dialog stays open. A locked wallet asks
        for its passphrase first: the one given is typed into that question."""
        self._open_message_tab("m", "&Sign Message", "addressIn_SM")
        self.fill(MESSAGE_REPORT, "addressIn_SM", address)
        self.fill(MESSAGE_REPORT, "messageIn_SM", message)
        self.click(self.node.widget_report(MESSAGE_REPORT)["widgets"]["signMessageButton_SM"])
        if passphrase is not None:
            unlock = self.session.wait_for_window(window_title_regex("Unlock wallet"), process=self.node.process)
            self.session.type_text(passphrase)
            self.session.key(unlock, "Return")
            self.session.wait_for_no_window(window_title_regex("Unlock wallet"))
        widgets = self.node.wait_for_widgets(lambda w: w["statusLabel_SM"]["text"] == MESSAGE_SIGNED,
                                             "the message signed", window=MESSAGE_REPORT)
        self.session.screenshot(shot)
        return widgets["signatureOut_SM"]["text"]

    def verify_message(self, address, message, signature, status=MESSAGE_VERIFIED, shot="verified.png"):
        """Verifies on the dialog's verify tab; waits for the status line. The dialog stays open."""
        self._open_message_tab("v", "&Verify Message", "addressIn_VM")
        self.fill(MESSAGE_REPORT, "addressIn_VM", address)
        self.fill(MESSAGE_REPORT, "messageIn_VM", message)
        self.fill(MESSAGE_REPORT, "signatureIn_VM", signature)
        self.verify_again(status, shot)

    def verify_again(self, status, shot):
        """Verify Message pressed on the open verify tab; waits for the status line."""
        self.click(self.node.widget_report(MESSAGE_REPORT)["widgets"]["verifyMessageButton_VM"])
        self.node.wait_for_widgets(lambda w: w["statusLabel_VM"]["text"] == status, "the status %r" % status,
                                   window=MESSAGE_REPORT)
        self.session.screenshot(shot)

    def close_message_dialog(self):
        dialog = self.session.wait_for_window(window_title_regex(MESSAGE_DIALOG), process=self.node.process)
        self.session.key(dialog, "Escape")
        self.session.wait_for_no_window(window_title_regex(MESSAGE_DIALOG))

    def _open_message_tab(self, letter, tab, field):
        # A report of an earlier dialog would answer before the new one is up.
        try:
            os.remove(self.node.widget_report_path(MESSAGE_REPORT))
        except FileNotFoundError:
            pass
        self.open_dialog("alt+f", letter, MESSAGE_DIALOG)
        self.node.wait_for_widgets(lambda w: w["tabWidget"]["text"] == tab and w[field]["visible"],
                                   "the tab %r" % tab, window=MESSAGE_REPORT)

    # The end of the program and the send page.
    def exit(self):
        """File > Exit, as a person ends the program; waits for its exit with status 0."""
        self.menu("alt+f", "x")
        code = self.node.wait_for_exit(timeout=120, expected_code=None)
        if code != 0:
            raise TestFailure("exit status %d after File > Exit" % code)

    def fill_recipient(self, address, amount):
        """The open send page's empty entry given the address and the amount (a text, in the display unit), typed
        into its fields."""
        self.fill("SendCoinsEntry", "payTo", address)
        x, y, w, h = self.node.widget_report("SendCoinsEntry")["widgets"]["payAmount"]["rect"]
        self.session.click(x + AMOUNT_CLICK_X, y + h // 2)
        self.session.type_text(amount)

    def confirm_send(self, shot="send-confirm.png"):
        """Send pressed on the send page, and Yes on the confirmation box once its countdown has let it work; waits
        until the box is gone."""
        # A report of an earlier box would answer before this one is up.
        try:
            os.remove(self.node.widget_report_path("SendConfirmationDialog"))
        except FileNotFoundError:
            pass
        self.click(self.node.widget_report("SendCoinsDialog")["widgets"]["sendButton"])
        self.session.wait_for_window(window_title_regex("Confirm send coins"), process=self.node.process)
        widgets = self.node.wait_for_widgets(lambda w: w["yes"]["enabled"], "Yes usable",
                                             window="SendConfirmationDialog")
        self.session.screenshot(shot)
        self.click(widgets["yes"])
        self.session.wait_for_no_window(window_title_regex("Confirm send coins"))


# The paying peer of the wallet window tests: a plain corvaned whose wallet holds the key the fixture chain's
# coinbases pay, given the chain up to the height where its first coinbase is mature.
PEER_INDEX = 7
MATURITY = 10
# The fixture chain is old: without this both nodes stay in initial download, which takes no transactions from
# peers and gives no block templates.
MAX_TIP_AGE = "-maxtipage=4000000000"


def start_paying_peer(test):
    """Starts the paying peer, adds it to test.nodes and returns it, at height MATURITY + 1."""
    peer = TestNode(PEER_INDEX, test.options.tmpdir, test.options.corvaned)
    test.nodes.append(peer)
    write_wallet_holding_key(peer)
    peer.start([MAX_TIP_AGE])
    peer.wait_for_rpc()
    submit_blocks(peer.rpc, Fixture(test.options.srcdir, WALLET_CHAIN), MATURITY + 1)
    return peer


def start_gui_beside_peer(test, session):
    """The debug window tests' set-up: a plain corvaned peer and a corvane-qt node with its widget report and RPC
    server, both answering RPC, the main window up and its client model attached. Returns (gui, peer, main window)."""
    peer = TestNode(PEER_INDEX, test.options.tmpdir, test.options.corvaned)
    test.nodes.append(peer)
    peer.start()
    gui = session.add_node()
    gui.enable_widget_report()
    gui.start(["-server=1"])
    main = session.wait_for_window(window_title_regex("Corvane - Wallet [regtest]"), process=gui.process)
    gui.wait_for_widgets(lambda w: "Processed 0 block(s)" in w["blocks"]["toolTip"], "the client model")
    gui.wait_for_rpc()
    peer.wait_for_rpc()
    return gui, peer, main


class GuiTestFramework(CorvaneTestFramework):
    """A functional test of corvane-qt: run_gui_test runs inside a fresh session. Skipped (status 77) when the build
    has no GUI or a tool of the session is missing."""
    num_nodes = 0

    def run_gui_test(self, session):
        raise NotImplementedError

    def run_test(self):
        reason = skip_reason(self.options.corvaned)
        if reason:
            print("skipped: %s" % reason)
            sys.exit(SKIP)
        with GuiSession(os.path.join(self.options.tmpdir, "gui"), corvane_qt_path(self.options.corvaned)) as session:
            try:
                self.run_gui_test(session)
            except BaseException:
                for node in session.nodes:
                    for what, path in (("stderr", node.stderr_path), ("debug.log", node.debug_log_path)):
                        try:
                            with open(path, errors="replace") as f:
                                text = f.read()
                        except OSError:
                            continue
                        print("---- gui node%d %s (tail) ----\n%s" % (node.index, what, text[-3000:]), file=sys.stderr)
                raise
