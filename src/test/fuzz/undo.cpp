// The undo record of a block, as the undo files store it.
#include "test/fuzz/fuzz.h"

#include "node/undo.h"
#include "primitives/pubkey.h"
#include "util/clientversion.h"

// Parses the fuzz input as a CBlockUndo and gives it to the rewrite check, once the amounts of its
// spent outputs pass a filter.
static void Initialize() { static const ECCVerifyHandle verifyHandle; }

FUZZ_TARGET_INIT(undo, Initialize)
{
    CDataStream ss(data, data + size, SERIALIZE_DISK, CLIENT_VERSION);
    CBlockUndo blockundo;
    if (!fuzz::TryRead(ss, blockundo)) return;
    for (const CTxUndo& txundo : blockundo.vTxUndo) {
        std::vector<CTxOut> vout;
        for (const CTxInUndo& undo : txundo.vSpent)
            vout.push_back(undo.out);
        // One transaction whose amounts fail drops the whole input.
        if (!fuzz::AmountsCompressible(vout)) return;
    }
    fuzz::CheckRewriteStable(blockundo, SERIALIZE_DISK, CLIENT_VERSION);
}
