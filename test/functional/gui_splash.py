#!/usr/bin/env python3
"""The splash screen of corvane-qt during start-up, read through its notes in the widget report: a -reindex of the
fixture chain (stored in the block files by the daemon first) shows the start-up messages in their order, with the
block verification's percentages, up to "Done loading", after which the main window shows the reindexed chain."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture  # noqa: E402
from test_framework.gui import GuiTestFramework, window_title_regex  # noqa: E402
from test_framework.util import assert_equal, assert_true, wait_until  # noqa: E402

MAX_TIP_AGE = "-maxtipage=4000000000"
TITLE = "Corvane - Wallet [regtest]"
SPLASH = "SplashScreen"
SPLASH_TITLE = "Corvane [regtest]"
IN_ORDER = ["Loading block index...", "Verifying blocks...", "Done loading"]


def messages(node):
    report = node.widget_report(SPLASH)
    return report["notes"].get("message", []) if report else []


class GuiSplashTest(GuiTestFramework):
    def run_gui_test(self, session):
        main = Fixture(self.options.srcdir, "chain-main")
        self.check_reindex(session, main)

    def check_reindex(self, session, main):
        node = session.add_node()
        node.enable_widget_report()
        # The daemon stores the fixture chain in the data directory's block files first.
        daemon_args = node.args(["-loadblock=" + main.path, "-stopafterblockimport", MAX_TIP_AGE])[1:]
        res = subprocess.run([self.options.corvaned] + daemon_args, capture_output=True, text=True, timeout=300)
        assert_equal(res.returncode, 0, "the daemon's import (%s)" % res.stderr)
        node.start(["-server=1", "-splash=1", "-reindex", MAX_TIP_AGE])
        session.watch_windows(node.process, until=lambda seen: any(s[0] == SPLASH_TITLE and s[3] for s in seen))
        # Mapped is not yet painted: the picture comes with the first paint after the window manager mapped it.
        wait_until(lambda: (node.widget_report("SplashScreen") or {}).get("painted"), timeout=60,
                   what="the splash screen painted")
        session.screenshot("splash.png")
        session.wait_for_window(window_title_regex(TITLE), process=node.process)
        node.wait_for_rpc()
        node.wait_for_tip(main.tip, timeout=120)
        shown = messages(node)
        positions = [next((i for i, m in enumerate(shown) if m.startswith(text)), -1) for text in IN_ORDER]
        assert_true(all(p >= 0 for p in positions) and positions == sorted(positions),
                    "the start-up messages in their order: %s" % shown)
        assert_equal(shown[-1], "Done loading", "the last message")
        assert_true(any(m.startswith("Verifying blocks...") and m.endswith("%") for m in shown) or "100%" in shown,
                    "the verification's progress: %s" % shown)
        node.rpc_stop()
        assert_equal(node.wait_for_exit(timeout=60, expected_code=None), 0, "reindex: exit status")


if __name__ == "__main__":
    GuiSplashTest().main()
