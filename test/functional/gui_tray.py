#!/usr/bin/env python3
"""corvane-qt and the system tray: its icon sits in the session's tray (trayer). With the options model's
"minimise to the tray" setting (written into the network's settings file before the start) minimising the main
window hides it, a click on the tray icon brings it back, and a further click hides it again; without the setting
minimising leaves the window minimised and shown to the window manager as iconic. Window states are read from the
window manager (WM_STATE) and from the program's widget report."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.gui import GuiTestFramework, window_title_regex  # noqa: E402
from test_framework.util import TestFailure, assert_equal, assert_true, wait_until  # noqa: E402

TITLE = "Corvane - Wallet [regtest]"
# The tray icon's window carries the regtest network style's application name.
TRAY_TITLE = "Corvane-Qt-testnet"


class GuiTrayTest(GuiTestFramework):
    def run_gui_test(self, session):
        settings_path = os.path.join(session.env["XDG_CONFIG_HOME"], "Corvane", TRAY_TITLE + ".conf")
        os.makedirs(os.path.dirname(settings_path), exist_ok=True)
        for to_tray in (True, False):
            what = "to the tray" if to_tray else "minimised"
            with open(settings_path, "w") as f:
                f.write("[General]\nfMinimizeToTray=%s\n" % ("true" if to_tray else "false"))
            node = session.add_node()
            node.enable_widget_report()
            node.start(["-server=1"])
            window = session.wait_for_window(window_title_regex(TITLE), process=node.process)
            node.wait_for_rpc()
            self.wait_state(session, node, window, "Normal", True, what + ": at start")
            tray = self.tray_icon(session, node)

            session.run_tool(["xdotool", "windowminimize", "--sync", str(window)])
            if not to_tray:
                self.wait_state(session, node, window, "Iconic", True, what + ": minimised")
                session.screenshot("minimised.png")
            else:
                self.wait_state(session, node, window, "Withdrawn", False, what + ": hidden by minimising")
                session.screenshot("in-tray.png")
                for shown in (True, False, True):
                    session.click(*tray)
                    self.wait_state(session, node, window, "Normal" if shown else "Withdrawn", shown,
                                    "%s: after a tray click" % what)
                session.screenshot("restored.png")
            node.rpc_stop()
            assert_equal(node.wait_for_exit(timeout=60, expected_code=None), 0, "%s: exit status" % what)

    def tray_icon(self, session, node):
        """The centre of the program's icon in the tray (a window of its own, embedded in trayer's)."""
        found = []

        def embedded():
            ids = session.run_tool(["xdotool", "search", "--pid", str(node.process.pid)], check=False).split()
            found[:] = [wid for wid in ids if session.window_name(wid) == TRAY_TITLE]
            return bool(found)

        wait_until(embedded, timeout=60, what="the tray icon")
        info = self.xwininfo(session, found[0])
        x, y = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])
        w, h = int(info["Width"]), int(info["Height"])
        assert_true(w <= 32 and h <= 32 and y < 24, "the icon sits in the tray: %dx%d+%d+%d" % (w, h, x, y))
        return x + w // 2, y + h // 2

    @staticmethod
    def xwininfo(session, wid):
        out = session.run_tool(["xwininfo", "-id", str(wid)])
        return dict((k.strip(), v.strip()) for k, v in (line.split(":", 1) for line in out.splitlines() if ":" in line))

    @staticmethod
    def wm_state(session, wid):
        """The window manager's state of the window (Normal, Iconic, Withdrawn; no property counts as Withdrawn)."""
        out = session.run_tool(["xprop", "-id", str(wid), "WM_STATE"], check=False)
        for line in out.splitlines():
            if "window state:" in line:
                return line.split(":", 1)[1].strip()
        return "Withdrawn"

    def wait_state(self, session, node, wid, state, shown, what):
        last = []

        def reached():
            report = node.widget_report()
            last[:] = [self.wm_state(session, wid), report and (report.get("shown"), report.get("minimized"))]
            # A hidden window keeps whatever minimised flag it had.
            return last[0] == state and last[1] is not None and last[1][0] == shown and (
                not shown or last[1][1] == (state == "Iconic"))

        try:
            wait_until(reached, timeout=30, what="%s (WM_STATE %s, shown %s)" % (what, state, shown))
        except TestFailure as e:
            raise TestFailure("%s; last (WM_STATE, (shown, minimised)): %s" % (e, last))


if __name__ == "__main__":
    GuiTrayTest().main()
