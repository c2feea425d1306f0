/*
 * These tests write wallet files, load them into CWallet objects and check the load result, the
 * state in memory and the records left in the file. The WalletLoadTest cases build a file record
 * by record with Add and MakeFile and then call Load. The WalletTest cases let the fixture's
 * m_wallet write the file, or a fresh start create one, and mostly destroy that wallet before
 * another object opens the file. Command line arguments, fee settings, the database environment
 * and the fault injector are shared by the whole process, so a test that changes one of them has
 * to put it back, or the change leaks into the next case.
 */
#include "wallet_test_fixture.h"

#include <gtest/gtest.h>

using namespace wallet_test;

// ---------------------------------------------------------------------------------------------------------------
// Loading files written by Berkeley DB's own loader.

TEST_F(WalletLoadTest, ResultsOfDamagedAndForeignFiles)
{
    CKey key;
    key.MakeNewKey(true);
    const CPubKey pubkey = key.GetPubKey();
    const CTransaction tx = Payment({{CScript() << OP_1, COIN_}});

    // The two version files sit on either side of the limit: 130200 still loads, and 130201, one
    // higher, is refused as too new.
    Records tooNew;
    Add(tooNew, std::string("minversion"), int32_t(130201));
    Add(tooNew, std::string("orderposnext"), int64_t(7));
    Records newest;
    Add(newest, std::string("minversion"), int32_t(130200));

    // The transaction is filed under hash 01, which is not its own hash. The load goes on with a
    // noncritical result and asks for a rescan, which can bring the transaction back from the
    // chain.
    Records badTx;
    Add(badTx, std::make_pair(std::string("tx"), uint256S("01")), StoredTx(tx, 10, 0));
    Records badName;
    // A label that claims ten bytes and holds one.
    Add(badName, std::make_pair(std::string("name"), std::string("x")), uint16_t(10));

    // Two faults in one file: the bad key decides the result, so it is corrupt and not
    // noncritical, while the bad transaction still has to switch the rescan on.
    Records badKey;
    Add(badKey, std::make_pair(std::string("key"), pubkey),
        std::make_pair(key.GetPrivKey(), uint256S("02"))); // a check hash that does not match
    Add(badKey, std::make_pair(std::string("tx"), uint256S("01")), StoredTx(tx, 10, 0));

    // A record type the loader does not know must not spoil the result, so a file with an extra
    // type still loads as OK.
    Records unknown;
    Add(unknown, std::string("bestblock"), CBlockLocator());
    Add(unknown, std::make_pair(std::string("acc"), std::string("a")), CAccount());
    Add(unknown, std::string("somethingnew"), int32_t(1));

    // The table refers to the record lists and does not copy them, so they have to be declared
    // before it and outlive the loop.
    const struct {
        const char* pszName;
        const Records& records;
        int nResult;
        bool fRescan;
    } cases[] = {
        {"toonew.dat", tooNew, WALLET_LOAD_TOO_NEW, false},  {"newest.dat", newest, WALLET_LOAD_OK, false},
        {"badtx.dat", badTx, WALLET_LOAD_NONCRITICAL, true}, {"badname.dat", badName, WALLET_LOAD_NONCRITICAL, false},
        {"badkey.dat", badKey, WALLET_LOAD_CORRUPT, true},   {"unknown.dat", unknown, WALLET_LOAD_OK, false},
    };
    for (const auto& c : cases) {
        {
            // Loading reports the need for a rescan through the process-wide argument map. Without
            // this erase, the true left by badtx.dat would still be there when badname.dat expects
            // false.
            LOCK(cs_args);
            mapArgs.erase("-rescan");
        }
        MakeFile(c.pszName, c.records);
        CWallet wallet(c.pszName);
        EXPECT_EQ(Load(c.pszName, wallet), c.nResult) << c.pszName;
        EXPECT_EQ(GetBoolArg("-rescan"), c.fRescan) << c.pszName;
    }
    {
        // The last case may leave the argument set too, and a later test would then see a rescan
        // that nobody asked for.
        LOCK(cs_args);
        mapArgs.erase("-rescan");
    }
}

