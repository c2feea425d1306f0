"""Base class of the functional tests: argument parsing, node set-up and teardown."""
import argparse
import os
import shutil
import sys
import traceback

from .node import TestNode
from .util import TestFailure, set_port_seed

SKIP = 77


class CorvaneTestFramework:
    num_nodes = 1

    def set_test_params(self):
        """Subclasses may change num_nodes or other settings here."""

    def run_test(self):
        raise NotImplementedError

    def add_node(self, extra_conf=""):
        node = TestNode(len(self.nodes), self.options.tmpdir, self.options.corvaned, extra_conf)
        self.nodes.append(node)
        return node

    def main(self):
        parser = argparse.ArgumentParser()
        parser.add_argument("--corvaned", required=True)
        parser.add_argument("--srcdir", default=os.path.join(os.path.dirname(__file__), "..", "..", ".."))
        parser.add_argument("--tmpdir", required=True)
        parser.add_argument("--portseed", type=int, default=0)
        parser.add_argument("--keep", action="store_true", help="keep the data directories")
        self.options = parser.parse_args()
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
