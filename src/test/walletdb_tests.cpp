/*
 * Checks how the wallet's records look as bytes, both in a real Berkeley DB file and in memory.
 * The file tests write through CWalletDB, let it go out of scope, and then have Records() flush
 * the file and hand it to a reader that does not share the wallet's serializer. The in-memory
 * tests compare DiskHex() output with hand-built hex and feed such hex back through FromDiskHex().
 * Some tests depend on process-wide state, namely the accounting entry number, the update counter
 * and the fault injector, so they reset it or measure its change.
 */
#include "wallet/walletdb.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "ecc_suite.h"
#include "key/base58.h"
#include "key/cashaddrenc.h"
#include "key/dstencode.h"
#include "script/standard.h"
#include "tx_test_util.h"
#include "util/tinyformat.h"
#include "util/utilstrencodings.h"
#include "wallet/crypter.h"
#include "wallet/wallet.h"
#include "wallet_test_util.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

const std::string FILE_NAME = "wallet.dat";

// Byte forms written out by hand, so that the expectations do not come from the serializer under test.
std::string Text(const std::string& str) { return strprintf("%02x", str.size()) + HexStr(str); }
// Writes the lowest nBytes bytes of n as hex, least significant byte first, which is the order
// integers have on disk. For example, Le(60000, 4) takes 0xea60 apart into "60ea0000".
std::string Le(uint64_t n, int nBytes)
{
    std::string strHex;
    for (int i = 0; i < nBytes; i++)
        strHex += strprintf("%02x", (n >> (8 * i)) & 0xff);
    return strHex;
}
// The cast to an unsigned 32-bit value wraps negative numbers into two's complement, so Int32(-1)
// gives "ffffffff", the form of an unset order index or block position.
std::string Int32(int64_t n) { return Le(static_cast<uint32_t>(n), 4); }
std::string Int64(int64_t n) { return Le(static_cast<uint64_t>(n), 8); }
// The length prefix is a single byte, which matches the compact size format for lengths below 253.
// A compressed key of 33 bytes starts with "21" and an uncompressed one of 65 bytes with "41".
std::string PubKeyBytes(const CPubKey& pubkey) { return strprintf("%02x", pubkey.size()) + HexStr(pubkey); }

// Serializes with the same stream type and version that the expected strings assume: records that
// carry a stream version get CLIENT_VERSION, which the tests spell as Int32(CLIENT_VERSION).
template <typename T> std::string DiskHex(const T& obj)
{
    CDataStream ss(SERIALIZE_DISK, CLIENT_VERSION);
    ss << obj;
    return HexStr(ss.begin(), ss.end());
}

// Parses a whole record into a default-constructed object and expects the stream to be used up, so
// a reader that stops short of the end fails the test. The check is an EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value.
template <typename T> T FromDiskHex(const std::string& strHex)
{
    CDataStream ss(ParseHex(strHex), SERIALIZE_DISK, CLIENT_VERSION);
    T obj;
    ss >> obj;
    EXPECT_TRUE(ss.empty()) << "bytes left after " << strHex;
    return obj;
}

// The flag decides the size of the public key, 33 bytes when compressed and 65 when not, so tests
// can cover both lengths of the records filed under it.
CKey NewKey(bool fCompressed)
{
    CKey key;
    key.MakeNewKey(fCompressed);
    return key;
}

class WalletDbTest : public WithECC<WalletDbFixture>
{
protected:
    // Call this after the CWalletDB that wrote the records has gone out of scope, as the tests
    // here do. The flush comes first because the file is then read from outside the wallet's own
    // database handles.
    std::vector<UniValue> Records()
    {
        FlushFiles();
        EXPECT_TRUE(VerifiedByTool(m_pathData / FILE_NAME));
        return ReadWalletRecords(m_pathData / FILE_NAME);
    }
};

// Fills the wallet's own fields with values that differ from one another and from the defaults, so
// a swapped or dropped field shows up. The file test and the in-memory round trip both rely on
// these exact numbers.
CWalletTx SampleWalletTx()
{
    CWalletTx wtx(SmallTx(1));
    // The first and last bytes differ, so a hash stored in the wrong byte order would not compare
    // equal.
    wtx.hashInBlock = uint256S("aa00000000000000000000000000000000000000000000000000000000000055");
    wtx.nPosInBlock = 3;
    wtx.mapTxInfo["comment"] = "for the rent";
    wtx.vOrderEntries.emplace_back("Message", "thanks");
    wtx.fReceivedTimeIsTxTime = 1;
    wtx.nReceivedTime = 1500000000;
    wtx.nSmartTime = 1500000123;
    wtx.fCreatedHere = 1;
    wtx.strSourceAccount = "savings";
    wtx.nOrderIndex = 9;
    return wtx;
}

