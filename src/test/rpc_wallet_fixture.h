// The node's wallet without a file over a block index whose tip a test moves, and the wallet commands in a table of
// their own.
#ifndef CORVANE_TEST_RPC_WALLET_FIXTURE_H
#define CORVANE_TEST_RPC_WALLET_FIXTURE_H

#include "blockindex_test_util.h"
#include "ecc_suite.h"
#include "node/blockaccept.h"
#include "primitives/block.h"
#include "rpc/rpcwallet.h"
#include "rpc/server.h"
#include "util/sync.h"
#include "wallet/wallet.h"

#include <memory>
#include <string>
#include <vector>

#include <univalue.h>

class RPCWalletFixture : public WithECC<BlockIndexFixture>
{
protected:
    void SetUp() override
    {
        WithECC<BlockIndexFixture>::SetUp();
        m_wallet = std::make_unique<CWallet>();
        pwalletMain = m_wallet.get();
        RegisterWalletRPCCommands(m_table);
    }
    void TearDown() override
    {
        pwalletMain = nullptr;
        m_wallet.reset();
        WithECC<BlockIndexFixture>::TearDown();
    }

    // Connects a block of the transactions after the tip, stamped nTime, and hands each transaction to the wallet.
    void ConnectWalletBlock(const std::vector<CTransaction>& vtx, int64_t nTime)
    {
        LOCK(cs_main);
        CBlock block = MakeBlock(chainActive.Tip(), vtx, m_nSalt++);
        block.nTime = nTime;
        CBlockIndex* pindex = AddToBlockIndex(block);
        chainActive.SetTip(pindex);
        for (const CTransaction& tx : block.vtx)
            m_wallet->SyncTransaction(tx, pindex, &block);
    }

    static int64_t TipTime()
    {
        LOCK(cs_main);
        return chainActive.Tip()->nTime;
    }

    UniValue Call(const std::string& strMethod, const std::vector<UniValue>& vArgs = {})
    {
        UniValue params(UniValue::VARR);
        for (const UniValue& arg : vArgs)
            params.push_back(arg);
        return m_table[strMethod]->call(params);
    }

    std::unique_ptr<CWallet> m_wallet;
    CRPCTable m_table;
    // Tells the blocks' merkle roots, and so their hashes, apart.
    uint32_t m_nSalt = 2000;
};

#endif // CORVANE_TEST_RPC_WALLET_FIXTURE_H
