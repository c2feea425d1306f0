"""Tests that run inside a private network namespace of their own (nothing leaves the machine): the script starts
itself again under unshare, and skips when the tools are missing or namespaces are not permitted."""
import os
import shutil
import subprocess
import sys

from .framework import SKIP

IN_NAMESPACE = "--in-namespace"


def add_namespace_option(parser):
    parser.add_argument(IN_NAMESPACE, action="store_true",
                        help="set by the script itself when it runs inside its namespace")


def enter_namespace(script, unshare_args=("--net",), tools=("ip",)):
    """Runs the script again under `unshare` with unshare_args; returns its exit code, or SKIP."""
    missing = [tool for tool in ("unshare",) + tuple(tools) if shutil.which(tool) is None]
    if missing:
        print("SKIP: %s not installed (contrib/install_deps.sh installs them)" % ", ".join(missing))
        return SKIP
    probe = subprocess.run(["unshare", *unshare_args, "true"], capture_output=True, text=True)
    if probe.returncode != 0:
        print("SKIP: private network namespaces are not permitted here: %s" % probe.stderr.strip())
        return SKIP
    return subprocess.run(["unshare", *unshare_args, sys.executable, os.path.abspath(script)] + sys.argv[1:]
                          + [IN_NAMESPACE]).returncode


def main_in_namespace(test_class, script, unshare_args=("--net",), tools=("ip",)):
    """The test's entry point: inside the namespace it runs the test, outside it enters the namespace."""
    if IN_NAMESPACE in sys.argv:
        test_class().main()
    else:
        sys.exit(enter_namespace(script, unshare_args, tools))
