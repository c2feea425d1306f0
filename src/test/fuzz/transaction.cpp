// A transaction as a peer relays it: read, checked by the context-free rules, and its txid taken from the bytes
// read must be the txid of the bytes it writes.
#include "test/fuzz/fuzz.h"

#include "consensus/chainparams.h"
#include "node/txverify.h"
#include "node/validationstate.h"
#include "primitives/transaction.h"
#include "util/version.h"

static void Initialize() { SelectParams("regtest"); }

FUZZ_TARGET_INIT(transaction, Initialize)
{
    CTransaction tx;
    if (!fuzz::ReadAndRewrite(data, size, SERIALIZE_NETWORK, PROTOCOL_VERSION, tx)) return;
    FUZZ_ASSERT(tx.GetHash() == CMutableTransaction(tx).GetHash());
    CValidationState state;
    if (!CheckTransaction(tx, state)) FUZZ_ASSERT(state.IsRejected());
    GetSigOpCountWithoutP2SH(tx);
}