// An index of -1 marks an item without a place in the order. In the first case 5 stays, the
// unplaced item takes the following 6, and the old 7 moves up by one to 8, so the next free index
// is 9. In the second the leading item takes 0, the old 0 becomes 1 and the last item gets 2,
// which leaves 3 as the next.
TEST_F(WalletLoadTest, ReorderingMovesItemsUpAroundNewIndexes)
{
    const struct {
        std::vector<int64_t> vBefore;
        std::vector<int64_t> vAfter;
        int64_t nNext;
    } cases[] = {
        {{5, -1, 7}, {5, 6, 8}, 9},
        {{-1, 0, -1}, {0, 1, 2}, 3},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::vector<CTransaction> vtx;
        Records records;
        for (size_t i = 0; i < c.vBefore.size(); i++) {
            vtx.push_back(Payment({{CScript() << OP_1, COIN_}}));
            Add(records, std::make_pair(std::string("tx"), vtx.back().GetHash()),
                StoredTx(vtx.back(), 10 * (i + 1), c.vBefore[i]));
        }
        // Each case gets a file of its own, so that no record of the previous case is loaded with
        // it.
        const std::string strName = strprintf("reorder%d.dat", n++);
        MakeFile(strName, records);
        CWallet wallet(strName);
        ASSERT_EQ(Load(strName, wallet), WALLET_LOAD_OK);
        for (size_t i = 0; i < vtx.size(); i++)
            EXPECT_EQ(wallet.GetWalletTx(vtx[i].GetHash())->nOrderIndex, c.vAfter[i]) << strName << " item " << i;
        EXPECT_EQ(ReadTxStore(wallet).nOrderPosNext, c.nNext);

        // The file says the same at the next start.
        CWallet again(strName);
        ASSERT_EQ(Load(strName, again), WALLET_LOAD_OK);
        for (size_t i = 0; i < vtx.size(); i++)
            EXPECT_EQ(again.GetWalletTx(vtx[i].GetHash())->nOrderIndex, c.vAfter[i]) << strName << " item " << i;
        EXPECT_EQ(ReadTxStore(again).nOrderPosNext, c.nNext);
    }
}