// Every record the wallet writes, read back from the file by Berkeley DB's own dump tool and decoded by the
// independent reader: the keys and simple values byte for byte, the composite values field by field, and no
// byte of any record left unaccounted for.
TEST_F(WalletDbTest, EveryRecordReadsBackIndependently)
{
    const CKey key = NewKey(true);
    const CPubKey pubkey = key.GetPubKey();
    // An uncompressed key, so that the "key", "keymeta" and "pool" records are also seen with a
    // 65-byte public key.
    const CKey keyOld = NewKey(false);
    const CPubKey pubkeyOld = keyOld.GetPubKey();
    const CKey keyCrypted = NewKey(true);
    const CPubKey pubkeyCrypted = keyCrypted.GetPubKey();
    const CTxDestination dest = pubkey.GetID();
    const std::string strAddress = EncodeLegacyAddr(dest, Params());
    const CScript script = GetScriptForDestination(dest);
    // A one-of-one multisig script. Its length is 1 + (1 + 33) + 1 + 1 = 37 bytes, so the
    // "cscript" value below starts with "25".
    const CScript redeemScript = CScript() << OP_1 << std::vector<unsigned char>(pubkey.begin(), pubkey.end()) << OP_1
                                           << OP_CHECKMULTISIG;

    CKeyMetadata meta(1600000000);
    meta.strKeyPath = "m/0'/0'/4'";
    meta.idKeyPathMaster = pubkeyOld.GetID();
    CKeyMetadata metaBasic(1500000000);
    // With the basic version the record ends after the creation time. The expected "keymeta" value
    // for pubkeyOld is therefore just the version and the time, while the one for pubkey goes on
    // with the key path and the master key id.
    metaBasic.nMetaVersion = CKeyMetadata::VERSION_BASIC;
    CMasterKey masterKey;
    masterKey.vchEncryptedKey = std::vector<unsigned char>(48, 0xe1);
    masterKey.vchKeySalt = ParseHex("0102030405060708");
    masterKey.nDeriveIterations = 31337;
    CHDChain chain;
    chain.nExternalChildCounter = 42;
    chain.idHDMasterKey = pubkeyOld.GetID();
    CKeyPool pool(pubkeyOld);
    pool.nPoolTime = 1400000000;
    CAccount account;
    account.vchAccountPubKey = pubkey;
    CAccountingEntry entry;
    entry.strAccountName = "savings";
    // Negative on purpose, to see that the sign survives the 64-bit form.
    entry.nAmountDelta = -250000000;
    entry.nEntryTime = 1450000000;
    entry.strOtherAccountName = "spending";
    entry.strEntryComment = "moved";
    entry.nEntryOrderIndex = 7;
    const CWalletTx wtx = SampleWalletTx();
    const uint256 hashTip = uint256S("77000000000000000000000000000000000000000000000000000000000000ff");
    const std::vector<unsigned char> vchCrypted(48, 0xc7);
    // The backend writer numbers entries from this global, and the table below expects the key of
    // the entry to end in Int64(1). Without the reset the number would depend on which tests ran
    // earlier in the process.
    nAccountingEntryNumber = 0;
    {
        // The inner scope closes the database before Records() reads the file.
        CWalletDB db(FILE_NAME, "cr+");
        ASSERT_TRUE(db.WriteName(dest, "rent"));
        ASSERT_TRUE(db.WritePurpose(dest, "receive"));
        ASSERT_TRUE(db.WriteDestData(dest, "rr0", "request"));
        ASSERT_TRUE(db.WriteTx(wtx));
        ASSERT_TRUE(db.WriteAccountingEntry_Backend(entry));
        ASSERT_TRUE(db.WriteAccount("savings", account));
        ASSERT_TRUE(db.WriteWatchOnly(script));
        ASSERT_TRUE(db.WriteKey(pubkey, key.GetPrivKey(), meta));
        ASSERT_TRUE(db.WriteKey(pubkeyOld, keyOld.GetPrivKey(), metaBasic));
        ASSERT_TRUE(db.WriteMasterKey(1, masterKey));
        ASSERT_TRUE(db.WriteCryptedKey(pubkeyCrypted, vchCrypted, meta));
        ASSERT_TRUE(db.WriteDefaultKey(pubkey));
        ASSERT_TRUE(db.WritePool(5, pool));
        ASSERT_TRUE(db.WriteMinVersion(60000));
        ASSERT_TRUE(db.WriteCScript(CScriptID(redeemScript), redeemScript));
        ASSERT_TRUE(db.WriteOrderPosNext(12));
        ASSERT_TRUE(db.WriteHDChain(chain));
        ASSERT_TRUE(db.WriteBestBlock(CBlockLocator({hashTip})));
    }
    const std::vector<UniValue> vRecords = Records();
    // The 18 calls above make 22 records: the two WriteKey calls and WriteCryptedKey each add a
    // "keymeta" record, and WriteBestBlock writes both "bestblock" and "bestblock_nomerkle". The
    // last one is the "version" record, which no call here names.
    ASSERT_EQ(vRecords.size(), 23u);
    for (const UniValue& record : vRecords) {
        EXPECT_EQ(record["key_rest"].get_str(), "") << record.write();
        EXPECT_EQ(record["value_rest"].get_str(), "") << record.write();
    }

    // Keys and values whose bytes the table fixes outright: (type, key hex, value hex).
    const std::string strVersion = Int32(CLIENT_VERSION);
    const std::string strPub = PubKeyBytes(pubkey);
    // An empty third string means that the value is checked field by field further down. In the
    // literal parts, "30" is the length 48 in hex, "31" is the character '1', and the closing "00"
    // of "mkey" is an empty parameter vector. The "key" records are not listed, since the loop at
    // the end of the test covers them.
    const std::vector<std::vector<std::string>> vExact = {
        {"name", Text("name") + Text(strAddress), Text("rent")},
        {"purpose", Text("purpose") + Text(strAddress), Text("receive")},
        {"destdata", Text("destdata") + Text(strAddress) + Text("rr0"), Text("request")},
        {"tx", Text("tx") + HexStr(wtx.GetHash()), ""},
        {"acentry", Text("acentry") + Text("savings") + Int64(1), ""},
        {"acc", Text("acc") + Text("savings"), strVersion + strPub},
        {"watchs", Text("watchs") + strprintf("%02x", script.size()) + HexStr(script), "31"},
        {"mkey", Text("mkey") + Int32(1),
         "30" + HexStr(masterKey.vchEncryptedKey) + "08" + "0102030405060708" + Int32(0) + Int32(31337) + "00"},
        {"ckey", Text("ckey") + PubKeyBytes(pubkeyCrypted), "30" + HexStr(vchCrypted)},
        {"defaultkey", Text("defaultkey"), strPub},
        {"pool", Text("pool") + Int64(5), strVersion + Int64(1400000000) + PubKeyBytes(pubkeyOld)},
        {"version", Text("version"), strVersion},
        {"minversion", Text("minversion"), Int32(60000)},
        {"cscript", Text("cscript") + HexStr(CScriptID(redeemScript)),
         strprintf("%02x", redeemScript.size()) + HexStr(redeemScript)},
        {"orderposnext", Text("orderposnext"), Int64(12)},
        {"hdchain", Text("hdchain"), Int32(1) + Int32(42) + HexStr(pubkeyOld.GetID())},
        {"bestblock", Text("bestblock"), strVersion + "00"},
        {"bestblock_nomerkle", Text("bestblock_nomerkle"), strVersion + "01" + HexStr(hashTip)},
        {"keymeta", Text("keymeta") + PubKeyBytes(pubkeyOld), Int32(1) + Int64(1500000000)},
        {"keymeta", Text("keymeta") + strPub,
         Int32(10) + Int64(1600000000) + Text("m/0'/0'/4'") + HexStr(pubkeyOld.GetID())},
    };
    for (const auto& vCase : vExact) {
        // Records are found by their full key, not by position or type: the order in the file is
        // not the order of this table, and "keymeta" occurs more than once.
        const auto it = std::find_if(vRecords.begin(), vRecords.end(), [&vCase](const UniValue& record) {
            return record["key_hex"].get_str() == vCase[1];
        });
        // This has to stop the test, because the iterator is dereferenced right after it.
        ASSERT_NE(it, vRecords.end()) << vCase[0] << " key " << vCase[1];
        EXPECT_EQ((*it)["type"].get_str(), vCase[0]);
        if (!vCase[2].empty()) {
            EXPECT_EQ((*it)["value_hex"].get_str(), vCase[2]) << vCase[0];
        }
    }

    // Taken as a copy, because the vector returned by RecordsOfType() is a temporary and a
    // reference into it would dangle. at() throws if there is no such record, where an index would
    // be undefined behaviour.
    const UniValue tx = RecordsOfType(vRecords, "tx").at(0);
    EXPECT_EQ(tx["txid"].get_str(), tx["key_txid"].get_str());
    EXPECT_EQ(tx["version"].get_int(), 1);
    EXPECT_EQ(tx["time"].get_int64(), 0x5d5c5b5a);
    // HexStr gives the bytes in stored order. GetHex would print them reversed and not match.
    EXPECT_EQ(tx["block_hash"].get_str(), HexStr(wtx.hashInBlock));
    EXPECT_EQ(tx["branch"].size(), 0u);
    EXPECT_EQ(tx["pos"].get_int(), 3);
    EXPECT_EQ(tx["earlier"].size(), 0u);
    // Three fields of the object travel inside the map on disk: the source account as
    // "fromaccount", the order index as "n" and the smart time as "timesmart". They stand beside
    // the "comment" that the sample put there, in sorted order.
    EXPECT_EQ(tx["map"].write(),
              R"({"comment":"for the rent","fromaccount":"savings","n":"9","timesmart":"1500000123"})");
    EXPECT_EQ(tx["order_form"].write(), R"([["Message","thanks"]])");
    EXPECT_EQ(tx["time_received_is_tx_time"].get_int(), 1);
    EXPECT_EQ(tx["time_received"].get_int64(), 1500000000);
    EXPECT_EQ(tx["from_me"].get_int(), 1);
    EXPECT_EQ(tx["spent"].get_int(), 0);

    const UniValue acentry = RecordsOfType(vRecords, "acentry").at(0);
    EXPECT_EQ(acentry["stream_version"].get_int(), CLIENT_VERSION);
    EXPECT_EQ(acentry["amount"].get_int64(), -250000000);
    EXPECT_EQ(acentry["time"].get_int64(), 1450000000);
    EXPECT_EQ(acentry["other"].get_str(), "spending");
    // The order index has no field of its own on disk. It follows the comment text after a zero
    // byte, as a map of one pair: "6d6f766564" for "moved", then "00", "01", "016e" for "n" and
    // "0137" for "7".
    EXPECT_EQ(acentry["comment_field"].get_str(), HexStr(std::string("moved")) + "00" + "01" + Text("n") + Text("7"));

    for (const UniValue& plain : RecordsOfType(vRecords, "key")) {
        EXPECT_TRUE(plain["check_ok"].get_bool()) << plain.write();
        EXPECT_TRUE(plain["derives"].get_bool()) << plain.write();
        // The two plain keys can come in either order, so the expected secret is chosen by the
        // public key found in the record.
        const CKey& keyExpected = plain["pubkey"].get_str() == HexStr(pubkey) ? key : keyOld;
        EXPECT_EQ(plain["secret"].get_str(), HexStr(keyExpected.begin(), keyExpected.end()));
    }
}

