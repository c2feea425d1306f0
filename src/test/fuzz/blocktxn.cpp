// The answer to a getblocktxn request: a block hash and transactions.
#include "test/fuzz/fuzz.h"

#include "net/blockencodings.h"
#include "util/version.h"

FUZZ_TARGET(blocktxn)
{
    BlockTransactions resp;
    fuzz::ReadAndRewrite(data, size, SERIALIZE_NETWORK, PROTOCOL_VERSION, resp);
}
