"""Assertions on JSON-RPC replies shared by the command tests."""
from .rpc import JSONRPCException
from .util import TestFailure


def assert_rpc_error(code, message, fn, *args):
    """Calls fn(*args), which must fail with exactly this code; message is the exact text, or None to accept any,
    or a callable that is given the text and says whether it is right. Returns the error text."""
    try:
        fn(*args)
    except JSONRPCException as e:
        if e.code != code:
            raise TestFailure("%s%r: code %s (%r), want %s" % (getattr(fn, "__name__", "call"), args, e.code,
                                                              e.message, code))
        if message is not None:
            ok = message(e.message) if callable(message) else e.message == message
            if not ok:
                raise TestFailure("%r: message %r, want %r" % (args, e.message, message))
        return e.message
    raise TestFailure("%r: no error, want code %s %r" % (args, code, message))


def help_text_of(usage_line):
    """A message check for the help text a wrong parameter count yields: it starts with the usage line."""
    return lambda text: text.split("\n", 1)[0] == usage_line