// Whichever text of an address the user gave, its records are filed under the same legacy address.
TEST_F(WalletDbTest, AddressRecordsUseTheLegacyText)
{
    const CTxDestination dest = NewKey(true).GetPubKey().GetID();
    {
        CWalletDB db(FILE_NAME, "cr+");
        // Both texts decode to the same destination, so the second write lands on the key of the
        // first and replaces its value. One record with the later name must remain.
        ASSERT_TRUE(db.WriteName(DecodeDestination(EncodeCashAddr(dest, Params())), "from cash address"));
        ASSERT_TRUE(db.WriteName(DecodeDestination(EncodeLegacyAddr(dest, Params())), "from legacy address"));
    }
    const std::vector<UniValue> vNames = RecordsOfType(Records(), "name");
    ASSERT_EQ(vNames.size(), 1u);
    EXPECT_EQ(vNames[0]["address"].get_str(), EncodeLegacyAddr(dest, Params()));
    EXPECT_EQ(vNames[0]["text"].get_str(), "from legacy address");
}

// Which operations count as wallet writes for the flush thread, and which refuse.
TEST_F(WalletDbTest, WriteCountingAndRefusals)
{
    const CKey key = NewKey(true);
    const CPubKey pubkey = key.GetPubKey();
    const CTxDestination dest = pubkey.GetID();
    CWalletDB db(FILE_NAME, "cr+");
    // Leaves a "keymeta" record for this key, which the later WriteKey case needs in order to be
    // refused.
    ASSERT_TRUE(db.WriteKey(pubkey, key.GetPrivKey(), CKeyMetadata(1)));
    // nCounted is how far nWalletDBUpdated must move during the operation. It is independent of
    // the result: a refused WriteKey still counts once, while WriteMinVersion succeeds without
    // counting. The cases share one open database and run in the order given.
    const struct {
        const char* pszOperation;
        std::function<bool()> operation;
        bool fResult;
        unsigned int nCounted;
    } cases[] = {
        {"WriteName", [&] { return db.WriteName(dest, "x"); }, true, 1},
        {"WriteName of no destination", [&] { return db.WriteName(CNoDestination(), "x"); }, false, 0},
        {"EraseName of no destination", [&] { return db.EraseName(CNoDestination()); }, false, 0},
        {"WritePurpose of no destination", [&] { return db.WritePurpose(CNoDestination(), "x"); }, false, 0},
        {"WriteDestData of no destination", [&] { return db.WriteDestData(CNoDestination(), "k", "v"); }, false, 0},
        {"WriteKey of a key with metadata", [&] { return db.WriteKey(pubkey, key.GetPrivKey(), CKeyMetadata(2)); },
         false, 1},
        {"WriteBestBlock", [&] { return db.WriteBestBlock(CBlockLocator()); }, true, 1},
        {"WriteMinVersion", [&] { return db.WriteMinVersion(60000); }, true, 0},
        {"WriteAccount", [&] { return db.WriteAccount("a", CAccount()); }, true, 0},
        {"WriteAccountingEntry", [&] { return db.WriteAccountingEntry(3, CAccountingEntry()); }, true, 0},
        {"ReadPool",
         [&] {
             CKeyPool pool;
             return db.ReadPool(1, pool);
         },
         false, 0},
        {"ErasePool of a missing record", [&] { return db.ErasePool(1); }, true, 1},
        {"EraseTx of a missing record", [&] { return db.EraseTx(uint256()); }, true, 1},
        {"EraseWatchOnly of a missing record", [&] { return db.EraseWatchOnly(CScript()); }, true, 1},
        {"EraseName of a missing record", [&] { return db.EraseName(CKeyID()); }, true, 1},
        {"ErasePurpose of a missing record", [&] { return db.ErasePurpose(CKeyID()); }, true, 1},
        {"EraseDestData of a missing record", [&] { return db.EraseDestData(CKeyID(), "k"); }, true, 1},
        {"WriteCScript twice",
         [&] { return db.WriteCScript(uint160(), CScript()) && db.WriteCScript(uint160(), CScript()); }, false, 2},
    };
    for (const auto& c : cases) {
        // The counter is global and keeps growing, so the difference is compared and not the value
        // itself. In the "WriteCScript twice" case the difference of 2 also shows that the first
        // write succeeded, since && would otherwise have skipped the second.
        const unsigned int nBefore = nWalletDBUpdated;
        EXPECT_EQ(c.operation(), c.fResult) << c.pszOperation;
        EXPECT_EQ(nWalletDBUpdated - nBefore, c.nCounted) << c.pszOperation;
    }
    CKeyMetadata metaRead;
    ASSERT_TRUE(db.Read(std::make_pair(std::string("keymeta"), pubkey), metaRead));
    EXPECT_EQ(metaRead.nCreationTime, 1) << "the refused WriteKey left the first record alone";
}

