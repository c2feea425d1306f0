// When the wallet offers its unconfirmed transactions again: the rebroadcast's pacing and the start-up's second
// offer, whose decisions the functional tests see only as a relay that did or did not come.
#include "wallet/relaystate.h"

#include "block_tree_test_util.h"

#include <gtest/gtest.h>

TEST(WalletRelayTest, ResendWaitsItsTimeAndANewerBlock)
{
    // Passes at least 1,800 s apart are past any random wait the previous pass drew; one earlier than the last is
    // within its wait.
    struct Pass {
        int64_t nNow, nBestBlockTime;
        bool fDue;
        const char* pszWhy;
    };
    const Pass passes[] = {
        {1000, 999, false, "the first pass only sets the time"},
        {2800, 2000, true, "past the wait"},
        {4600, 2799, false, "its best block is older than the last run"},
        {6400, 2800, true, "a best block as old as the last run still counts"},
        {6399, 6399, false, "before the time the last pass set"},
        {8200, 8000, true, "a refused pass does not push the wait on"},
    };
    CWalletRelayState relay;
    for (const Pass& pass : passes)
        EXPECT_EQ(relay.TakeResend(pass.nNow, pass.nBestBlockTime), pass.fDue) << pass.nNow << ": " << pass.pszWhy;
}

TEST(WalletRelayTest, ReofferOnceTheChainHasMovedAndCaughtUp)
{
    TestBlockTree tree;
    CBlockIndex* pstart = tree.Add(nullptr, {});
    CBlockIndex* pnext = tree.Add(pstart, {});
    CBlockIndex* pheader = tree.Add(pnext, {});
    pstart->nChainWork = 1;
    pnext->nChainWork = 2;
    pheader->nChainWork = 3;

    struct Step {
        const CBlockIndex* pindexTip;
        const CBlockIndex* pindexBestHeader;
        bool fDue;
        const char* pszWhy;
    };
    const Step steps[] = {
        {pstart, nullptr, false, "the tip it was armed at"},
        {nullptr, nullptr, false, "no chain"},
        {pnext, pheader, false, "a header with more work waits for its block"},
        {pnext, pnext, true, "moved and caught up"},
        {pheader, nullptr, false, "only once"},
    };
    CWalletRelayState relay;
    EXPECT_FALSE(relay.TakeReoffer(pnext, nullptr)) << "never armed";
    relay.ArmReoffer(pstart);
    EXPECT_TRUE(relay.IsReofferArmed());
    for (const Step& step : steps)
        EXPECT_EQ(relay.TakeReoffer(step.pindexTip, step.pindexBestHeader), step.fDue) << step.pszWhy;
    EXPECT_FALSE(relay.IsReofferArmed());

    // Armed without a chain: any tip has moved from it.
    relay.ArmReoffer(nullptr);
    EXPECT_TRUE(relay.TakeReoffer(pstart, nullptr));
}
