#!/usr/bin/env python3
"""corvane-qt runs the node on regtest: the main window appears titled "Corvane - Wallet [regtest]" (with
-disablewallet "Corvane - Node [regtest]", whose File menu holds only "E&xit"), the RPC server answers, and RPC stop
shows the shutdown notice under the main window's title, stops the node and ends the run with status 0. With -debug=qt
the application's steps reach debug.log in their order. With -min the window starts minimised and no splash screen is
shown; a splash is shown otherwise; an unknown -uiplatform is taken as "other". The wallet's own options draw no
warning, an unknown option draws the node's warning box during start-up, after which the start goes on."""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.gui import GuiTestFramework, window_title_regex  # noqa: E402
from test_framework.util import TestFailure, assert_equal, assert_in, assert_true, wait_until  # noqa: E402

MAIN_SIZE = (850, 550)
# The order of the application's debug lines in one run. The two before them (the request to initialise and the
# start of AppInit2) come before the start-up reads -debug, so no category is enabled yet and they are not logged.
STEPS = [
    "GUI: initializeResult : Initialization result:  1",
    'GUI: Platform customization: "other"',
    # The roots of signed payment requests, from the system's store by default.
    "GUI: PaymentServer::LoadRootCAs: Loaded ",
    "GUI: requestShutdown : Requesting shutdown",
    "GUI: shutdown : Running Shutdown in thread",
    "GUI: shutdown : Shutdown finished",
    "GUI: shutdownResult : Shutdown result:  1",
    "GUI: ~CorvaneApplication : Stopping thread",
    "GUI: ~CorvaneApplication : Stopped thread",
]


def curl_rpc(node, method):
    """One JSON-RPC call through curl, as any client of the node would make it."""
    with open(os.path.join(node.netdir, ".cookie")) as f:
        cookie = f.read().strip()
    body = json.dumps({"jsonrpc": "1.0", "id": "gui", "method": method, "params": []})
    res = subprocess.run(["curl", "-s", "--max-time", "30", "--user", cookie, "-H", "content-type: text/plain;",
                          "--data-binary", body, "http://127.0.0.1:%d/" % node.rpcport],
                         capture_output=True, text=True, timeout=60)
    assert_equal(res.returncode, 0, "curl exit status (%s)" % res.stderr)
    reply = json.loads(res.stdout)
    assert_equal(reply["error"], None, "error of %s" % method)
    return reply["result"]