TEST_F(WalletDbTest, WriteKeyNeedsNewMetadata)
{
    const CKey key = NewKey(true);
    {
        CWalletDB db(FILE_NAME, "cr+");
        // Metadata without any key is enough to make WriteKey refuse. It is stored with the
        // generic Write, which lets the test create this state directly.
        ASSERT_TRUE(db.Write(std::make_pair(std::string("keymeta"), key.GetPubKey()), CKeyMetadata(5)));
        EXPECT_FALSE(db.WriteKey(key.GetPubKey(), key.GetPrivKey(), CKeyMetadata(6)));
    }
    // The refusal must not leave a "key" record without matching metadata behind.
    EXPECT_TRUE(RecordsOfType(Records(), "key").empty());
}

// The encrypted copy of a key replaces every plain one: afterwards the file holds the "ckey" record and the
// updated metadata, and neither a "key" nor a legacy "wkey" record of that key.
TEST_F(WalletDbTest, WriteCryptedKeyRemovesThePlainRecords)
{
    const CKey key = NewKey(true);
    const CPubKey pubkey = key.GetPubKey();
    const std::vector<unsigned char> vchCrypted(48, 0x5a);
    {
        CWalletDB db(FILE_NAME, "cr+");
        ASSERT_TRUE(db.WriteKey(pubkey, key.GetPrivKey(), CKeyMetadata(100)));
        CWalletKey wkey;
        wkey.vchWalletKeyPriv = key.GetPrivKey();
        // The wallet reads "wkey" records but has no call that writes them, so one is put in place
        // by hand with the same key layout.
        ASSERT_TRUE(db.Write(std::make_pair(std::string("wkey"), pubkey), wkey));
        ASSERT_TRUE(db.WriteCryptedKey(pubkey, vchCrypted, CKeyMetadata(200)));
    }
    const std::vector<UniValue> vRecords = Records();
    EXPECT_TRUE(RecordsOfType(vRecords, "key").empty());
    EXPECT_TRUE(RecordsOfType(vRecords, "wkey").empty());
    ASSERT_EQ(RecordsOfType(vRecords, "ckey").size(), 1u);
    EXPECT_EQ(RecordsOfType(vRecords, "ckey")[0]["encrypted"].get_str(), HexStr(vchCrypted));
    ASSERT_EQ(RecordsOfType(vRecords, "keymeta").size(), 1u);
    // The time 200 replaces the 100 stored by WriteKey. Unlike WriteKey, the encrypted write has
    // to overwrite metadata that already exists.
    EXPECT_EQ(RecordsOfType(vRecords, "keymeta")[0]["created"].get_int64(), 200);
}

