#!/usr/bin/env python3
"""The debug window's peers tab of corvane-qt with a corvaned peer over 127.0.0.1, read through the widget report and
checked over RPC: the one connection is one row, and selecting it shows its details (address and node id, direction,
version, user agent); "Ban Node for 1 hour" from the row's context menu bans the peer's address for an hour from now
(listbanned of the GUI node), drops the connection, hides the details and shows the ban table; "Unban Node" from the
ban table's menu empties the ban list and hides the table again; "Disconnect Node" drops a peer without a ban."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.gui import GuiTestFramework, start_gui_beside_peer, window_title_regex  # noqa: E402
from test_framework.util import assert_equal, assert_true, wait_until  # noqa: E402

DEBUG_WINDOW = window_title_regex("Debug window")
REPORT = "RPCConsole"
HOUR = 3600
# Where the first row of a table view lies below the view's top edge: past its header.
FIRST_ROW_Y = 36
NO_PEER = "Select a peer to view detailed information."


class GuiPeersTest(GuiTestFramework):
    def run_gui_test(self, session):
        self.session = session
        gui, peer, main = start_gui_beside_peer(self, session)
        self.gui = gui
        self.address = "127.0.0.1:%d" % peer.p2p_port

        session.key(main, "ctrl+shift+d")
        self.window = session.wait_for_window(DEBUG_WINDOW, process=gui.process)
        session.key(self.window, "alt+p")
        self.wait(lambda w: w["tabWidget"]["text"] == "&Peers", "the peers tab")
        info = self.connect()
        self.select_peer()
        # The details follow the table's refreshes: one taken before the handshake ended shows no version yet.
        details = {"peerHeading": "%s (node id: %d)" % (self.address, info["id"]), "peerDirection": "Outbound",
                   "peerVersion": str(info["version"]), "peerSubversion": info["subver"]}
        widgets = self.wait(lambda w: all(w[name]["text"] == text for name, text in details.items()),
                            "the peer's details %s" % details)
        assert_true(not widgets["banlistWidget"]["visible"] and not widgets["banHeading"]["visible"],
                    "no ban table without bans")
        session.screenshot("peer.png")

        # A ban of the peer's address, an hour from the moment it was chosen.
        before = int(time.time())
        self.peer_menu("h")
        wait_until(lambda: gui.rpc.listbanned(), timeout=30, what="the ban over RPC")
        after = int(time.time())
        bans = gui.rpc.listbanned()
        assert_equal([ban["address"] for ban in bans], ["127.0.0.1/32"], "the banned subnet")
        assert_true(before + HOUR <= bans[0]["banned_until"] <= after + HOUR,
                    "banned until an hour ahead: %d not in [%d, %d]" % (bans[0]["banned_until"], before + HOUR,
                                                                      after + HOUR))
        wait_until(lambda: not gui.rpc.getpeerinfo(), timeout=30, what="the banned peer disconnected")
        widgets = self.wait(lambda w: w["banlistWidget"]["visible"] and w["banlistWidget"]["rows"] == 1
                            and w["peerWidget"]["rows"] == 0, "the ban table with one row and no peer")
        assert_true(widgets["banHeading"]["visible"], "the ban table's heading")
        assert_true(not widgets["detailWidget"]["visible"] and widgets["peerHeading"]["text"] == NO_PEER,
                    "the details hidden after the ban")
        session.screenshot("banned.png")

        ban_row = self.first_row(widgets["banlistWidget"])
        session.click_at(*ban_row)
        session.click_at(*ban_row, button=3)
        session.run_tool(["xdotool", "key", "u"])
        wait_until(lambda: not gui.rpc.listbanned(), timeout=30, what="the ban lifted over RPC")
        self.wait(lambda w: not w["banlistWidget"]["visible"] and not w["banHeading"]["visible"],
                  "the ban table hidden")

        self.connect()
        self.select_peer()
        # "&Disconnect Node" shares its mnemonic with "1 &day": the first entry is taken with the arrow keys.
        self.peer_menu("Down", "Return")
        wait_until(lambda: not gui.rpc.getpeerinfo(), timeout=30, what="the peer disconnected")
        widgets = self.wait(lambda w: w["peerWidget"]["rows"] == 0 and not w["detailWidget"]["visible"],
                            "no peer row and no details")
        assert_equal(gui.rpc.listbanned(), [], "no ban after a disconnect")
        session.screenshot("disconnected.png")
        gui.rpc_stop()
        assert_equal(gui.wait_for_exit(timeout=60, expected_code=None), 0, "exit status")

    def wait(self, predicate, what, timeout=60):
        return self.gui.wait_for_widgets(predicate, what, timeout=timeout, window=REPORT)

    @staticmethod
    def first_row(view):
        x, y, w, h = view["rect"]
        return x + min(60, w // 2), y + FIRST_ROW_Y

    def connect(self):
        """Dials the peer; returns the GUI node's getpeerinfo entry once the peer table shows it."""
        self.gui.rpc.addnode(self.address, "onetry")
        peers = []

        def connected():
            # The version message is taken in steps: its version can show before its user agent.
            peers[:] = [p for p in self.gui.rpc.getpeerinfo()
                        if p["addr"] == self.address and p.get("version") and p.get("subver")]
            return bool(peers)

        wait_until(connected, timeout=60, what="the peer connected")
        self.wait(lambda w: w["peerWidget"]["rows"] == 1, "one peer row")
        return peers[0]

    def select_peer(self):
        widgets = self.gui.widget_report(REPORT)["widgets"]
        self.session.click_at(*self.first_row(widgets["peerWidget"]))
        return self.wait(lambda w: w["detailWidget"]["visible"] and w["peerHeading"]["text"].startswith(self.address),
                         "the peer's details")

    def peer_menu(self, *keys):
        """Opens the peer row's context menu and presses the keys there."""
        widgets = self.gui.widget_report(REPORT)["widgets"]
        self.session.click_at(*self.first_row(widgets["peerWidget"]), button=3)
        self.session.run_tool(["xdotool", "key"] + list(keys))


if __name__ == "__main__":
    GuiPeersTest().main()
