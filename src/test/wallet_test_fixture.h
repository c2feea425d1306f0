// The wallet tests' fixtures: a wallet on a file whose transaction notifications are recorded, with helpers
// to pay it, spend from it and write its records by hand. Shared by the wallet test files, which are split by
// topic so that they compile in parallel.
#ifndef CORVANE_TEST_WALLET_TEST_FIXTURE_H
#define CORVANE_TEST_WALLET_TEST_FIXTURE_H

#include "blockindex_test_util.h"
#include "consensus/chainparams.h"
#include "ecc_suite.h"
#include "mempool_test_util.h"
#include "node/blockaccept.h"
#include "node/blockstorage.h"
#include "node/txverify.h"
#include "primitives/block.h"
#include "primitives/hash.h"
#include "script/interpreter.h"
#include "script/script_error.h"
#include "script/sighash.h"
#include "script/sign.h"
#include "script/standard.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "util/timedata.h"
#include "util/tinyformat.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"
#include "wallet/db.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"
#include "wallet_file_fixture.h"
#include "wallet_test_util.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace wallet_test {

namespace fs = boost::filesystem;

const CAmount COIN_ = 100000000;

// What the wallet's transaction store holds, read at once under the wallet's lock.
struct CTxStoreView {
    size_t nTxs;
    size_t nOrderedItems;
    int64_t nOrderPosNext;
    std::vector<CAccountingEntry> vEntries;
};
// Returns copies, so the result can be examined after the lock is gone. Each call is a snapshot of
// its own; values that must agree with each other have to come from a single call.
inline CTxStoreView ReadTxStore(const CWallet& wallet)
{
    LOCK(wallet.cs_walletData);
    const CWalletTxStore& store = wallet.Txs();
    return {store.Txs().size(), store.GetOrderedItems().size(), store.GetOrderPosNext(), store.GetAccountingEntries()};
}

// Calls fn on every wallet transaction under the wallet's lock.
template <typename F> void ForEachWalletTx(const CWallet& wallet, F fn)
{
    // The lock stays held while fn runs, and fn gets the stored transaction itself rather than a
    // copy.
    LOCK(wallet.cs_walletData);
    for (const auto& item : wallet.Txs().Txs())
        fn(item.second);
}

// The wallet's transaction notifications are recorded.
class WalletTest : public WalletFileFixture
{
protected:
    // The base set-up comes first because the connection needs m_wallet. Changes from before this
    // point are not recorded.
    void SetUp() override
    {
        WalletFileFixture::SetUp();
        m_conn = m_wallet->NotifyWalletTxChanged.connect(
            [this](CWallet*, const uint256& hash, ChangeType status) { m_vChanges.emplace_back(hash, status); });
    }
    // Undoes the process-wide state a test may have changed, so that the next test in the same
    // process starts without it. The base class goes last, once the callback that points at this
    // fixture has been disconnected.
    void TearDown() override
    {
        {
            LOCK(cs_args);
            // The options are erased, not put back to an earlier value, so SetTestArg suits only
            // options that were unset before the test.
            for (const std::string& strName : m_vArgsSet)
                mapArgs.erase(strName);
        }
        m_conn.disconnect();
        // Tests clear the injector themselves, but a failed ASSERT leaves the test body early and
        // would skip that.
        SetDbFaultInjector(nullptr);
        SetMockTime(0);
        {
            LOCK(mempool.cs);
            mempool.clear();
        }
        WalletFileFixture::TearDown();
    }

    // An option for this test only.
    void SetTestArg(const std::string& strName, const std::string& strValue)
    {
        ForceSetArg(strName, strValue);
        m_vArgsSet.push_back(strName);
    }