// When a plain record cannot be erased, the key stays readable in the file: the write must fail, so that the
// encryption it is part of fails too.
TEST_F(WalletDbTest, WriteCryptedKeyFailsWhenPlainRecordsStay)
{
    for (const char* pszType : {"key", "wkey"}) {
        SCOPED_TRACE(pszType);
        // A new key for each pass, because both passes use the same file and WriteKey refuses a
        // key whose metadata is already there.
        const CKey key = NewKey(true);
        CWalletDB db(FILE_NAME, "cr+");
        ASSERT_TRUE(db.WriteKey(key.GetPubKey(), key.GetPrivKey(), CKeyMetadata(1)));
        // Builds the exact bytes of the database key, so that the injected error hits the erasing
        // of this one record type and nothing else.
        CDataStream ssKey(SERIALIZE_DISK, CLIENT_VERSION);
        ssKey << std::make_pair(std::string(pszType), key.GetPubKey());
        const std::string strKey = ssKey.str();
        // Zero lets an operation go on, and EIO makes the chosen delete fail. strKey is captured
        // by value, so the injector does not depend on the local variable. In the "wkey" pass no
        // such record exists, and the failing delete alone has to make the write fail.
        SetDbFaultInjector([strKey](DbFaultPoint point, const std::string& strWhat) {
            return point == DbFaultPoint::DEL && strWhat == strKey ? EIO : 0;
        });
        EXPECT_FALSE(db.WriteCryptedKey(key.GetPubKey(), std::vector<unsigned char>(48, 1), CKeyMetadata(2)));
        // The injector is global and would otherwise stay active for the next pass and later
        // tests. The check above is an EXPECT, so this line is reached even when it fails.
        SetDbFaultInjector(nullptr);
    }
}