// What a wallet writes, it reads back: keys, the HD chain, the pool, transactions, the address book.
TEST_F(WalletTest, ReloadKeepsWhatWasWritten)
{
    m_wallet->SetMaxVersion(WALLET_FEATURE_HD);
    const CPubKey master = m_wallet->GenerateNewHDMasterKey();
    m_wallet->SetHDMasterKey(master);
    m_wallet->TopUpKeyPool(3);
    CPubKey key;
    ASSERT_TRUE(m_wallet->GetKeyFromPool(key));
    ASSERT_TRUE(m_wallet->SetDefaultKey(key));
    ASSERT_TRUE(m_wallet->SetAddressBook(key.GetID(), "main", "receive"));
    ASSERT_TRUE(m_wallet->AddDestData(key.GetID(), "rr0", "old"));
    // The same address and key are written twice on purpose: the reload below has to find the
    // later value.
    ASSERT_TRUE(m_wallet->AddDestData(key.GetID(), "rr0", "new"));
    const CTransaction pay = Payment({{GetScriptForDestination(key.GetID()), COIN_}});
    ConnectBlock({pay});
    ASSERT_TRUE(m_wallet->AccountMove("", "main", COIN_, "c"));
    // The pool indexes and the chain state are copied out now, because the wallet that holds them
    // is destroyed before the comparison.
    const std::set<int64_t> pool = m_wallet->KeyPool().GetKeyPoolIndexes();
    const CHDChain chain = m_wallet->KeyPool().GetHDChain();
    m_wallet.reset();

    CWallet wallet(WALLET_FILE);
    // Starts as true, so that the check for false proves that the load itself set it.
    bool fFirstRun = true;
    ASSERT_EQ(wallet.LoadWallet(fFirstRun), WALLET_LOAD_OK);
    EXPECT_FALSE(fFirstRun);
    EXPECT_EQ(wallet.GetDefaultKey(), key);
    EXPECT_TRUE(wallet.HaveKey(key.GetID()));
    EXPECT_EQ(wallet.KeyPool().GetKeyPoolIndexes(), pool);
    EXPECT_EQ(wallet.KeyPool().GetHDChain().nExternalChildCounter, chain.nExternalChildCounter);
    EXPECT_EQ(wallet.KeyPool().GetHDChain().idHDMasterKey, master.GetID());
    std::string strValue;
    ASSERT_TRUE(wallet.GetDestData(key.GetID(), "rr0", &strValue));
    EXPECT_EQ(strValue, "new");
    CAddressBookData data;
    ASSERT_TRUE(wallet.GetAddressBookEntry(key.GetID(), data));
    EXPECT_EQ(data.strLabel, "main");
    EXPECT_EQ(data.strPurpose, "receive");
    ASSERT_NE(wallet.GetWalletTx(pay.GetHash()), nullptr);
    EXPECT_EQ(ReadTxStore(wallet).vEntries.size(), 2U);
    // One transaction and the two entries that the account move wrote, one for each side, share a
    // single order: 1 + 2 = 3.
    EXPECT_EQ(ReadTxStore(wallet).nOrderedItems, 3U);
    {
        LOCK2(cs_main, wallet.cs_walletData);
        EXPECT_EQ(wallet.GetWalletTx(pay.GetHash())->GetDepthInMainChain(), 1);
    }

    // Zapping takes every transaction out of the file.
    std::vector<CWalletTx> vWtx;
    // The removed transactions are handed back through vWtx. The two accounting entries are not
    // among them, hence one element.
    EXPECT_EQ(wallet.ZapWalletTx(vWtx), WALLET_LOAD_OK);
    ASSERT_EQ(vWtx.size(), 1U);
    EXPECT_EQ(vWtx[0].GetHash(), pay.GetHash());
    // A second object has to read the file again, so this checks the records on disk and not what
    // the first wallet still holds in memory.
    CWallet zapped(WALLET_FILE);
    ASSERT_EQ(zapped.LoadWallet(fFirstRun), WALLET_LOAD_OK);
    EXPECT_EQ(ReadTxStore(zapped).nTxs, 0U);
}

