"""The funded end of proof of work that the staking tests start from: chain-pow1000 up to height 989, then the eleven
blocks of chain-stake-funding, which pay most of the proof-of-work coinbases to keys of their own, one key an
output (see data/README.md). A test gives each node a wallet file holding its keys before the node first starts,
so that the wallet takes its payments as the blocks connect (an import by RPC writes and flushes the wallet once a
key: seconds for hundreds of keys)."""
import hashlib
import os

from .chains import Fixture, fixture_path, write_branch
from .txtools import p2pkh_address, pubkey_of
from .walletfile import key_record, make_wallet_file

FUNDING_FIXTURE = "chain-stake-funding"
POW_FIXTURE = "chain-pow1000"
# The last height of chain-pow1000 that the funding blocks build on.
FUNDING_FORK_HEIGHT = 989
LAST_POW_HEIGHT = 1000
PAYMENT_TXS = 30
INPUTS_PER_PAYMENT = 30
PAYMENT_FEE_PER_INPUT = 100000
# The key of the last block's payment, which the staking tests keep apart as a coin too young to stake.
YOUNG_KEY = PAYMENT_TXS * INPUTS_PER_PAYMENT


def funding_secret(index):
    return hashlib.sha256(b"corvane stake funding key %d" % index).digest()


def funding_address(index):
    return p2pkh_address(pubkey_of(funding_secret(index)))


def fixtures_present(srcdir):
    return all(os.path.exists(fixture_path(srcdir, name + ".json")) for name in (POW_FIXTURE, FUNDING_FIXTURE))


class FundedChain:
    """The two fixtures as one chain to height 1000, with the payments of the funding blocks."""

    def __init__(self, srcdir):
        self.pow_chain = Fixture(srcdir, POW_FIXTURE)
        self.funding = Fixture(srcdir, FUNDING_FIXTURE)
        # [{"height", "txid", "keys": [key index of each output, in output order], "value": mirells an output}]
        self.payments = self.funding.index["payments"]

    @property
    def tip(self):
        return self.funding.tip

    def write(self, path):
        """A record file of the whole chain, for -loadblock."""
        write_branch(path, [(self.pow_chain, FUNDING_FORK_HEIGHT), (self.funding, LAST_POW_HEIGHT)])


def write_funded_wallet(node, indices):
    """A wallet file for a node that has never started, holding the funding keys of the given indices."""
    os.makedirs(node.netdir, exist_ok=True)
    records = [key_record(funding_secret(i), pubkey_of(funding_secret(i))) for i in indices]
    make_wallet_file(os.path.join(node.netdir, "wallet.dat"), records)