TEST_F(WalletDbTest, BestBlockPrefersAnOldLocator)
{
    const CBlockLocator locatorOld({uint256S("01"), uint256S("02")});
    const CBlockLocator locatorNew({uint256S("03")});
    CWalletDB db(FILE_NAME, "cr+");
    // Stores an empty locator under "bestblock" and the real one under "bestblock_nomerkle".
    // ReadBestBlock falls back to the second while the first is empty, and returns the first as
    // soon as it holds hashes, as the direct write below shows.
    ASSERT_TRUE(db.WriteBestBlock(locatorNew));
    CBlockLocator locator;
    ASSERT_TRUE(db.ReadBestBlock(locator));
    EXPECT_EQ(locator.vBlockHashes, locatorNew.vBlockHashes) << "this system leaves \"bestblock\" empty";
    ASSERT_TRUE(db.Write(std::string("bestblock"), locatorOld));
    ASSERT_TRUE(db.ReadBestBlock(locator));
    EXPECT_EQ(locator.vBlockHashes, locatorOld.vBlockHashes);
}

TEST_F(WalletDbTest, AccountsAndAccountingEntryNumbers)
{
    CWalletDB db(FILE_NAME, "cr+");
    CAccount account;
    // Starts with a valid key, so that the invalid key expected after the failed read can only
    // come from ReadAccount itself.
    account.vchAccountPubKey = NewKey(true).GetPubKey();
    EXPECT_FALSE(db.ReadAccount("none", account));
    EXPECT_FALSE(account.vchAccountPubKey.IsValid()) << "a missing account leaves an invalid key";

    nAccountingEntryNumber = 0;
    CAccountingEntry entry;
    entry.strAccountName = "a";
    ASSERT_TRUE(db.WriteAccountingEntry_Backend(entry));
    // The same entry is written twice on purpose. The number is part of the record key and goes up
    // before it is used, so the two land under 1 and 2 and do not overwrite each other.
    ASSERT_TRUE(db.WriteAccountingEntry_Backend(entry));
    EXPECT_EQ(nAccountingEntryNumber, 2u);
    CAccountingEntry entryRead;
    EXPECT_TRUE(
        db.Read(std::make_pair(std::string("acentry"), std::make_pair(std::string("a"), uint64_t(1))), entryRead));
    EXPECT_TRUE(
        db.Read(std::make_pair(std::string("acentry"), std::make_pair(std::string("a"), uint64_t(2))), entryRead));
}

//
// The byte forms of the wallet's own records, in memory
//

