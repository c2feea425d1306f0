#!/usr/bin/env python3
"""corvane-qt -version and -help print to standard output and exit 0 without opening a window or touching a data
directory or settings store; the help ends with the wallet's own "UI Options:" group, whose debugging entries only
-help-debug adds. Both also work without a display; a start without one says so and exits."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.gui import GuiTestFramework  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_true  # noqa: E402


class GuiHelpVersionTest(GuiTestFramework):
    def run_gui_test(self, session):
        node = session.add_node()
        home = session.env["HOME"]
        before = sorted(os.listdir(home))
        datadir = os.path.join(self.options.tmpdir, "never")

        for args in (["-version"], ["-help"], ["-?"], ["-h"], ["-help", "-help-debug"]):
            code, out, err = node.run_to_exit(["-datadir=" + datadir] + args, raw=True)
            assert_equal(code, 0, "exit status of %s (stderr: %s)" % (args, err))
            assert_true(out.startswith("Corvane version v13.2.0"), "version line of %s" % args)
            if args == ["-version"]:
                assert_true("Usage:" not in out, "-version prints no option list")
                assert_in("Distributed under the MIT software license", out, "licence of -version")
                assert_true(out.endswith("\n\n"), "the licence ends in a line break, then one more")
                continue
            assert_in("Usage:\n  corvane-qt [command-line options]                     \n", out, "usage of %s" % args)
            assert_in("\nUI Options:\n\n", out, "UI group of %s" % args)
            assert_in("  -choosedatadir\n", out[out.index("UI Options:"):], "UI group of %s" % args)
            assert_true("  -daemon\n" not in out, "-daemon is the daemon's own option")
            debug = "-help-debug" in args
            assert_equal("  -allowselfsignedrootcertificates\n" in out, debug, "certificate option of %s" % args)
            assert_equal("  -uiplatform\n" in out, debug, "platform option of %s" % args)
            if debug:
                assert_true(out.index("UI Options:") < out.index("-allowselfsignedrootcertificates")
                            < out.index("-uiplatform"), "the debugging entries come first and last in the group")

        # Without a display (a terminal over ssh) both still print.
        env = {k: v for k, v in session.env.items() if k not in ("DISPLAY", "QT_QPA_PLATFORM")}
        for args in (["-version"], ["-help"]):
            res = subprocess.run([node.binary, "-datadir=" + datadir] + args, capture_output=True, text=True,
                                 timeout=60, env=env)
            assert_equal(res.returncode, 0, "exit status of %s without a display (stderr: %s)" % (args, res.stderr))
            assert_true(res.stdout.startswith("Corvane version v13.2.0"), "version line of %s without a display" % args)

        # A start without a display ends at once, saying why and what to do, instead of in Qt's abort.
        res = subprocess.run([node.binary, "-datadir=" + datadir], capture_output=True, text=True, timeout=60,
                             env=env)
        assert_equal(res.returncode, 1, "exit status of a start without a display (stderr: %s)" % res.stderr)
        assert_in("Error: corvane-qt found no display to open its window on", res.stderr, "the reason")
        assert_in("set DISPLAY to an X display", res.stderr, "what to do")

        assert_true(not os.path.exists(datadir), "no data directory was made")
        assert_equal(sorted(os.listdir(home)), before, "nothing was written to the home directory")
        assert_equal(session.search_windows("Corvane"), [], "no window was opened")


if __name__ == "__main__":
    GuiHelpVersionTest().main()