class GuiMainWindowTest(GuiTestFramework):
    def run_gui_test(self, session):
        menu_heights = {}
        for mode, extra, title in (("wallet", [], "Corvane - Wallet [regtest]"),
                                   ("node", ["-disablewallet"], "Corvane - Node [regtest]")):
            node = session.add_node()
            # The report gives the File menu's size once it is open.
            node.enable_widget_report()
            node.start(["-server=1", "-debug=qt", "-lang=en", "-splash=1", "-choosedatadir=0"] + extra)
            # The splash lives until the main window is shown.
            started = session.watch_windows(node.process,
                                            until=lambda seen: any(s[0] == title and s[3] for s in seen))
            assert_in(("Corvane [regtest]", 480, 320, True), started, "%s: the splash screen during start-up" % mode)
            window = session.wait_for_window(window_title_regex(title), process=node.process)
            assert_equal(session.window_geometry(window)[2:], MAIN_SIZE, "%s: size of the main window" % mode)
            node.wait_for_rpc()
            assert_equal(curl_rpc(node, "getblockcount"), 0, "%s: block count over RPC" % mode)
            session.screenshot("%s.png" % mode)
            menu_heights[mode] = self.file_menu_height(session, node, window)
            # The payment server loads its roots beside the start-up; a stop sent before it is done would log the
            # shutdown's first step before that load.
            wait_until(lambda: STEPS[2] in node.debug_log(), timeout=60, what="%s: the roots loaded" % mode)

            watcher = session.window_watcher()
            curl_rpc(node, "stop")
            seen = session.watch_windows(node.process, watcher=watcher)
            # The notice is shown as the node begins to stop; an empty node may stop before the window manager has
            # mapped it, so a window of the program under that title and of another size is what counts.
            # An empty node can stop within milliseconds, before the notice has its title on the server: then an
            # untitled window of another size than the main window's is all the server showed of it (the notice of
            # a longer shutdown is read whole by gui_statusbar).
            notices = [(w, h) for (name, w, h, viewable) in seen if name == title and (w, h) != MAIN_SIZE]
            untitled = [(w, h) for (name, w, h, viewable) in seen if name == "" and h > 40 and (w, h) != MAIN_SIZE]
            assert_true(notices or untitled,
                        "%s: the shutdown notice under the main window's title (seen: %s)" % (mode, seen))
            assert_equal(node.wait_for_exit(timeout=60, expected_code=None), 0, "%s: exit status" % mode)

            log = node.debug_log()
            positions = [log.find(step) for step in STEPS]
            for step, position in zip(STEPS, positions):
                assert_true(position >= 0, "%s: %r in debug.log" % (mode, step))
            assert_equal(positions, sorted(positions), "%s: the steps in their order" % mode)
            assert_in("init message: Done loading", log, "%s: the entry point's start-up messages" % mode)

        self.check_minimised(session)
        self.check_start_up_warning(session)

        # The File menu of the node-only window holds one entry, that of the wallet eight and two separators.
        assert_true(menu_heights["node"] * 4 < menu_heights["wallet"],
                    "File menu heights (node, wallet): %s" % menu_heights)

    def check_minimised(self, session):
        node = session.add_node()
        node.start(["-min", "-uiplatform=nosuchdesktop"])
        title = "Corvane - Wallet [regtest]"
        found = []

        def mapped():
            found[:] = [w for w in session.search_windows(window_title_regex(title), visible=False)
                        if session.window_pid(w) == node.process.pid
                        and "_NET_WM_STATE_HIDDEN" in self.state(session, w)]
            return bool(found) or node.process.poll() is not None

        seen = session.watch_windows(node.process, until=lambda seen: mapped())
        assert_true(found, "-min: a minimised main window")
        assert_true(not [s for s in seen if s[0] == "Corvane [regtest]"], "-min: no splash screen (seen: %s)" % seen)
        assert_in('GUI: Platform customization: "other"', node.debug_log(), "an unknown platform is taken as other")
        node.wait_for_rpc()
        node.stop()
        # Without -debug=qt only Qt's warnings reach the log, not its debug output.
        assert_true("GUI: shutdownResult" not in node.debug_log(), "debug lines only with the qt category")

    def check_start_up_warning(self, session):
        node = session.add_node()
        node.start(["-bogusoption"])
        box = session.wait_for_window(window_title_regex("Corvane - Warning"), process=node.process)
        session.screenshot("warning.png")
        session.key(box, "Return")
        session.wait_for_window(window_title_regex("Corvane - Wallet [regtest]"), process=node.process)
        node.wait_for_rpc()
        node.stop()

    @staticmethod
    def geometry_or_none(session, wid):
        """The window's geometry, or None once it is gone."""
        try:
            return session.window_geometry(int(wid))
        except TestFailure:
            return None

    @staticmethod
    def state(session, wid):
        return session.run_tool(["xprop", "-id", str(wid), "_NET_WM_STATE"], check=False)

    def file_menu_height(self, session, node, window):
        """Opens the File menu with Alt+F and measures the popup that appears; closes it again."""
        pid = str(node.process.pid)
        before = set(session.run_tool(["xdotool", "search", "--onlyvisible", "--pid", pid], check=False).split())
        session.key(window, "alt+f")
        popups = []

        def opened():
            # The popup counts once its window has the size and place the program last gave the menu: the menu may
            # still be resized after it is mapped.
            report = node.widget_report()
            menu = report["widgets"].get("fileMenu") if report else None
            if not menu or not menu["visible"]:
                return False
            now = set(session.run_tool(["xdotool", "search", "--onlyvisible", "--pid", pid], check=False).split())
            popups[:] = [w for w in now - before if self.geometry_or_none(session, w) == tuple(menu["rect"])]
            return bool(popups)

        wait_until(opened, timeout=30, what="the File menu")
        session.screenshot("menu-%s.png" % ("node" if "-disablewallet" in " ".join(node.process.args) else "wallet"))
        height = session.window_geometry(int(popups[0]))[3]
        session.key(window, "Escape")
        return height


if __name__ == "__main__":
    GuiMainWindowTest().main()
