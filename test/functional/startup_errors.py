#!/usr/bin/env python3
"""Options start-up cannot accept: each ends the process with exit status 1 and exactly one "Error: ..." line on
standard error, the first offending option deciding. Options it only warns about, going on with the start. And the
parameter interaction: the options it derives from others, each logged once, never overriding what the user gave."""
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_true, wait_until  # noqa: E402

# (extra arguments, the whole error line)
REFUSED = [
    (["-prune=1"], "Prune mode is incompatible with -txindex."),
    (["-prune=1", "-txindex=0"], "Prune configured below the minimum of 550 MiB.  Please use a higher number."),
    (["-prune=549", "-txindex=0"], "Prune configured below the minimum of 550 MiB.  Please use a higher number."),
    (["-prune=-1", "-txindex=0"], "Prune cannot be configured with a negative value."),
    (["-prune=550", "-txindex=0", "-rescan"],
     "Rescans are not possible in pruned mode. You will need to use -reindex which will download the whole "
     "blockchain again."),
    (["-minrelaytxfee=0"], "Invalid amount for -minrelaytxfee=<amount>: '0'"),
    (["-minrelaytxfee=abc"], "Invalid amount for -minrelaytxfee=<amount>: 'abc'"),
    (["-maxmempool=4"], "-maxmempool must be at least 5 MB"),
    (["-maxmempool=-1"], "-maxmempool must be at least 5 MB"),
    (["-bip9params=testdummy:1"], "BIP9 parameters malformed, expecting deployment:start:end"),
    (["-bip9params=testdummy:1:2:3"], "BIP9 parameters malformed, expecting deployment:start:end"),
    (["-bip9params=testdummy:x:2"], "Invalid nStartTime (x)"),
    (["-bip9params=testdummy:1:"], "Invalid nTimeout ()"),
    (["-bip9params=other:1:2"], "Invalid deployment (other)"),
    (["-regtest=0", "-bip9params=testdummy:1:2"], "BIP9 parameters may only be overridden on regtest."),
    (["-regtest=0", "-acceptnonstdtxn"], "acceptnonstdtxn is not currently supported for main chain"),
    (["-checkpoints"], "Error: Unsupported argument -checkpoints found. We rely on it to verify pre protocol v3 era."),
    (["-socks=5"], "Unsupported argument -socks found. Setting SOCKS version isn't possible anymore, only SOCKS5 "
                   "proxies are supported."),
    (["-tor=127.0.0.1:9050"], "Unsupported argument -tor found, use -onion."),
    (["-sysperms"], "-sysperms is not allowed in combination with enabled wallet functionality"),
    (["-uacomment=bad<comment>"], "User Agent comment (bad<comment>) contains unsafe characters."),
    (["-uacomment=" + "x" * 250],
     "Total length of network version string (268) exceeds maximum length (256). Reduce the number or size of "
     "uacomments."),
    (["-onlynet=nowhere"], "Unknown network specified in -onlynet: 'nowhere'"),
    (["-whitelist=not-a-network"], "Invalid netmask specified in -whitelist: 'not-a-network'"),
    (["-proxy=not-an-address"], "Invalid -proxy address: 'not-an-address'"),
    (["-onion=not-an-address"], "Invalid -onion address: 'not-an-address'"),
    (["-bind=not-an-address"], "Cannot resolve -bind address: 'not-an-address'"),
    (["-whitebind=not-an-address"], "Cannot resolve -whitebind address: 'not-an-address'"),
    (["-whitebind=127.0.0.1"], "Need to specify a port with -whitebind: '127.0.0.1'"),
    # Name lookups off, so that the bad name never leaves the machine.
    (["-dns=0", "-externalip=not-an-address"], "Cannot resolve -externalip address: 'not-an-address'"),
    # The first offending option decides.
    (["-maxmempool=4", "-prune=1"], "Prune mode is incompatible with -txindex."),
    # Numbers an option cannot take, named with the option, never read as 0 or another number.
    (["-rpcport=abc"], "Invalid value for -rpcport: 'abc' is not a whole number"),
    (["-rpcport="], "Invalid value for -rpcport: '' is not a whole number"),
    (["-port=70000"], "Invalid value for -port: '70000' (from 1 to 65535)"),
    (["-port=0"], "Invalid value for -port: '0' (from 1 to 65535)"),
    (["-maxconnections=-5"], "Invalid value for -maxconnections: '-5' (at least 0)"),
    (["-rpcthreads=0"], "Invalid value for -rpcthreads: '0' (at least 1)"),
    (["-dbcache=12x"], "Invalid value for -dbcache: '12x' is not a whole number"),
    (["-dbcache=99999999999999999999"], "Invalid value for -dbcache: '99999999999999999999' is out of range"),
]

