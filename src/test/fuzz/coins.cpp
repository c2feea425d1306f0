// The coins record of the chain-state database: the unspent outputs of one transaction, compressed.
#include "test/fuzz/fuzz.h"

#include "primitives/coins.h"
#include "primitives/pubkey.h"
#include "util/clientversion.h"

static void Initialize()
{
    // Compressed full keys are rebuilt from their x coordinate.
    static const ECCVerifyHandle verifyHandle;
}

FUZZ_TARGET_INIT(coins, Initialize)
{
    CDataStream ss(data, data + size, SERIALIZE_DISK, CLIENT_VERSION);
    CCoins coins;
    if (!fuzz::TryRead(ss, coins)) return;
    // A record whose outputs all read as spent is dropped by the cache, never written back.
    if (!coins.IsPruned() && fuzz::AmountsCompressible(coins.vout))
        fuzz::CheckRewriteStable(coins, SERIALIZE_DISK, CLIENT_VERSION);
    // A record read from the database never holds spent outputs at its end.
    FUZZ_ASSERT(coins.vout.empty() || !coins.vout.back().IsNull());
}
