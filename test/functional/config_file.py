#!/usr/bin/env python3
"""corvane.conf: a first start writes the default file (owner-only, sixteen lines, fresh
credentials) and reads it at once; a malformed file stops the start with the reader's message. A file
shared with the graphical wallet may carry its options: the daemon warns about unknown options only."""
import os
import stat
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_true, read_file  # noqa: E402

# The default file asks for a daemon and for outside peers: keep this node in the foreground
# and resolve no host names.
SAFE_ARGS = ["-daemon=0", "-dns=0", "-dnsseed=0", "-listen=0", "-server=0", "-staking=0", "-upnp=0",
             "-discover=0", "-listenonion=0"]


class ConfigFileTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        conf = os.path.join(node.datadir, "corvane.conf")

        with open(conf, "w") as f:
            f.write("server=1\nword\n")
        code, _, err = node.run_to_exit(SAFE_ARGS)
        assert_equal(code, 1, "exit code for a malformed file")
        assert_in("Error reading configuration file: the options configuration file contains an invalid line 'word'",
                  err, "reader's message")

        os.remove(conf)
        node.start(SAFE_ARGS)
        node.wait_for_log("init message: Done loading")
        node.stop()

        assert_equal(stat.S_IMODE(os.stat(conf).st_mode), 0o600, "mode of the written file")
        lines = read_file(conf).split("\n")
        assert_equal(len(lines), 16, "line count")
        assert_true(lines[0].startswith("rpcuser=") and len(lines[0]) == 18, "generated user name")
        assert_true(lines[1].startswith("rpcpassword=") and len(lines[1]) == 32, "generated password")
        assert_equal(lines[2:8], ["rpcport=31240", "staking=1", "listen=1", "server=1", "daemon=1", "txindex=1"],
                     "fixed lines")
        assert_true(all(line.startswith("addnode=") and line.endswith(".invalid") for line in lines[8:]),
                    "seed lines stay under the reserved domain")

        gui_options = ["allowselfsignedrootcertificates=1", "choosedatadir=1", "lang=de_DE", "min=1",
                       "resetguisettings=1", "rootcertificates=/nonexistent.pem", "splash=0", "uiplatform=other"]
        with open(conf, "a") as f:
            f.write("\n".join(gui_options + ["stakng=1"]) + "\n")
        node.start(SAFE_ARGS)
        node.wait_for_log("init message: Done loading", since=node.start_mark)
        node.stop()
        log = node.log_since(node.start_mark)
        assert_in("Unknown option -stakng ignored", log, "warning for a misspelt option")
        for option in gui_options:
            name = option.split("=")[0]
            assert_true("Unknown option -%s " % name not in log, "no warning for the wallet's -%s" % name)


if __name__ == "__main__":
    ConfigFileTest().main()