// A zap that stops at its first erase (as a crash would) has already marked the file for a rescan and set the
// transaction's metadata aside; a zap without metadata drops what earlier zaps set aside.
TEST_F(WalletTest, ZapMarksTheFileBeforeItErases)
{
    ConnectBlock({Payment({{NewScript(), COIN_}})});
    m_wallet.reset();
    // The reader takes the wallet file itself, so the environment is flushed first; otherwise
    // recent writes might still be in the logs alone. A multiset keeps the number of records of
    // each type, so a duplicate would show.
    const auto types = [this]() {
        bitdb.Flush(false);
        std::multiset<std::string> result;
        for (const UniValue& record : ReadWalletRecords(m_pathData / WALLET_FILE))
            result.insert(record["type"].get_str());
        return result;
    };
    // The cases run in order on one file, and each starts from what the previous one left. The
    // first fails to erase "tx" but has already added the other two records, the second removes
    // "tx", and the third drops "zappedtx". The rescan mark outlives all three, since no load has
    // acted on it in between.
    const struct {
        const char* pszCase;
        bool fKeepMetadata;
        bool fEraseFails;
        WalletLoadResult result;
        std::multiset<std::string> setLeft;
    } cases[] = {
        {"interrupted -zapwallettxes=1", true, true, WALLET_LOAD_CORRUPT, {"rescanpending", "tx", "zappedtx"}},
        {"-zapwallettxes=1 again", true, false, WALLET_LOAD_OK, {"rescanpending", "zappedtx"}},
        {"-zapwallettxes=2", false, false, WALLET_LOAD_OK, {"rescanpending"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        const bool fEraseFails = c.fEraseFails;
        SetDbFaultInjector([fEraseFails](DbFaultPoint point, const std::string& strWhat) {
            // A serialized string starts with its length, so the key of a transaction record
            // begins with the byte 2 and then "tx". Comparing three bytes picks out those records
            // and leaves types such as "zappedtx" alone.
            return fEraseFails && point == DbFaultPoint::DEL && strWhat.compare(0, 3, "\x02tx") == 0 ? EIO : 0;
        });
        CWallet wallet(WALLET_FILE);
        std::vector<CWalletTx> vWtx;
        EXPECT_EQ(wallet.ZapWalletTx(vWtx, c.fKeepMetadata), c.result);
        SetDbFaultInjector(nullptr);
        std::multiset<std::string> setLeft;
        // The file also holds keys and other records that a zap does not concern; they are left
        // out of the comparison.
        for (const std::string& strType : types())
            if (strType == "tx" || strType == "zappedtx" || strType == "rescanpending") setLeft.insert(strType);
        EXPECT_EQ(setLeft, c.setLeft);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Backups.

TEST_F(WalletTest, BackupNeverOverwritesTheWalletAndIsPrivate)
{
    NewKey();
    const fs::path pathWallet = m_pathData / WALLET_FILE;
    const fs::path pathLink = m_pathRoot / "link.dat";
    fs::create_symlink(pathWallet, pathLink);
    // Opening the wallet as its own copy target could cut it short, so its size is compared after
    // the refused attempts.
    const uintmax_t nSizeBefore = fs::file_size(pathWallet);

    // The file itself, the directory that holds it, and a link to it.
    for (const fs::path& dest : {pathWallet, m_pathData, pathLink})
        EXPECT_FALSE(m_wallet->BackupWallet(dest.string())) << dest;
    EXPECT_EQ(fs::file_size(pathWallet), nSizeBefore);

    const fs::path pathBackups = m_pathRoot / "backups";
    fs::create_directories(pathBackups);
    {
        // An older backup of the same name is already there. Unlike the wallet itself, it may be
        // replaced.
        std::ofstream old((pathBackups / WALLET_FILE).string());
        old << "an older backup";
    }
    // The destination is a directory, so the copy goes into it under the wallet's own file name.
    ASSERT_TRUE(m_wallet->BackupWallet(pathBackups.string()));
    const fs::path pathBackup = pathBackups / WALLET_FILE;
    EXPECT_TRUE(VerifiedByTool(pathBackup));
    // The mask leaves the permission bits alone; 0600 lets the owner read and write and gives
    // group and others nothing.
    EXPECT_EQ(fs::status(pathBackup).permissions() & 0777, 0600);
    EXPECT_EQ(std::distance(fs::directory_iterator(pathBackups), fs::directory_iterator()), 1)
        << "no temporary file is left behind";

    // The copy loads as a wallet of its own.
    fs::copy_file(pathBackup, m_pathData / "restored.dat");
    CWallet restored("restored.dat");
    bool fFirstRun;
    EXPECT_EQ(restored.LoadWallet(fFirstRun), WALLET_LOAD_OK);
}

// ---------------------------------------------------------------------------------------------------------------
// Start-up.

TEST_F(WalletTest, KeysOnlySalvageKeepsKeysAndTheChain)
{
    m_wallet->SetMaxVersion(WALLET_FEATURE_HD);
    m_wallet->SetHDMasterKey(m_wallet->GenerateNewHDMasterKey());
    m_wallet->TopUpKeyPool(2);
    ConnectBlock({Payment({{NewScript(), COIN_}})});
    m_wallet.reset();
    // Salvage works on the file through a newly opened environment, so the one the wallet used is
    // shut down first and no old handle stays on the file.
    ResetEnvironment();
    ASSERT_TRUE(bitdb.Open(m_pathData));

    // The last argument asks for keys only.
    ASSERT_TRUE(CWalletDB::Recover(bitdb, WALLET_FILE, true));
    bitdb.Flush(false);
    std::set<std::string> types;
    for (const UniValue& record : ReadWalletRecords(m_pathData / WALLET_FILE))
        types.insert(record["type"].get_str());
    // Transactions, pool entries and key metadata are gone. The added rescan mark makes up for the
    // lost transactions, which can be found again on the chain.
    EXPECT_EQ(types, (std::set<std::string>{"key", "hdchain", "rescanpending"}));
    bool fBackup = false;
    // Searching backwards from position 0 can match at the very start alone, so this tests whether
    // the name begins with "wallet.".
    for (fs::directory_iterator it(m_pathData); it != fs::directory_iterator(); ++it)
        fBackup |= it->path().filename().string().rfind("wallet.", 0) == 0 && it->path().extension() == ".bak";
    EXPECT_TRUE(fBackup) << "the damaged file is kept aside";

    // The salvaged file loads; its keys have no birth times left.
    CWallet wallet(WALLET_FILE);
    bool fFirstRun;
    EXPECT_EQ(wallet.LoadWallet(fFirstRun), WALLET_LOAD_OK);
    // With no birth time known, the earliest time becomes 1, so a rescan does not skip old blocks
    // as made before the keys.
    EXPECT_EQ(wallet.GetEarliestKeyTime(), 1);
    EXPECT_TRUE(wallet.IsHDEnabled());
}

// Salvage builds a separate copy and swaps it in when it is complete. Here a write into the copy
// fails, so the call must return false, remove the copy and leave the wallet file as it was.
TEST_F(WalletTest, SalvageSwapsInOnlyAWholeCopy)
{
    ConnectBlock({Payment({{NewScript(), COIN_}})});
    m_wallet.reset();
    ResetEnvironment();
    ASSERT_TRUE(bitdb.Open(m_pathData));
    const fs::path pathCopy = m_pathData / SalvageCopyName(WALLET_FILE);
    {
        std::ofstream stale(pathCopy.string());
        stale << "the start of a copy that a crash cut short";
    }
    // The length byte 3 in front of "key" limits the fault to plain key records; the key of a
    // "keymeta" record starts with 7 and passes.
    SetDbFaultInjector([](DbFaultPoint point, const std::string& strWhat) {
        return point == DbFaultPoint::PUT && strWhat.compare(0, 4, "\x03key") == 0 ? ENOSPC : 0;
    });
    EXPECT_FALSE(CWalletDB::Recover(bitdb, WALLET_FILE, true));
    SetDbFaultInjector(nullptr);

    // This covers both the stale copy planted above and the one that the failed run began.
    EXPECT_FALSE(fs::exists(pathCopy));
    for (fs::directory_iterator it(m_pathData); it != fs::directory_iterator(); ++it)
        EXPECT_NE(it->path().extension(), ".bak") << "nothing was swapped, so nothing was set aside";
    std::set<std::string> types;
    for (const UniValue& record : ReadWalletRecords(m_pathData / WALLET_FILE))
        types.insert(record["type"].get_str());
    // A keys-only salvage drops both of these types, so finding them shows that the file was not
    // replaced.
    EXPECT_TRUE(types.count("tx") && types.count("keymeta")) << "the file is the one from before the salvage";
}

TEST_F(WalletTest, FirstStartMakesAnHdWalletWithItsDefaultKey)
{
    // The fixture's wallet and its environment are closed first, because the start-up code under
    // test opens the database itself for another file.
    m_wallet.reset();
    ResetEnvironment();
    SetTestArg("-wallet", "first.dat");
    ASSERT_TRUE(CWallet::Verify());
    ASSERT_TRUE(CWallet::InitLoadWallet());
    ASSERT_NE(pwalletMain, nullptr);
    CWallet* wallet = pwalletMain;
    // The wallet is taken off the validation signals here, before it is unloaded further down.
    UnregisterValidationInterface(wallet);

    EXPECT_TRUE(wallet->IsHDEnabled());
    EXPECT_EQ(wallet->GetFeatureVersion(), WALLET_FEATURE_HD);
    const CPubKey defaultKey = wallet->GetDefaultKey();
    ASSERT_TRUE(defaultKey.IsValid());
    CKeyMetadata meta;
    ASSERT_TRUE(wallet->GetKeyMetadata(defaultKey.GetID(), meta));
    EXPECT_EQ(meta.strKeyPath, "m/0'/0'/0'");
    std::set<int64_t> expected;
    // Indexes 2 to 101 make 100 keys. Index 1 is missing because the first key, the one at the
    // first derivation path, left the pool to become the default key.
    for (int64_t i = 2; i <= 101; i++)
        expected.insert(i);
    EXPECT_EQ(wallet->KeyPool().GetKeyPoolIndexes(), expected);
    CAddressBookData data;
    ASSERT_TRUE(wallet->GetAddressBookEntry(defaultKey.GetID(), data));
    EXPECT_EQ(data.strLabel, "");
    EXPECT_EQ(data.strPurpose, "receive");
    EXPECT_TRUE(wallet->GetBroadcastTransactions());
    CWallet::UnloadMainWallet();

    // A later start may not switch HD off.
    SetTestArg("-usehd", "0");
    // The file from the first start still exists and is an HD wallet, so the option contradicts
    // it. The start must fail with a message and leave no main wallet behind.
    EXPECT_FALSE(CWallet::InitLoadWallet());
    EXPECT_EQ(pwalletMain, nullptr);
    ASSERT_FALSE(m_vMessages.empty());
    EXPECT_EQ(m_vMessages.back(), "Error loading first.dat: You can't disable HD on a already existing HD wallet");
}

TEST_F(WalletTest, StartUpRefusesBadOptions)
{
    const struct {
        const char* pszName;
        const char* pszValue;
        bool fOk;
    } cases[] = {
        {"-mintxfee", "0", false},          {"-mintxfee", "abc", false}, {"-mintxfee", "0.001", true},
        {"-paytxfee", "0", false},          {"-paytxfee", "0.2", true},  {"-fallbackfee", "x", false},
        {"-maxtxfee", "0.00000001", false}, {"-maxtxfee", "20", true},
    };
    for (const auto& c : cases) {
        SetTestArg(c.pszName, c.pszValue);
        EXPECT_EQ(CWallet::ParameterInteraction(), c.fOk) << c.pszName << "=" << c.pszValue;
        LOCK(cs_args);
        // Each option is removed after its check, so that a refused value cannot make the next
        // case fail as well.
        mapArgs.erase(c.pszName);
    }
    // Accepted values are stored in process-wide fee settings, which are set back here so that
    // later tests do not work with them.
    CWallet::minTxFee = CFeeRate(10000);
    payTxFee = CFeeRate(10000);
    maxTxFee = 100000000;

    // A wallet name with a directory in it is refused.
    SetTestArg("-wallet", "sub/wallet.dat");
    EXPECT_FALSE(CWallet::Verify());
}

TEST_F(WalletLoadTest, OldTransactionLayoutsAreUpgradedOrRepaired)
{
    const CTransaction upgraded = Payment({{CScript() << OP_1, COIN_}});
    const CTransaction repaired = Payment({{CScript() << OP_1, 2 * COIN_}});
    const CTransaction current = Payment({{CScript() << OP_1, 3 * COIN_}});
    Records records;
    {
        // The value is put together by hand because old records carry more after the transaction:
        // the flag, one further byte and the source account. Add writes a single value.
        CWalletTx wtx = StoredTx(upgraded, 10, 0);
        wtx.fReceivedTimeIsTxTime = 31500;
        CDataStream ssKey(SERIALIZE_DISK, CLIENT_VERSION);
        ssKey << std::make_pair(std::string("tx"), upgraded.GetHash());
        CDataStream ssValue(SERIALIZE_DISK, CLIENT_VERSION);
        ssValue << wtx << char(1) << char(0) << std::string("savings");
        records.emplace_back(ssKey, ssValue);
    }
    {
        CWalletTx wtx = StoredTx(repaired, 20, 1);
        // 31703 is the last number taken for a version. Nothing follows this transaction, so there
        // is no flag to recover and the load sets it to 0.
        wtx.fReceivedTimeIsTxTime = 31703;
        Add(records, std::make_pair(std::string("tx"), repaired.GetHash()), wtx);
    }
    {
        // Just outside the old range: a value kept as it is.
        CWalletTx wtx = StoredTx(current, 30, 2);
        wtx.fReceivedTimeIsTxTime = 31704;
        Add(records, std::make_pair(std::string("tx"), current.GetHash()), wtx);
    }
    MakeFile("oldtx.dat", records);

    const struct {
        const CTransaction& tx;
        uint32_t nFlag;
        const char* pszAccount;
    } cases[] = {
        {upgraded, 1, "savings"},
        {repaired, 0, ""},
        {current, 31704, ""},
    };
    // The first load converts the records and writes them back; the second reads the converted
    // ones and must arrive at the same values.
    for (int nLoad = 0; nLoad < 2; nLoad++) {
        CWallet wallet("oldtx.dat");
        ASSERT_EQ(Load("oldtx.dat", wallet), WALLET_LOAD_OK) << "load " << nLoad;
        for (const auto& c : cases) {
            const CWalletTx* pwtx = wallet.GetWalletTx(c.tx.GetHash());
            ASSERT_NE(pwtx, nullptr);
            EXPECT_EQ(pwtx->fReceivedTimeIsTxTime, c.nFlag) << "load " << nLoad << " " << c.tx.GetHash().GetHex();
            EXPECT_EQ(pwtx->strSourceAccount, c.pszAccount) << "load " << nLoad;
        }
    }
    // Searching the text of each stored record shows that the old version number has left the file
    // and was not merely corrected in memory.
    for (const UniValue& record : RecordsOfType(ReadWalletRecords(m_pathData / "oldtx.dat"), "tx"))
        EXPECT_EQ(record.write().find("31500"), std::string::npos) << record.write();
}

// Encrypted keys in a file of version 0.4 or 0.5 were written with a broken key pool: the loader asks for a
// rewrite, which drops every pool record and keeps the keys.
TEST_F(WalletLoadTest, OldEncryptedFileNeedsRewriteWithoutItsPool)
{
    CKey key;
    key.MakeNewKey(true);
    const CPubKey pubkey = key.GetPubKey();
    const struct {
        int32_t nVersion;
        int nResult;
    } cases[] = {
        {40000, WALLET_LOAD_NEEDS_REWRITE},
        {50000, WALLET_LOAD_NEEDS_REWRITE},
        {60000, WALLET_LOAD_OK},
    };
    for (const auto& c : cases) {
        Records records;
        Add(records, std::string("version"), c.nVersion);
        // The encrypted secret is plain filler and there is no master key record. That is enough,
        // because loading does not decrypt it.
        Add(records, std::make_pair(std::string("ckey"), pubkey), std::vector<unsigned char>(48, 7));
        // The pool entry names the same key as the encrypted record, so the checks below can tell
        // that dropping the entry does not take the key with it.
        Add(records, std::make_pair(std::string("pool"), int64_t(1)), CKeyPool(pubkey));
        const std::string strName = strprintf("crypted%d.dat", c.nVersion);
        MakeFile(strName, records);
        {
            CWallet wallet(strName);
            EXPECT_EQ(Load(strName, wallet), c.nResult) << c.nVersion;
            // The pool must be empty in memory as well as in the file, or the wallet could still
            // hand out a key from the broken pool.
            EXPECT_EQ(wallet.CountPoolKeys(), c.nResult == WALLET_LOAD_OK ? 1U : 0U) << c.nVersion;
        }
        // The wallet is closed by now, and the flush brings its changes into the file before the
        // records are read from it directly.
        bitdb.Flush(false);
        const std::vector<UniValue> vRecords = ReadWalletRecords(m_pathData / strName);
        EXPECT_EQ(RecordsOfType(vRecords, "pool").size(), c.nResult == WALLET_LOAD_OK ? 1U : 0U) << c.nVersion;
        EXPECT_EQ(RecordsOfType(vRecords, "ckey").size(), 1U) << c.nVersion;
    }
}

// A key's birth is its recorded creation time; without one, two hours before the first block that pays it, or
