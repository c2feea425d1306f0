// A request for some of a block's transactions by index.
#include "test/fuzz/fuzz.h"

#include "net/blockencodings.h"
#include "util/version.h"

FUZZ_TARGET(getblocktxn)
{
    BlockTransactionsRequest req;
    if (!fuzz::ReadAndRewrite(data, size, SERIALIZE_NETWORK, PROTOCOL_VERSION, req)) return;
    // The indexes read are absolute and strictly ascending.
    for (size_t i = 1; i < req.vIndexes.size(); i++)
        FUZZ_ASSERT(req.vIndexes[i] > req.vIndexes[i - 1]);
}
