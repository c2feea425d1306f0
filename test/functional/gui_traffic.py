#!/usr/bin/env python3
"""The debug window's network traffic tab of corvane-qt with a corvaned peer over 127.0.0.1, read through the widget
report and the screen: the range slider's keys give the span label as the slider's value times five minutes (Home the
least, one step with Right, a page with Page Down, End the most); with blocks mined on both sides, the graph shows the
received and the sent curve (their colours above the zero line, which both curves draw even when idle)."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.gui import GuiTestFramework, start_gui_beside_peer, window_title_regex  # noqa: E402
from test_framework.util import TestFailure, assert_equal, wait_until  # noqa: E402

DEBUG_WINDOW = window_title_regex("Debug window")
REPORT = "RPCConsole"
# The graph leaves this many pixels free on each side; its zero line lies on the bottom margin's edge.
GRAPH_MARGIN = 10
# The slider: its range, page step, and the minutes one step stands for.
SLIDER_MIN, SLIDER_MAX, SLIDER_PAGE, STEP_MINUTES = 1, 288, 12, 5
HISTOGRAM_LINE = re.compile(r"^\s*(\d+):\s*\(\s*(\d+),\s*(\d+),\s*(\d+)")


def duration(minutes):
    """The span label of a range in minutes: days, hours and minutes that are not zero."""
    parts = []
    for count, unit in ((minutes // 1440, "d"), (minutes % 1440 // 60, "h"), (minutes % 60, "m")):
        if count:
            parts.append("%d %s" % (count, unit))
    return " ".join(parts)


class GuiTrafficTest(GuiTestFramework):
    def run_gui_test(self, session):
        self.session = session
        gui, peer, main = start_gui_beside_peer(self, session)
        self.gui = gui

        session.key(main, "ctrl+shift+d")
        window = session.wait_for_window(DEBUG_WINDOW, process=gui.process)
        session.key(window, "alt+n")
        widgets = self.wait(lambda w: w["tabWidget"]["text"] == "&Network Traffic", "the network traffic tab")
        assert_equal(widgets["lblGraphRange"]["text"], duration(30), "the span at the start")

        # A click on the groove moves the slider a page towards the pointer; the keys after it set known values.
        x, y, w, h = widgets["sldGraphRange"]["rect"]
        session.click_at(x + w // 2, y + h // 2)
        for key, value in (("End", SLIDER_MAX), ("Page_Down", SLIDER_MAX - SLIDER_PAGE), ("Home", SLIDER_MIN),
                           ("Right", SLIDER_MIN + 1), ("Home", SLIDER_MIN)):
            session.run_tool(["xdotool", "key", key])
            span = duration(value * STEP_MINUTES)
            self.wait(lambda w: w["lblGraphRange"]["text"] == span, "%s gives the span %r" % (key, span))

        # At the shortest range a sample is taken about every third of a second. Blocks mined by the peer are
        # received, blocks mined here are sent.
        gui.rpc.addnode("127.0.0.1:%d" % peer.p2p_port, "onetry")
        wait_until(lambda: any(p.get("version") for p in gui.rpc.getpeerinfo()), timeout=60, what="the peer connected")
        found = {}

        def both_curves():
            peer.rpc.generate(1)
            wait_until(lambda: gui.rpc.getblockcount() == peer.rpc.getblockcount(), timeout=30, what="gui synced")
            gui.rpc.generate(1)
            wait_until(lambda: peer.rpc.getblockcount() == gui.rpc.getblockcount(), timeout=30, what="peer synced")
            found.clear()
            found.update(self.curve_pixels(session.screenshot("traffic.png")))
            return found["received"] > 0 and found["sent"] > 0

        try:
            wait_until(both_curves, timeout=120, what="both curves above the zero line")
        except TestFailure:
            raise TestFailure("curve pixels above the zero line: %s" % found)
        gui.rpc_stop()
        assert_equal(gui.wait_for_exit(timeout=60, expected_code=None), 0, "exit status")

    def wait(self, predicate, what, timeout=60):
        return self.gui.wait_for_widgets(predicate, what, timeout=timeout, window=REPORT)

    def curve_pixels(self, shot):
        """Pixels of each curve's colour in the graph above its zero line (the line, the axis and the margin below
        left out): green of the received curve, red of the sent one (their fills blend where they overlap)."""
        x, y, w, h = self.gui.widget_report(REPORT)["widgets"]["trafficGraph"]["rect"]
        above = h - GRAPH_MARGIN - 1
        out = self.session.run_tool(["convert", shot, "-crop", "%dx%d+%d+%d" % (w, above, x, y), "+repage",
                                     "-format", "%c", "histogram:info:-"])
        counts = {"received": 0, "sent": 0}
        for line in out.splitlines():
            match = HISTOGRAM_LINE.match(line)
            if not match:
                continue
            count, r, g, b = (int(v) for v in match.groups())
            if g > r + 40 and g > b + 40:
                counts["received"] += count
            elif r > g + 40 and r > b + 40:
                counts["sent"] += count
        return counts


if __name__ == "__main__":
    GuiTrafficTest().main()