TEST(WalletRecordFormTest, TransactionTimeFollowsTheVersion)
{
    const struct {
        int32_t nVersion;
        bool fTime;
    } cases[] = {{0, true}, {1, true}, {2, false}, {3, false}};
    for (const auto& c : cases) {
        const CWalletTx wtx(SmallTx(c.nVersion));
        const std::string strHex = DiskHex(wtx);
        const std::string strVersion = Int32(c.nVersion);
        // Sixteen hex digits are the first 8 bytes. After the 4-byte version come either the 4
        // bytes of the time, "5a5b5c5d", or, in versions without one, the input count "01" and the
        // first 3 bytes of HASH_A.
        EXPECT_EQ(strHex.substr(0, 16), strVersion + (c.fTime ? Int32(0x5d5c5b5a) : "01" + HexStr(HASH_A).substr(0, 6)))
            << c.nVersion;
        const CWalletTx wtxRead = FromDiskHex<CWalletTx>(strHex);
        // The time is not stored for versions 2 and 3, so it must read back as zero.
        EXPECT_EQ(wtxRead.nTime, c.fTime ? 0x5d5c5b5au : 0u) << c.nVersion;
        EXPECT_EQ(wtxRead.GetHash(), wtx.GetHash());
    }
}

TEST(WalletRecordFormTest, WalletTransactionTail)
{
    // Order index -1, smart time 0 and no source account: the map on disk holds "fromaccount" alone.
    const CWalletTx wtx(SmallTx(2));
    const std::string strTx = SerializedHex(static_cast<const CTransaction&>(wtx));
    // After the transaction come the block hash, an empty branch, the position -1, no earlier
    // transactions, a map of one pair with an empty value, an empty order form, two 32-bit times
    // fields of zero, and the two closing flag bytes.
    const std::string strExpected = strTx + std::string(64, '0') + "00" + Int32(-1) + "00" + "01" +
                                    Text("fromaccount") + "00" + "00" + Int32(0) + Int32(0) + "00" + "00";
    EXPECT_EQ(DiskHex(wtx), strExpected);
    const CWalletTx wtxRead = FromDiskHex<CWalletTx>(strExpected);
    EXPECT_EQ(wtxRead.nOrderIndex, -1);
    EXPECT_EQ(wtxRead.nSmartTime, 0u);
    EXPECT_TRUE(wtxRead.mapTxInfo.empty());
    EXPECT_EQ(wtxRead.nPosInBlock, -1);

    // A stored Merkle branch and earlier transactions are read and dropped; "version" and "spent" leave the map.
    const std::string strMerkleTx = strTx + std::string(64, '0') + "00" + Int32(-1);
    // "02" and 128 digits are a branch of two 32-byte hashes, Int32(4) is the position, and "01"
    // announces one earlier transaction, which has its own hash, branch and position. The map then
    // holds three pairs, and 77 is the time received. The reader has to step over the dropped
    // parts exactly, or the later fields would shift.
    const std::string strStored = strTx + HASH_A.GetHex() + "02" + std::string(128, '1') + Int32(4) + "01" +
                                  strMerkleTx + "03" + Text("spent") + Text("1") + Text("timesmart") +
                                  Text("4294967297") + Text("version") + Text("1") + "00" + Int32(0) + Int32(77) +
                                  "01" + "01";
    const CWalletTx wtxStored = FromDiskHex<CWalletTx>(strStored);
    EXPECT_EQ(wtxStored.nPosInBlock, 4);
    EXPECT_TRUE(wtxStored.mapTxInfo.empty());
    // 4294967297 is 2^32 + 1, so the low 32 bits leave 1.
    EXPECT_EQ(wtxStored.nSmartTime, 1u) << "cut to 32 bits";
    EXPECT_EQ(wtxStored.nReceivedTime, 77u);
    EXPECT_EQ(wtxStored.fCreatedHere, 1);

    // Writing leaves the object as it was.
    const CWalletTx wtxFull = SampleWalletTx();
    DiskHex(wtxFull);
    // The written map has four pairs, as the extra fields are added to "comment" for the disk
    // form. The object in memory must still have just the one.
    EXPECT_EQ(wtxFull.mapTxInfo.size(), 1u);
    const CWalletTx wtxRound = FromDiskHex<CWalletTx>(DiskHex(wtxFull));
    EXPECT_EQ(wtxRound.mapTxInfo, wtxFull.mapTxInfo);
    EXPECT_EQ(wtxRound.strSourceAccount, "savings");
    EXPECT_EQ(wtxRound.nOrderIndex, 9);
    EXPECT_EQ(wtxRound.nSmartTime, 1500000123u);
    EXPECT_EQ(wtxRound.hashInBlock, wtxFull.hashInBlock);
}