    // Fails every write of a record whose type is strType.
    static void FailWritesOf(const std::string& strType)
    {
        // The record key starts with a length byte and then the type, so the comparison begins at
        // offset 1: for "tx" the key begins 02 't' 'x'. The size test leaves room for that extra
        // byte. It is a prefix match, so a longer type that begins with the same letters fails
        // too. The type is captured by value because the injector outlives this call.
        SetDbFaultInjector([strType](DbFaultPoint point, const std::string& strWhat) {
            return point == DbFaultPoint::PUT && strWhat.size() > strType.size() &&
                           strWhat.compare(1, strType.size(), strType) == 0
                       ? -1
                       : 0;
        });
    }

    CPubKey NewKey()
    {
        LOCK(m_wallet->cs_walletData);
        return m_wallet->GenerateNewKey();
    }
    CScript NewScript() { return GetScriptForDestination(NewKey().GetID()); }

    // Three staked blocks on the active tip (their proof of work is not read), each paying COIN_ to the script,
    // written to the block files as a rescan will read them.
    static void AppendStoredBlocksPaying(const CScript& script, uint32_t nFirstNonce)
    {
        // Held for the whole loop, as each block builds on the tip that the previous round has
        // just set.
        LOCK(cs_main);
        for (uint32_t i = 0; i < 3; i++) {
            CBlockIndex* pprev = chainActive.Tip();
            CBlock block =
                MakeStakeBlock(pprev->GetBlockHash(), pprev->nTime + 60, FreshOutPoint(), 0, nFirstNonce + i);
            // Transactions inside a block are constant, so the second one is copied to a mutable
            // form, its second output replaced, and the result put back.
            CMutableTransaction pay(block.vtx[1]);
            pay.vout[1] = CTxOut(COIN_, script);
            block.vtx[1] = CTransaction(pay);
            const unsigned int nSize = GetSerializeSize(block, SERIALIZE_DISK, CLIENT_VERSION);
            CDiskBlockPos pos;
            CValidationState state;
            // The 8 extra bytes are for the message start and the block size, 4 bytes each, which
            // precede every block in the file. A failed ASSERT here leaves only this helper, and
            // the calling test carries on.
            ASSERT_TRUE(FindBlockPos(state, pos, nSize + 8, pprev->nHeight + 1, block.nTime));
            ASSERT_TRUE(WriteBlockToDisk(block, pos, Params().MessageStart()));
            CBlockIndex* pindex = AddToBlockIndex(block);
            // The index entry is given the block's place by hand, since no block acceptance runs
            // here. The data flag belongs with a valid position: a reader that sees the flag goes
            // to this file and offset.
            pindex->nFile = pos.nFile;
            pindex->nBlockDataPos = pos.nPos;
            pindex->nStatus |= BLOCK_HAVE_DATA;
            chainActive.SetTip(pindex);
        }
        FlushBlockFile();
    }

    // A transaction from outside paying the amounts to the scripts.
    static CTransaction Payment(const std::vector<std::pair<CScript, CAmount>>& vOutputs)
    {
        CMutableTransaction mtx;
        mtx.nVersion = 1;
        mtx.vin.emplace_back(FreshOutPoint(), CScript() << OP_1);
        // The pairs hold script then amount, while an output is built from amount then script.
        for (const auto& output : vOutputs)
            mtx.vout.emplace_back(output.second, output.first);
        return CTransaction(mtx);
    }

    // Connects a block holding the transactions on top of pprev (the tip by default) and tells the wallet.
    CBlockIndex* ConnectBlock(const std::vector<CTransaction>& vtx, CBlockIndex* pprev = nullptr)
    {
        // Bypasses validation and storage: the block gets an index entry and becomes the tip, but
        // is not written to the block files, so a rescan needs AppendStoredBlocksPaying instead.
        // When pprev is not the tip, the chain switches to the new branch without the wallet being
        // told of the blocks left behind.
        LOCK(cs_main);
        if (!pprev) pprev = chainActive.Tip();
        // Each block takes a new salt, so two empty blocks on the same parent are not built from
        // identical arguments.
        const CBlock block = MakeBlock(pprev, vtx, m_nSalt++);
        CBlockIndex* pindex = AddToBlockIndex(block);
        // The tip moves before the wallet is told, so that the wallet already finds the block in
        // the active chain when it handles the transactions.
        chainActive.SetTip(pindex);
        for (const CTransaction& tx : vtx)
            m_wallet->SyncTransaction(tx, pindex, &block);
        return pindex;
    }
    void ConnectEmptyBlocks(int n)
    {
        for (int i = 0; i < n; i++)
            ConnectBlock({});
    }

