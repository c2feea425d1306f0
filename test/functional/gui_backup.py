#!/usr/bin/env python3
"""File > Backup Wallet of corvane-qt, its file dialog driven with the keyboard: a path in a writable directory gets
a copy of the wallet that db5.3_verify accepts, announced by a "Backup Successful" notice naming the path; a path in
a directory that does not exist gets no file and a modal "Backup Failed" box naming the path."""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.gui import GuiTestFramework, window_title_regex  # noqa: E402
from test_framework.util import assert_equal, assert_true, wait_until  # noqa: E402

TITLE = "Corvane - Wallet [regtest]"
FILE_DIALOG = window_title_regex("Backup Wallet")
FAILED_BOX = window_title_regex("Corvane - Backup Failed")


class GuiBackupTest(GuiTestFramework):
    def run_gui_test(self, session):
        self.session = session
        verify = shutil.which("db5.3_verify")
        assert_true(verify, "db5.3_verify (db5.3-util, contrib/install_deps.sh installs it)")
        self.gui = gui = session.add_node()
        gui.enable_widget_report()
        gui.start(["-server=1"])
        self.main = session.wait_for_window(window_title_regex(TITLE), process=gui.process)
        gui.wait_for_widgets(lambda w: "Processed 0 block(s)" in w["blocks"]["toolTip"], "the client model")
        gui.wait_for_rpc()

        target = os.path.join(self.options.tmpdir, "backups", "wallet-copy.dat")
        os.makedirs(os.path.dirname(target))
        self.backup_to(target, "file-dialog.png")
        wait_until(lambda: any(n["summary"] == "Corvane - Backup Successful" for n in session.notifications()),
                   timeout=60, what="the notice of the backup")
        notice = [n for n in session.notifications() if n["summary"] == "Corvane - Backup Successful"][0]
        assert_equal(notice["body"], "The wallet data was successfully saved to %s." % target, "the notice's text")
        res = subprocess.run([verify, target], capture_output=True, text=True, timeout=60)
        assert_equal(res.returncode, 0, "db5.3_verify of the copy: %s" % res.stderr.strip())

        missing = os.path.join(self.options.tmpdir, "no-such-dir", "wallet-copy.dat")
        self.backup_to(missing, "file-dialog-missing.png")
        box = session.wait_for_window(FAILED_BOX, timeout=60, process=gui.process)
        shot = session.screenshot("backup-failed.png")
        print("the failure box: %s" % shot)
        assert_true(not os.path.exists(os.path.dirname(missing)), "nothing made for the unwritable path")
        assert_true(not any(n["summary"] == "Corvane - Backup Failed" for n in session.notifications()),
                    "a box, not a notice")
        session.key(box, "Return")
        session.wait_for_no_window(FAILED_BOX)
        gui.rpc_stop()
        assert_equal(gui.wait_for_exit(timeout=60, expected_code=None), 0, "exit status")

    def backup_to(self, path, shot):
        """File > Backup Wallet, the path typed into the dialog's file name and taken with Return."""
        self.session.key(self.main, "alt+f")
        self.session.run_tool(["xdotool", "key", "b"])
        dialog = self.session.wait_for_window(FILE_DIALOG, timeout=60, process=self.gui.process)
        self.session.activate(dialog)
        self.session.type_text(path)
        self.session.screenshot(shot)
        self.session.key(dialog, "Return")
        self.session.wait_for_no_window(FILE_DIALOG)


if __name__ == "__main__":
    GuiBackupTest().main()