TEST(WalletRecordFormTest, AccountingEntryCommentField)
{
    // The zero byte and the map appear when there is an order index or a value to store, and are
    // left out when there is nothing to add. An index of -1 counts as none. Carried bytes follow
    // the map as they are, without a length.
    const struct {
        const char* pszCase;
        int64_t nOrderIndex;
        mapValue_t mapValues;
        std::vector<unsigned char> vchExtra;
        std::string strFieldHex;
    } cases[] = {
        {"no order index, nothing carried", -1, {}, {}, HexStr(std::string("note"))},
        {"order index only", 7, {}, {}, HexStr(std::string("note")) + "00" + "01" + Text("n") + Text("7")},
        {"values and carried bytes",
         -1,
         {{"x", "y"}},
         {0xde, 0xad},
         HexStr(std::string("note")) + "00" + "01" + Text("x") + Text("y") + "dead"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        CAccountingEntry entry;
        entry.nAmountDelta = 5;
        entry.nEntryTime = 6;
        entry.strOtherAccountName = "o";
        entry.strEntryComment = "note";
        entry.nEntryOrderIndex = c.nOrderIndex;
        entry.mapEntryValues = c.mapValues;
        entry.vchEntryExtra = c.vchExtra;
        const std::string strField = c.strFieldHex;
        // Two hex digits make one byte, hence the division. In the last case the field is 4 + 1 +
        // 1 + 2 + 2 + 2 = 12 bytes, so its prefix is "0c".
        const std::string strExpected =
            Int32(CLIENT_VERSION) + Int64(5) + Int64(6) + Text("o") + strprintf("%02x", strField.size() / 2) + strField;
        EXPECT_EQ(DiskHex(entry), strExpected);
        const CAccountingEntry entryRead = FromDiskHex<CAccountingEntry>(strExpected);
        EXPECT_EQ(entryRead.strEntryComment, "note");
        EXPECT_EQ(entryRead.nEntryOrderIndex, c.nOrderIndex);
        EXPECT_EQ(entryRead.mapEntryValues, c.mapValues);
        EXPECT_EQ(entryRead.vchEntryExtra, c.vchExtra);
    }
    // A field longer than any reader takes is refused on reading.
    CAccountingEntry entryLong;
    // This is 2^16 + 1 bytes. Writing is expected to go through, and the exception must come from
    // the read.
    entryLong.strEntryComment = std::string(65537, 'c');
    CDataStream ss(SERIALIZE_DISK, CLIENT_VERSION);
    ss << entryLong;
    CAccountingEntry entryRead;
    EXPECT_THROW(ss >> entryRead, std::ios_base::failure);
}

// Reading starts from the defaults, so a record of an older, shorter form never keeps stale fields.
TEST(WalletRecordFormTest, ReadingStartsFromDefaults)
{
    // The object is filled first and then read into, which FromDiskHex() could not test because it
    // starts from a fresh one. The stored form has just the version and the time, so the path and
    // the master key id must be cleared by the reader.
    CKeyMetadata meta(1);
    meta.strKeyPath = "m";
    meta.idKeyPathMaster = CKeyID(uint160(std::vector<unsigned char>(20, 1)));
    CDataStream ssMeta(ParseHex(Int32(1) + Int64(99)), SERIALIZE_DISK, CLIENT_VERSION);
    ssMeta >> meta;
    EXPECT_EQ(meta.nMetaVersion, 1);
    EXPECT_EQ(meta.nCreationTime, 99);
    EXPECT_EQ(meta.strKeyPath, "");
    EXPECT_TRUE(meta.idKeyPathMaster.IsNull());

    CMasterKey masterKey;
    masterKey.nKdfMethod = 3;
    masterKey.vchKdfParams = {1};
    // Two empty vectors for the encrypted key and the salt, then method 0, 5 iterations and empty
    // parameters. The values 3 and {1} set above must not survive.
    CDataStream ssMaster(ParseHex("00"
                                  "00" +
                                  Int32(0) + Int32(5) + "00"),
                         SERIALIZE_DISK, CLIENT_VERSION);
    ssMaster >> masterKey;
    EXPECT_EQ(masterKey.nKdfMethod, 0u);
    EXPECT_EQ(masterKey.nDeriveIterations, 5u);
    EXPECT_TRUE(masterKey.vchKdfParams.empty());

    // Forty hex digits fill the 20-byte master key id that follows the version and the counter.
    const CHDChain chain = FromDiskHex<CHDChain>(Int32(1) + Int32(3) + std::string(40, 'a'));
    EXPECT_EQ(chain.nExternalChildCounter, 3u);
    const CWalletKey wkey =
        FromDiskHex<CWalletKey>(Int32(CLIENT_VERSION) + "02abcd" + Int64(10) + Int64(20) + Text("old key"));
    EXPECT_EQ(HexStr(wkey.vchWalletKeyPriv), "abcd");
    EXPECT_EQ(wkey.nWalletKeyExpires, 20);
    EXPECT_EQ(wkey.strWalletKeyComment, "old key");
}

} // namespace