    // The wallet must hold the transaction: GetWalletTx gives null for an unknown hash, and the
    // result is used unchecked.
    int Depth(const uint256& hash)
    {
        LOCK2(cs_main, m_wallet->cs_walletData);
        return m_wallet->GetWalletTx(hash)->GetDepthInMainChain();
    }

    // Counts exact pairs of hash and status, over everything recorded since set-up.
    int Count(const uint256& hash, ChangeType status) const
    {
        int n = 0;
        for (const auto& change : m_vChanges)
            if (change.first == hash && change.second == status) n++;
        return n;
    }

    // In order of arrival; the fixture does not empty it between steps of a test.
    std::vector<std::pair<uint256, ChangeType>> m_vChanges;
    boost::signals2::scoped_connection m_conn;
    uint32_t m_nSalt = 1000;
    std::vector<std::string> m_vArgsSet;
};

// Adds what spending needs: keys in the pool, since each created payment reserves one for change,
// and a fixed transaction version. Fund and Create supply the coin and the payment, and
// ExpectSignaturesVerify checks the result independently of the signing code.
class WalletSpendTest : public WalletTest
{
protected:
    void SetUp() override
    {
        WalletTest::SetUp();
        SetTestArg("-txversion", "2");
        m_wallet->TopUpKeyPool(5);
    }

    // A confirmed coin of the wallet.
    CTransaction Fund(CAmount nValue)
    {
        // The payment's block counts as one confirmation and the ten empty ones bring the depth to
        // 11. The coin is output 0 of the returned transaction.
        const CTransaction pay = Payment({{NewScript(), nValue}});
        ConnectBlock({pay});
        ConnectEmptyBlocks(10);
        return pay;
    }

    // The change position is passed by value, so the place the wallet chose does not reach the
    // caller. Tests that need it call CreateTransaction directly.
    bool Create(const std::vector<CRecipient>& vecSend, CWalletTx& wtx, CReserveKey& reservekey, CAmount& nFee,
                std::string& strError, int nChangePos = -1)
    {
        return m_wallet->CreateTransaction(vecSend, wtx, reservekey, nFee, nChangePos, strError);
    }

