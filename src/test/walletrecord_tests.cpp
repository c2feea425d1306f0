#include "wallet/walletrecord.h"

#include "consensus/chain.h"
#include "ecc_suite.h"
#include "tx_test_util.h"
#include "wallet/walletdb.h"
#include "wallet_test_util.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

const std::string FILE_NAME = "wallet.dat";

// The records that the loader leaves to others: read on their own where they are used ("acc", "minversion", the
// best block, the marks of a salvage or zap and the zapped copies).
const std::set<std::string> READ_ELSEWHERE = {"acc",           "minversion", "bestblock", "bestblock_nomerkle",
                                              "rescanpending", "zappedtx"};
// Read from old files, never written.
const std::set<std::string> READ_ONLY = {"wkey"};

class WalletRecordTest : public WithECC<WalletDbFixture>
{
};

CKey NewKey()
{
    CKey key;
    key.MakeNewKey(true);
    return key;
}

// A file holding one record of each kind the writer has, every one of which the loader must either decode or
// know to be read elsewhere: a writer's new record without a decoder would be dropped at the next start without
// a word. Each decoder in the table, in turn, reads a record some writer makes.
TEST_F(WalletRecordTest, EveryWrittenRecordHasADecoder)
{
    const CKey key = NewKey();
    const CKey keyCrypted = NewKey();
    const CTxDestination dest = key.GetPubKey().GetID();
    const CScript script = GetScriptForDestination(dest);
    CAccountingEntry entry;
    entry.strAccountName = "savings";
    CMasterKey masterKey;
    masterKey.vchEncryptedKey = std::vector<unsigned char>(48, 0xe1);
    masterKey.vchKeySalt = std::vector<unsigned char>(8, 0x01);
    CAccount account;
    account.vchAccountPubKey = key.GetPubKey();
    const CWalletTx wtx(SmallTx(1));
    {
        CWalletDB db(FILE_NAME, "cr+");
        ASSERT_TRUE(db.WriteName(dest, "rent"));
        ASSERT_TRUE(db.WritePurpose(dest, "receive"));
        ASSERT_TRUE(db.WriteDestData(dest, "rr0", "request"));
        ASSERT_TRUE(db.WriteTx(wtx));
        std::vector<uint256> vTxHash;
        std::vector<CWalletTx> vWtx;
        ASSERT_EQ(db.ReadTxs(vTxHash, vWtx), WALLET_LOAD_OK);
        ASSERT_EQ(db.ZapTxs(vTxHash, vWtx, true), WALLET_LOAD_OK);
        ASSERT_TRUE(db.WriteTx(wtx));
        ASSERT_TRUE(db.WriteAccountingEntry_Backend(entry));
        ASSERT_TRUE(db.WriteAccount("savings", account));
        ASSERT_TRUE(db.WriteWatchOnly(script));
        ASSERT_TRUE(db.WriteKey(key.GetPubKey(), key.GetPrivKey(), CKeyMetadata(1600000000)));
        ASSERT_TRUE(db.WriteMasterKey(1, masterKey));
        ASSERT_TRUE(
            db.WriteCryptedKey(keyCrypted.GetPubKey(), std::vector<unsigned char>(48, 0xc7), CKeyMetadata(1600000000)));
        ASSERT_TRUE(db.WriteDefaultKey(key.GetPubKey()));
        ASSERT_TRUE(db.WritePool(5, CKeyPool(keyCrypted.GetPubKey())));
        ASSERT_TRUE(db.WriteMinVersion(60000));
        ASSERT_TRUE(db.WriteVersion(CLIENT_VERSION));
        ASSERT_TRUE(db.WriteCScript(CScriptID(script), script));
        ASSERT_TRUE(db.WriteOrderPosNext(12));
        ASSERT_TRUE(db.WriteHDChain(CHDChain()));
        ASSERT_TRUE(db.WriteBestBlock(CBlockLocator()));
        ASSERT_TRUE(db.WritePurgePending());
    }

    const std::vector<std::string> vDecoded = DecodedRecordTypes();
    const std::set<std::string> setDecoded(vDecoded.begin(), vDecoded.end());
    EXPECT_EQ(setDecoded.size(), vDecoded.size()) << "a record type stands twice in the decoder table";
    std::set<std::string> setWritten;
    CWalletDB db(FILE_NAME);
    ASSERT_EQ(db.ForEachRecord([&](CDataStream& ssKey, CDataStream& ssValue) {
        CDataStream ssType(ssKey);
        std::string strType;
        ssType >> strType;
        setWritten.insert(strType);
        if (!setDecoded.count(strType)) {
            EXPECT_TRUE(READ_ELSEWHERE.count(strType)) << "no decoder for \"" << strType << "\"";
            return;
        }
        CWalletScanState wss;
        CWalletRecord record;
        std::string strTypeRead, strErr;
        EXPECT_TRUE(DecodeWalletRecord(ssKey, ssValue, wss, strTypeRead, strErr, record)) << strType << ": " << strErr;
        EXPECT_EQ(strTypeRead, strType);
        EXPECT_EQ(strErr, "") << strType;
        EXPECT_TRUE(ssKey.empty()) << "bytes left after the key of " << strType;
    }),
              WALLET_LOAD_OK);
    for (const std::string& strType : vDecoded)
        EXPECT_TRUE(setWritten.count(strType) || READ_ONLY.count(strType)) << "no writer for \"" << strType << "\"";
    for (const std::string& strType : READ_ELSEWHERE)
        EXPECT_TRUE(setWritten.count(strType)) << "\"" << strType << "\" is no record any more";
}

} // namespace
