"""Base class of the functional tests: argument parsing, node set-up and teardown."""
import argparse
import os
import shutil
import sys
import traceback

from . import DEBIAN_PYTHON, missing_modules
from .node import TestNode
from .util import TestFailure, set_port_seed

SKIP = 77


class CorvaneTestFramework:
    num_nodes = 1

    def set_test_params(self):
        """Subclasses may change num_nodes or other settings here."""

    def run_test(self):
        raise NotImplementedError

    def add_options(self, parser):
        """Subclasses may add options of their own to the parser."""

    def add_node(self, extra_conf="", chain="regtest"):
        node = TestNode(len(self.nodes), self.options.tmpdir, self.options.corvaned, extra_conf, chain)
        self.nodes.append(node)
        return node

    def parse_args(self):
        srcdir = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
        test_name = os.path.splitext(os.path.basename(sys.argv[0]))[0]
        parser = argparse.ArgumentParser(
            description="CTest passes every option; run by hand, only the build directory may need naming.")
        parser.add_argument("--builddir", default=os.environ.get("CORVANE_BUILD_DIR", os.path.join(srcdir, "build")),
                            help="the CMake build directory (default: $CORVANE_BUILD_DIR, else build/ in the source "
                                 "tree)")
        parser.add_argument("--corvaned", help="the daemon under test (default: <builddir>/src/corvaned)")
        parser.add_argument("--srcdir", default=srcdir)
        parser.add_argument("--tmpdir", help="the test's data directories, emptied first (default: "
                                             "<builddir>/functional/%s, as under CTest)" % test_name)
        # CTest gives the scripts the seeds from 0 up: a run by hand takes one of its own, so that it can run beside
        # the suite.
        parser.add_argument("--portseed", type=int, default=100 + os.getpid() % 900)
        parser.add_argument("--keep", action="store_true", help="keep the data directories")
        self.add_options(parser)
        options = parser.parse_args()
        options.corvaned = options.corvaned or os.path.join(options.builddir, "src", "corvaned")
        # Absolute: helpers started in other directories (a test's TLS server) are given paths under it.
        options.tmpdir = os.path.abspath(options.tmpdir or os.path.join(options.builddir, "functional", test_name))
        if not os.access(options.corvaned, os.X_OK):
            parser.error("no corvaned at %s: build it first, or name the build directory with --builddir or "
                         "CORVANE_BUILD_DIR" % options.corvaned)
        missing = missing_modules()
        if missing:
            print("warning: %s lacks the python modules %s (Debian's python3-* packages, for %s)"
                  % (sys.executable, ", ".join(missing), DEBIAN_PYTHON), file=sys.stderr)
        return options

    def main(self):
        self.options = self.parse_args()
        set_port_seed(self.options.portseed)
        shutil.rmtree(self.options.tmpdir, ignore_errors=True)
        os.makedirs(self.options.tmpdir)
        self.nodes = []
        self.set_test_params()
        for _ in range(self.num_nodes):
            self.add_node()
        code = 1
        try:
            self.run_test()
            code = 0
        except TestFailure as e:
            print("FAILED: %s" % e, file=sys.stderr)
            traceback.print_exc()
        except Exception:
            traceback.print_exc()
        finally:
            for node in self.nodes:
                node.kill()
        if code != 0:
            for node in self.nodes:
                log = node.debug_log()
                print("---- node%d debug.log (tail) ----\n%s" % (node.index, log[-4000:]), file=sys.stderr)
        elif not self.options.keep:
            shutil.rmtree(self.options.tmpdir, ignore_errors=True)
        print("%s: %s" % (type(self).__name__, "passed" if code == 0 else "FAILED"))
        sys.exit(code)
