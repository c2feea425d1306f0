"""The functional test framework.

The tests need Debian's python3 modules (zmq, plyvel, cryptography, ecdsa from contrib/install_deps.sh), which only
Debian's own interpreter has; the python3 first on a developer's PATH may be another one. A test script run by such
an interpreter starts itself again under /usr/bin/python3, with the same arguments, as soon as it imports this
package, so that `python3 test/functional/<test>.py` and `test/functional/<test>.py` work from any shell.
"""
import importlib.util
import os
import sys

DEBIAN_PYTHON = "/usr/bin/python3"
DEBIAN_MODULES = ("zmq", "plyvel", "cryptography", "ecdsa")
# Set in the restarted process, so that an interpreter missing the modules too is not started again and again.
_RESTARTED = "CORVANE_TEST_PYTHON_RESTARTED"


def missing_modules():
    return [name for name in DEBIAN_MODULES if importlib.util.find_spec(name) is None]


def _restart_under_debian_python():
    script = getattr(sys.modules.get("__main__"), "__file__", None)
    if script is None or not missing_modules():
        return  # imported from a shell or a tool, not by a test script; or nothing is missing
    if os.environ.get(_RESTARTED) or not os.access(DEBIAN_PYTHON, os.X_OK):
        return  # what is missing will fail where it is imported
    if os.path.realpath(sys.executable) == os.path.realpath(DEBIAN_PYTHON):
        return
    sys.stdout.flush()
    sys.stderr.flush()
    os.environ[_RESTARTED] = "1"
    os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON, script] + sys.argv[1:])


_restart_under_debian_python()
