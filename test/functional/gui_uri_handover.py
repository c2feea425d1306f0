#!/usr/bin/env python3
"""A payment URI given to a second corvane-qt while one runs on the same data directory and network: the second
hands it over the local socket and ends with status 0 without showing any window; the first shows its send page
with the URI's address, amount and label filled in. The entry's address is read from its widget report, the whole
page is seen in a screenshot. Killed, the first leaves its socket behind; the next start with a URI takes the name
over and shows its own URI."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.gui import GuiTestFramework, WalletWindow  # noqa: E402
from test_framework.util import assert_equal, assert_true  # noqa: E402


class GuiUriHandoverTest(GuiTestFramework):
    def run_gui_test(self, session):
        gui = session.add_node()
        gui.enable_widget_report()
        wallet = WalletWindow(session, gui)
        wallet.start()
        wallet.hide_sync_overlay()
        address = gui.rpc.getnewaddress()
        uri = "corvane:%s?amount=1.25&label=Tea%%20shop&message=Two%%20cups" % address

        # The second start: same data directory and network, the URI as its only payment item.
        watcher = session.window_watcher()
        titles_before = {seen[0] for seen in watcher.windows()}
        with open(os.path.join(session.tmpdir, "second.stdout"), "w") as out, \
                open(os.path.join(session.tmpdir, "second.stderr"), "w") as err:
            second = subprocess.Popen(gui.args(["-server=1", uri]), stdout=out, stderr=err, env=session.env)
            try:
                seen = session.watch_windows(second, timeout=60, watcher=watcher)
                assert_equal(second.wait(timeout=30), 0, "the second instance's exit status")
            finally:
                if second.poll() is None:
                    second.kill()
                    second.wait()
        new_titles = {s[0] for s in seen} - titles_before
        assert_equal(new_titles, set(), "windows the second instance showed")

        # The running one shows its send page with the request.
        widgets = gui.wait_for_widgets(lambda w: w["payTo"]["text"] == address and w["payTo"]["visible"],
                                       "the send page filled with the URI's address", window="SendCoinsEntry")
        assert_true(widgets["payAmount"]["visible"], "the amount field is shown")
        session.screenshot("send-page-filled.png")

        # Killed, the instance leaves its socket behind, which no one answers: the next start with a URI removes
        # it, listens itself and shows its own URI once its window is ready.
        gui.kill()
        os.remove(gui.widget_report_path("SendCoinsEntry"))
        wallet.start(["-server=1", "-staking=0", "corvane:%s?amount=0.5&label=Second" % address])
        gui.wait_for_widgets(lambda w: w["payTo"]["text"] == address and w["payTo"]["visible"],
                             "the send page filled with the command line's URI", window="SendCoinsEntry")
        wallet.hide_sync_overlay()
        session.screenshot("own-uri.png")

        gui.rpc_stop()
        assert_equal(gui.wait_for_exit(timeout=60, expected_code=None), 0, "exit status")


if __name__ == "__main__":
    GuiUriHandoverTest().main()
