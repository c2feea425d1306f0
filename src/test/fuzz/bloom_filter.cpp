// A peer's Bloom filter (filterload) matched against a transaction that follows it in the input, then extended
// by a filteradd element, as the node does for a filtering peer.
#include "test/fuzz/fuzz.h"

#include "net/bloom.h"
#include "primitives/transaction.h"
#include "util/version.h"

FUZZ_TARGET(bloom_filter)
{
    CDataStream ss(data, data + size, SERIALIZE_NETWORK, PROTOCOL_VERSION);
    CBloomFilter filter;
    if (!fuzz::TryRead(ss, filter)) return;
    fuzz::CheckRewriteStable(filter, SERIALIZE_NETWORK, PROTOCOL_VERSION);
    // The node keeps only filters within the size limits; anything else is refused before use.
    if (!filter.IsWithinSizeConstraints()) return;
    CTransaction tx;
    if (!fuzz::TryRead(ss, tx)) return;
    const bool fRelevant = filter.IsRelevantAndUpdate(tx);
    // A matching transaction matches again: the filter only ever gains elements.
    if (fRelevant) FUZZ_ASSERT(filter.IsRelevantAndUpdate(tx));
    std::vector<unsigned char> vchElement;
    if (!fuzz::TryRead(ss, vchElement)) return;
    filter.insert(vchElement);
    FUZZ_ASSERT(filter.contains(vchElement));
}