    // Each input's signature, checked by the script interpreter and again by python3's cryptography package.
    void ExpectSignaturesVerify(const CWalletTx& wtx)
    {
        std::string strLines;
        for (unsigned int i = 0; i < wtx.vin.size(); i++) {
            // The spent output is looked up in the wallet itself, so every input has to spend a
            // transaction the wallet holds.
            const CWalletTx* prev = m_wallet->GetWalletTx(wtx.vin[i].prevout.hash);
            ASSERT_NE(prev, nullptr);
            const CTxOut& spent = prev->vout[wtx.vin[i].prevout.n];
            ScriptError err;
            EXPECT_TRUE(VerifyScript(wtx.vin[i].scriptSig, spent.scriptPubKey, SCRIPT_FLAGS_STANDARD,
                                     TransactionSignatureChecker(&wtx, i, spent.nValue), &err))
                << "input " << i << ": " << ScriptErrorString(err);
            EXPECT_EQ(wtx.vin[i].nSequence, 4294967294U);

            // A pay-to-key-hash input: the signature with its hash-type byte, then the public key.
            std::vector<std::vector<unsigned char>> vPushes;
            CScript::const_iterator pc = wtx.vin[i].scriptSig.begin();
            opcodetype opcode;
            std::vector<unsigned char> vch;
            while (wtx.vin[i].scriptSig.GetOp(pc, opcode, vch))
                vPushes.push_back(vch);
            ASSERT_EQ(vPushes.size(), 2U);
            ASSERT_EQ(vPushes[0].back(), SIGHASH_ALL);
            const uint256 hash = SignatureHash(spent.scriptPubKey, wtx, i, SIGHASH_ALL, spent.nValue);
            // One line per input: public key, signature without its hash-type byte, and the signed
            // hash, all in hex. The hash is written in its stored byte order, not the reversed
            // order used for display.
            strLines += HexStr(vPushes[1]) + " " + HexStr(vPushes[0].begin(), vPushes[0].end() - 1) + " " +
                        HexStr(hash.begin(), hash.end()) + "\n";
        }
        const fs::path pathIn = m_pathRoot / "signatures.txt";
        {
            // The inner scope closes the file, so that its contents are complete before the
            // command reads them.
            std::ofstream file(pathIn.string());
            file << strLines;
        }
        std::string strOut;
        ASSERT_EQ(RunCommand(strprintf("%s %s/src/test/data/ecdsa_verify.py < %s", CORVANE_TEST_PYTHON,
                                       CORVANE_SOURCE_DIR, pathIn.string()),
                             &strOut),
                  0);
        std::string strExpected;
        // One "ok" per input is expected, so a missing line fails the comparison just as a
        // different verdict does.
        for (size_t i = 0; i < wtx.vin.size(); i++)
            strExpected += "ok\n";
        EXPECT_EQ(strOut, strExpected);
    }
};

// Tests loading from files whose records are chosen one by one: Add serialises the pairs, MakeFile
// turns them into a database, and StoredTx prepares transactions with a given time and order.
class WalletLoadTest : public WalletTest
{
protected:
    typedef std::vector<std::pair<CDataStream, CDataStream>> Records;

    // Key and value are serialised with the disk settings, so the bytes match what the wallet
    // reads back from its file.
    template <typename K, typename V> static void Add(Records& records, const K& key, const V& value)
    {
        CDataStream ssKey(SERIALIZE_DISK, CLIENT_VERSION);
        ssKey << key;
        CDataStream ssValue(SERIALIZE_DISK, CLIENT_VERSION);
        ssValue << value;
        records.emplace_back(ssKey, ssValue);
    }

    // A wallet file in the data directory holding exactly these records.
    void MakeFile(const std::string& strName, const Records& records)
    {
        const fs::path pathDump = m_pathData / (strName + ".txt");
        {
            std::ofstream dump(pathDump.string());
            // This is the text format that db5.3_load takes: bytevalue means hex, and each record
            // is a key line followed by a value line, both starting with a space. The records go
            // into the sub-database named main.
            dump << "VERSION=3\nformat=bytevalue\ndatabase=main\ntype=btree\nHEADER=END\n";
            for (const auto& record : records) {
                dump << " " << HexStr(record.first.begin(), record.first.end()) << "\n";
                dump << " " << HexStr(record.second.begin(), record.second.end()) << "\n";
            }
            dump << "DATA=END\n";
        }
        ASSERT_EQ(RunCommand("db5.3_load -f " + pathDump.string() + " " + (m_pathData / strName).string()), 0);
        // The dump is only an intermediate step, and removing it leaves just the finished wallet
        // file.
        fs::remove(pathDump);
    }

    int Load(const std::string& strName, CWallet& wallet)
    {
        bool fFirstRun = true;
        return wallet.LoadWallet(fFirstRun);
    }

    // Sets the received time and the order index directly, so a test decides them instead of the
    // clock and the wallet's own counter.
    static CWalletTx StoredTx(const CTransaction& tx, uint32_t nReceivedTime, int64_t nOrderIndex)
    {
        CWalletTx wtx(tx);
        wtx.nReceivedTime = nReceivedTime;
        wtx.nOrderIndex = nOrderIndex;
        return wtx;
    }
};

} // namespace wallet_test

#endif // CORVANE_TEST_WALLET_TEST_FIXTURE_H
