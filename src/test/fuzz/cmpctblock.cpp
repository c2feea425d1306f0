// A compact block and what the node does with it: the record is read, rebuilt against the (empty) memory pool and,
// when that works, completed with the transactions that follow it in the input, as a blocktxn answer would.
#include "test/fuzz/fuzz.h"

#include "consensus/chainparams.h"
#include "net/blockencodings.h"
#include "node/validation.h"
#include "primitives/pubkey.h"
#include "util/sync.h"
#include "util/version.h"

static void Initialize()
{
    SelectParams("regtest");
    static const ECCVerifyHandle verifyHandle;
}

FUZZ_TARGET_INIT(cmpctblock, Initialize)
{
    CDataStream ss(data, data + size, SERIALIZE_NETWORK, PROTOCOL_VERSION);
    CBlockHeaderAndShortTxIDs cmpctblock;
    if (!fuzz::TryRead(ss, cmpctblock)) return;
    fuzz::CheckRewriteStable(cmpctblock, SERIALIZE_NETWORK, PROTOCOL_VERSION);

    PartiallyDownloadedBlock partial(&mempool);
    if (partial.InitData(cmpctblock) != READ_OK) return;
    for (size_t i = 0; i < cmpctblock.BlockTxCount(); i++)
        partial.IsTxAvailable(i);
    std::vector<CTransaction> vtxMissing;
    if (!fuzz::TryRead(ss, vtxMissing)) return;
    CBlock block;
    LOCK(cs_main);
    const ReadStatus status = partial.FillBlock(block, vtxMissing);
    FUZZ_ASSERT(status == READ_OK || status == READ_INVALID || status == READ_FAILED ||
                status == READ_CHECKBLOCK_FAILED);
}
