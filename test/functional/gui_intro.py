#!/usr/bin/env python3
"""The data-directory dialog of corvane-qt, read through its widget report. On a first start (an empty home and
settings store, no -datadir) the "Welcome" dialog offers the default directory under the home. A custom path that is
an existing file, or a path below one, shows the red error line, an empty free-space line and a disabled OK; a path
whose parent is missing passes the check but cannot be created, so accepting shows the error box and returns to the
dialog; a new directory is created when accepted, stored in the settings, and the node starts in it. The next start
asks nothing, and a -datadir on the command line skips the dialog even when the stored directory is gone, leaving the
settings as they were."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.gui import GuiTestFramework, window_title_regex  # noqa: E402
from test_framework.rpc import RPCClient  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_true, wait_until  # noqa: E402

TITLE = "Corvane - Wallet [regtest]"
INTRO = "Intro"


def spot(widget):
    """A point inside the widget near its left end: a radio button takes clicks only on its circle and text."""
    x, y, w, h = widget["rect"]
    return x + min(8, w // 2), y + h // 2


class GuiIntroTest(GuiTestFramework):
    def run_gui_test(self, session):
        home = session.env["HOME"]
        settings_path = os.path.join(session.env["XDG_CONFIG_HOME"], "Corvane", "Corvane-Qt.conf")
        node = session.add_node()
        node.enable_widget_report()
        # The configuration is named by -conf, so the dialog alone decides the data directory.
        conf = os.path.join(self.options.tmpdir, "corvane.conf")
        with open(os.path.join(node.datadir, "corvane.conf")) as src, open(conf, "w") as dst:
            dst.write(src.read())
        args = ["-conf=" + conf, "-server=1"]

        node.start_raw(args)
        dialog = session.wait_for_window(window_title_regex("Welcome"), process=node.process)
        default = os.path.join(home, ".corvane")
        widgets = node.wait_for_widgets(lambda w: w["freeSpace"]["text"] != "", "the first check", window=INTRO)
        assert_equal(widgets["dataDirectory"]["text"], default, "the default directory is offered")
        assert_equal((widgets["dataDirDefault"]["checked"], widgets["dataDirectory"]["enabled"]), (True, False),
                     "the default option ticked, the field disabled")
        assert_equal(widgets["errorMessage"]["text"], "A new data directory will be created.", "status of the default")
        session.screenshot("intro.png")

        session.click(*spot(self.placed(session, node, dialog)["dataDirCustom"]))
        node.wait_for_widgets(lambda w: w["dataDirectory"]["enabled"], "the custom option", window=INTRO)
        a_file = os.path.join(self.options.tmpdir, "a-file")
        open(a_file, "w").close()
        for index, (path, error) in enumerate([(a_file, "Path already exists, and is not a directory."),
                                               (os.path.join(a_file, "data"), "Cannot create data directory here.")]):
            widgets = self.enter_path(session, node, path)
            assert_equal(widgets["errorMessage"]["text"], "Error: " + error, "error line for %s" % path)
            assert_equal((widgets["errorMessage"]["styleSheet"], widgets["freeSpace"]["text"],
                          widgets["ok"]["enabled"]), ("QLabel { color: #800000 }", "", False),
                         "red error, no free space, OK disabled for %s" % path)
            session.screenshot("intro-error%d.png" % index)

        # One level is created, so a path whose parent is missing passes the check but cannot be made.
        unmade = os.path.join(self.options.tmpdir, "missing", "data")
        widgets = self.enter_path(session, node, unmade)
        assert_equal((widgets["errorMessage"]["text"], widgets["ok"]["enabled"]),
                     ("A new data directory will be created.", True), "a path whose parent is missing")
        session.click(*spot(widgets["ok"]))
        box = session.wait_for_window(window_title_regex("Corvane"), process=node.process)
        session.screenshot("intro-box.png")
        session.key(box, "Return")
        assert_true(not os.path.exists(settings_path), "nothing stored before a directory is made")

        chosen = os.path.join(self.options.tmpdir, "chosen")
        widgets = self.enter_path(session, node, chosen)
        assert_equal((widgets["errorMessage"]["text"], widgets["ok"]["enabled"]),
                     ("A new data directory will be created.", True), "a new directory")
        session.click(*spot(widgets["ok"]))
        session.wait_for_window(window_title_regex(TITLE), process=node.process)
        assert_true(os.path.isdir(os.path.join(chosen, "regtest")), "the node runs in the chosen directory")
        with open(settings_path) as f:
            stored = f.read()
        assert_in("strDataDir=" + chosen, stored, "the choice is stored")
        assert_in("fReset=false", stored, "the reset flag is cleared")
        # The node's cookie is in the chosen directory.
        node.rpc = RPCClient(node.rpcport, cookie_path=os.path.join(chosen, "regtest", ".cookie"))
        self.stop(node)

        # The stored directory exists: no dialog on the next start.
        seen = self.start_and_watch(session, node, args)
        assert_true(all(s[0] != "Welcome" for s in seen), "no dialog on the second start (seen %s)" % seen)
        self.stop(node)

        # A -datadir wins even over a stored directory that is gone; the settings stay untouched.
        os.rename(chosen, chosen + ".gone")
        with open(settings_path, "rb") as f:
            before = f.read()
        node.rpc = RPCClient(node.rpcport, cookie_path=os.path.join(node.netdir, ".cookie"))
        seen = self.start_and_watch(session, node, args + ["-datadir=" + node.datadir])
        assert_true(all(s[0] != "Welcome" for s in seen), "no dialog with -datadir (seen %s)" % seen)
        assert_true(os.path.isdir(os.path.join(node.datadir, "regtest")), "the node runs in -datadir")
        self.stop(node)
        with open(settings_path, "rb") as f:
            assert_equal(f.read(), before, "settings after a start with -datadir")

    def placed(self, session, node, dialog):
        """The dialog's widgets once the report has them where the window manager put the dialog."""
        found = []

        def settled():
            report = node.widget_report(INTRO)
            if report is None:
                return False
            found[:] = [report["widgets"]]
            return report["rect"][:2] == self.screen_position(session, dialog)

        wait_until(settled, timeout=30, what="the dialog's place in the report")
        return found[0]

    @staticmethod
    def screen_position(session, wid):
        """The window's top-left corner on the screen (xwininfo's; xdotool's counts the frame of some managers)."""
        out = session.run_tool(["xwininfo", "-id", str(wid)])
        values = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
        return [int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])]

    def enter_path(self, session, node, path):
        """Replaces the field's text by path and waits for the checker's verdict on it."""
        dialog = session.wait_for_window(window_title_regex("Welcome"), process=node.process)
        session.click(*spot(self.placed(session, node, dialog)["dataDirectory"]))
        session.run_tool(["xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace"])
        session.type_text(path)
        return node.wait_for_widgets(lambda w: w["dataDirectory"]["text"] == path and w["errorMessage"]["text"] != ""
                                     and (w["ok"]["enabled"] or w["errorMessage"]["text"].startswith("Error")),
                                     "the check of %s" % path, window=INTRO)

    def start_and_watch(self, session, node, args):
        """Starts the program and returns every titled window seen until the main window shows."""
        node.start_raw(args)
        seen = session.watch_windows(node.process, until=lambda seen: any(s[0] == TITLE and s[3] for s in seen))
        assert_true(node.process.poll() is None, "the program runs (seen %s)" % seen)
        return seen

    def stop(self, node):
        node.wait_for_rpc()
        node.rpc_stop()
        assert_equal(node.wait_for_exit(timeout=60, expected_code=None), 0, "exit status")


if __name__ == "__main__":
    GuiIntroTest().main()