# Options start-up warns about and goes on: (extra arguments, the warning line). With no -bind the connection
# limit is the select() set of 1024 less the one listening socket and the 150 descriptors the node keeps.
WARNED = [
    (["-maxconnections=100000"], "Reducing -maxconnections from 100000 to 873, because of system limitations."),
    (["-debugnet"], "Unsupported argument -debugnet ignored, use -debug=net."),
    (["-benchmark"], "Unsupported argument -benchmark ignored, use -debug=bench."),
    (["-whitelistalwaysrelay"],
     "Unsupported argument -whitelistalwaysrelay ignored, use -whitelistrelay and/or -whitelistforcerelay."),
    (["-blockminsize=1000"], "Unsupported argument -blockminsize ignored."),
    # A typing mistake is named; the start goes on.
    (["-stakng=1"], "Unknown option -stakng ignored"),
    (["-nostakng"], "Unknown option -stakng ignored"),
]
# corvane.conf lines start-up names and ignores, their values unsaid (one may be a password).
UNKNOWN_IN_CONF = "rpcpasword=a-secret-value\n[main]\nrpcuser=someone\n"
UNKNOWN_IN_CONF_WARNINGS = [
    "Warning: Unknown option -main.rpcuser ignored: options under a section header of the configuration file are "
    "not read",
    "Warning: Unknown option -rpcpasword ignored",
]

# Each start ends at an unknown -onlynet, after the log is open and before anything touches the network.
STOP = "-onlynet=nowhere"
LINE = "InitParameterInteraction: parameter interaction: %s"
# (extra arguments, lines the interaction logs, lines it must not log)
INTERACTIONS = [
    (["-connect=127.0.0.1:1"],
     ["-connect set -> setting -dnsseed=0", "-connect set -> setting -listen=0", "-listen=0 -> setting -upnp=0",
      "-listen=0 -> setting -discover=0", "-listen=0 -> setting -listenonion=0",
      "-whitelistforcerelay=1 -> setting -whitelistrelay=1"],
     []),
    # What the user gave stays.
    (["-connect=127.0.0.1:1", "-listen=1", "-dnsseed=1"], [],
     ["-connect set -> setting", "-listen=0 -> setting"]),
    # The first rule to set -listen wins.
    (["-bind=127.0.0.1", "-proxy=127.0.0.1:9"],
     ["-bind set -> setting -listen=1", "-proxy set -> setting -upnp=0", "-proxy set -> setting -discover=0"],
     ["-proxy set -> setting -listen=0", "-listen=0 -> setting"]),
    (["-externalip=127.0.0.1"], ["-externalip set -> setting -discover=0"], []),
    (["-salvagewallet"], ["-salvagewallet=1 -> setting -rescan=1"], []),
    (["-zapwallettxes=2"], ["-zapwallettxes=<mode> -> setting -rescan=1"], []),
    (["-blocksonly"],
     ["-blocksonly=1 -> setting -whitelistrelay=0", "-blocksonly=1 -> setting -walletbroadcast=0"],
     ["-whitelistforcerelay=1 -> setting -whitelistrelay=1"]),
]


class StartupErrorsTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        for args, message in REFUSED:
            code, out, err = node.run_to_exit(args)
            assert_equal(code, 1, "exit code for %s" % args)
            errors = [line for line in err.splitlines() if line.startswith("Error")]
            assert_equal(errors, ["Error: " + message], "error lines for %s" % args)
            assert_true(not os.path.exists(node.netdir + "/corvaned.pid"), "no pid file left by %s" % args)

        # Only the settings that matter here: no interaction is made beforehand by the configuration file.
        with open(os.path.join(node.datadir, "corvane.conf"), "w") as f:
            f.write("regtest=1\ndaemon=0\nserver=0\nprinttoconsole=0\nstaking=0\nport=%d\n" % node.p2p_port)
        for args, message in WARNED:
            code, _, err = node.run_to_exit(args + [STOP])
            assert_equal(code, 1, "exit code for %s" % args)
            assert_equal([line for line in err.splitlines() if line.startswith(("Error", "Warning"))],
                         ["Warning: " + message, "Error: Unknown network specified in -onlynet: 'nowhere'"],
                         "the warning for %s and the start going on" % args)

        with open(os.path.join(node.datadir, "corvane.conf"), "a") as f:
            f.write(UNKNOWN_IN_CONF)
        mark = node.log_mark()
        code, _, err = node.run_to_exit([STOP])
        assert_equal(code, 1, "exit code with unknown options in corvane.conf")
        assert_equal([line for line in err.splitlines() if line.startswith("Warning")], UNKNOWN_IN_CONF_WARNINGS)
        for line in UNKNOWN_IN_CONF_WARNINGS:
            assert_in(line[len("Warning: "):], node.log_since(mark), "the warning in the log too")
        assert_true("a-secret-value" not in err + node.log_since(mark), "the value of an unknown option stays unsaid")
        with open(os.path.join(node.datadir, "corvane.conf")) as f:
            conf = f.read()
        with open(os.path.join(node.datadir, "corvane.conf"), "w") as f:
            f.write(conf.replace(UNKNOWN_IN_CONF, ""))

        self.check_ports_in_use(node)

        for args, logged, not_logged in INTERACTIONS:
            mark = node.log_mark()
            code, _, err = node.run_to_exit(args + [STOP])
            assert_equal(code, 1, "exit code for %s" % args)
            assert_in("Error: Unknown network specified in -onlynet: 'nowhere'", err)
            log = node.log_since(mark)
            for line in logged:
                assert_equal(log.count(LINE % line + "\n"), 1, "%r logged once for %s" % (line, args))
            for line in not_logged:
                assert_true(LINE % line not in log, "%r not logged for %s" % (line, args))
            assert_in("Shutdown: done", log, "the failed start shuts down in order")

    def check_ports_in_use(self, node):
        """An RPC port and a ZeroMQ endpoint that another program holds: the console says which and why."""
        import socket
        holders = []
        for family, host in ((socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")):
            try:
                sock = socket.socket(family, socket.SOCK_STREAM)
                sock.bind((host, holders[0].getsockname()[1] if holders else 0))
                sock.listen(1)
                holders.append(sock)
            except OSError:
                pass
        port = holders[0].getsockname()[1]
        code, _, err = node.run_to_exit(["-rpcport=%d" % port, "-server=1"])
        assert_equal(code, 1, "exit code with the RPC port in use")
        errors = [line for line in err.splitlines() if line.startswith("Error")]
        assert_true(len(errors) == 2 and errors[0].startswith("Error: Unable to bind the RPC server to ") and
                    "127.0.0.1 port %d (Address already in use)" % port in errors[0], "the reason: %r" % errors)
        assert_equal(errors[1], "Error: Unable to start HTTP server. See debug log for details.")

        # ZeroMQ starts late in start-up: the node runs, and its console has the warning.
        endpoint = "tcp://127.0.0.1:%d" % port
        node.start(["-zmqpubhashblock=" + endpoint, "-server=1", "-rpcport=%d" % node.rpcport])
        node.wait_for_rpc()
        node.stop()
        with open(node.stderr_path) as f:
            warnings = [line for line in f.read().splitlines() if line.startswith(("Error", "Warning"))]
        assert_equal(warnings, ["Warning: ZeroMQ notifications are off: Failed to bind address: Address already in "
                                "use (-zmqpubhashblock=%s)" % endpoint], "the warning, and the node ran")
        for sock in holders:
            sock.close()

        # Only 127.0.0.1 taken: the node runs on [::1] alone, and says so on the console, since a client that asks
        # 127.0.0.1 would reach the other program.
        holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        holder.bind(("127.0.0.1", 0))
        holder.listen(1)
        port = holder.getsockname()[1]
        mark = node.log_mark()
        node.start(["-server=1", "-rpcport=%d" % port])
        node.wait_for_log("init message: Done loading", since=mark)
        wait_until(node.catches_sigterm, what="the node's signal handlers")
        node.send_signal(signal.SIGTERM)
        node.wait_for_exit()
        holder.close()
        with open(node.stderr_path) as f:
            warnings = [line for line in f.read().splitlines() if line.startswith(("Error", "Warning"))]
        assert_equal(warnings, ["Warning: The RPC server could not bind 127.0.0.1 port %d (Address already in use)"
                                % port], "the partly failed bind on the console")


if __name__ == "__main__":
    StartupErrorsTest().main()
