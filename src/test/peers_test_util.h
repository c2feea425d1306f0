// A stand-in for peer message processing in tests that run validation without a network: it keeps no requests
// and no orphans, and drops rejects and announcements. Tests override what they want to see.
#ifndef CORVANE_TEST_PEERS_TEST_UTIL_H
#define CORVANE_TEST_PEERS_TEST_UTIL_H

#include "node/peerinterface.h"

class CTestPeers : public CPeerInterface
{
public:
    bool BlockReceived(const uint256&) override EXCLUSIVE_LOCKS_REQUIRED(cs_main) { return false; }
    void CollectOrphanSpenders(const COutPoint&, std::vector<uint256>&) override EXCLUSIVE_LOCKS_REQUIRED(cs_main) {}
    int EraseOrphanTx(const uint256&) override EXCLUSIVE_LOCKS_REQUIRED(cs_main) { return 0; }
    void BlockRejected(NodeId, const CPendingBlockReject&, int) override EXCLUSIVE_LOCKS_REQUIRED(cs_main) {}
    void AnnounceBlocks(const std::vector<uint256>&, int) override LOCKS_EXCLUDED(cs_main) {}
};

#endif // CORVANE_TEST_PEERS_TEST_UTIL_H
