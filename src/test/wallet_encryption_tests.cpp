#include "wallet_test_fixture.h"

#include <gtest/gtest.h>

using namespace wallet_test;

// ---------------------------------------------------------------------------------------------------------------
// Encryption, unlocking and passphrase change.

namespace {

const SecureString PASSPHRASE("correct horse");

// Every record type in the wallet file, with its count.
std::map<std::string, int> RecordTypes(const std::string& strFile)
{
    std::map<std::string, int> mapTypes;
    CWalletDB walletdb(strFile, "r");
    std::unique_ptr<CDBCursor> cursor = walletdb.OpenCursor();
    if (!cursor) return mapTypes;
    while (true) {
        CDataStream ssKey(SERIALIZE_DISK, CLIENT_VERSION);
        CDataStream ssValue(SERIALIZE_DISK, CLIENT_VERSION);
        if (walletdb.ReadAtCursor(*cursor, ssKey, ssValue) != 0) break;
        std::string strType;
        ssKey >> strType;
        mapTypes[strType]++;
    }
    return mapTypes;
}

// Whether the bytes occur in any file under the directory.
bool AnyFileHolds(const fs::path& pathDir, const std::string& strNeedle)
{
    for (fs::recursive_directory_iterator it(pathDir), end; it != end; ++it) {
        if (!fs::is_regular_file(it->path())) continue;
        std::ifstream file(it->path().string(), std::ios::binary);
        const std::string strContent((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (strContent.find(strNeedle) != std::string::npos) return true;
    }
    return false;
}

} // namespace

TEST(WalletCryptTest, IterationArithmeticIsWideAndFloored)
{
    const uint64_t nMax = std::numeric_limits<unsigned int>::max();
    // {rounds, milliseconds, scaled}
    const std::vector<std::tuple<uint64_t, int64_t, uint64_t>> vScale = {
        {25000, 250, 10000},       // a slow machine
        {25000, 25, 100000},       // a fast one
        {25000, 0, 2500000},       // too fast to measure: no division by zero
        {25000, -3, 2500000},      // a clock that stepped back
        {50000000, 100, 50000000}, // n x 100 beyond 32 bits must not wrap
        {nMax, 1, nMax},           // capped at what a record holds
        {nMax * 4, 400, nMax / 4}, // rounds beyond what a record holds count as the cap
    };
    for (const auto& row : vScale)
        EXPECT_EQ(ScaleDeriveIterations(std::get<0>(row), std::get<1>(row)), std::get<2>(row))
            << std::get<0>(row) << " rounds in " << std::get<1>(row) << " ms";

    // {estimate, rescaled, settled}
    const std::vector<std::tuple<uint64_t, uint64_t, unsigned int>> vSettle = {
        {10000, 10000, 25000}, // 250 ms for 25,000 rounds ends at the floor
        {0, 0, 25000},
        {30000, 50000, 40000},
        {nMax, nMax, static_cast<unsigned int>(nMax)}, // the sum needs 33 bits
        {nMax * 2, 0, static_cast<unsigned int>(nMax / 2)},
    };
    for (const auto& row : vSettle)
        EXPECT_EQ(SettleDeriveIterations(std::get<0>(row), std::get<1>(row)), std::get<2>(row))
            << std::get<0>(row) << " and " << std::get<1>(row);
}

TEST_F(WalletTest, EncryptionLeavesNoPlainKeyOnDisk)
{
    m_wallet->SetMaxVersion(WALLET_FEATURE_LATEST);
    const CPubKey masterBefore = m_wallet->GenerateNewHDMasterKey();
    m_wallet->SetHDMasterKey(masterBefore);
    m_wallet->TopUpKeyPool(3);
    const CPubKey pubkey = NewKey();
    CKey key;
    ASSERT_TRUE(m_wallet->GetKey(pubkey.GetID(), key));
    const std::string strRaw(key.begin(), key.end());
    const std::string strHex = HexStr(key.begin(), key.end());
    ResetEnvironment();
    ASSERT_TRUE(AnyFileHolds(m_pathData, strRaw)); // the scan does find a plain key

    int nNotified = 0;
    boost::signals2::scoped_connection conn =
        m_wallet->NotifyLockStateChanged.connect([&](CCryptoKeyStore*) { nNotified++; });
    ASSERT_TRUE(m_wallet->EncryptWallet(PASSPHRASE));
    EXPECT_GT(nNotified, 0);
    EXPECT_TRUE(m_wallet->IsCrypted());
    EXPECT_TRUE(m_wallet->IsLocked());
    EXPECT_GE(m_wallet->GetFeatureVersion(), WALLET_FEATURE_CRYPT);
    EXPECT_FALSE(m_wallet->EncryptWallet(PASSPHRASE));
    EXPECT_FALSE(m_wallet->EncryptWallet(SecureString("another")));
    const std::map<unsigned int, CMasterKey> mapKeys = m_wallet->GetMasterKeys();
    ASSERT_EQ(mapKeys.size(), 1U);
    EXPECT_EQ(mapKeys.begin()->first, 1U);
    EXPECT_GE(mapKeys.begin()->second.nDeriveIterations, 25000U);
    // A new seed: the old one was plain in the file.
    EXPECT_NE(m_wallet->KeyPool().GetHDChain().idHDMasterKey, masterBefore.GetID());

    CKey keyLocked;
    EXPECT_FALSE(m_wallet->GetKey(pubkey.GetID(), keyLocked));
    EXPECT_FALSE(m_wallet->Unlock(SecureString("wrong")));
    EXPECT_TRUE(m_wallet->IsLocked());

    // One derivation, tuned to about a tenth of a second here; the floor may make it longer on a slow machine.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_wallet->Unlock(PASSPHRASE));
    const int64_t nMillis =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(nMillis, 1000);
    if (mapKeys.begin()->second.nDeriveIterations > 25000U) {
        EXPECT_GT(nMillis, 20);
    }
    CKey keyAfter;
    ASSERT_TRUE(m_wallet->GetKey(pubkey.GetID(), keyAfter));
    EXPECT_TRUE(keyAfter == key);
    m_wallet->Lock();

    m_wallet.reset();
    ResetEnvironment();
    const std::map<std::string, int> mapTypes = RecordTypes(WALLET_FILE);
    EXPECT_EQ(mapTypes.count("key"), 0U);
    EXPECT_EQ(mapTypes.count("wkey"), 0U);
    EXPECT_GE(mapTypes.at("ckey"), 5);
    EXPECT_EQ(mapTypes.at("mkey"), 1);
    ResetEnvironment();
    EXPECT_FALSE(AnyFileHolds(m_pathData, strRaw));
    EXPECT_FALSE(AnyFileHolds(m_pathData, strHex));
    std::string strHexUpper = strHex;
    std::transform(strHexUpper.begin(), strHexUpper.end(), strHexUpper.begin(), ::toupper);
    EXPECT_FALSE(AnyFileHolds(m_pathData, strHexUpper));

    // The file alone opens with the passphrase.
    CWallet wallet(WALLET_FILE);
    bool fFirstRun = true;
    ASSERT_EQ(wallet.LoadWallet(fFirstRun), WALLET_LOAD_OK);
    EXPECT_TRUE(wallet.IsLocked());
    EXPECT_FALSE(wallet.Unlock(SecureString("wrong")));
    ASSERT_TRUE(wallet.Unlock(PASSPHRASE));
    ASSERT_TRUE(wallet.GetKey(pubkey.GetID(), keyAfter));
    EXPECT_TRUE(keyAfter == key);
}

TEST_F(WalletTest, EncryptionThatTheFileRefusesStopsTheNodeAndKeepsThePlainFile)
{
    const CPubKey pubkey = NewKey();
    CKey key;
    ASSERT_TRUE(m_wallet->GetKey(pubkey.GetID(), key));
    FailWritesOf("ckey");
    const bool fShutdownBefore = fRequestShutdown;
    EXPECT_FALSE(m_wallet->EncryptWallet(PASSPHRASE));
    EXPECT_TRUE(ShutdownRequested());
    fRequestShutdown = fShutdownBefore;
    SetDbFaultInjector(nullptr);
    // Half converted in memory: it must hand out and accept no key.
    EXPECT_TRUE(m_wallet->IsLocked());
    CKey keyOut;
    EXPECT_FALSE(m_wallet->GetKey(pubkey.GetID(), keyOut));
    EXPECT_THROW(NewKey(), std::runtime_error);
    m_wallet.reset();
    ResetEnvironment();

    const std::map<std::string, int> mapTypes = RecordTypes(WALLET_FILE);
    EXPECT_EQ(mapTypes.count("mkey"), 0U);
    EXPECT_EQ(mapTypes.count("ckey"), 0U);
    CWallet wallet(WALLET_FILE);
    bool fFirstRun = true;
    ASSERT_EQ(wallet.LoadWallet(fFirstRun), WALLET_LOAD_OK);
    EXPECT_FALSE(wallet.IsCrypted());
    ASSERT_TRUE(wallet.GetKey(pubkey.GetID(), keyOut));
    EXPECT_TRUE(keyOut == key);
}

// An encryption whose purge of the plain keys the disk refuses: the rename that would put the rewritten copy in place
// fails as it would without room for the copy.
class WalletPurgeTest : public WalletTest
{
protected:
    static void FailRewrites()
    {
        SetDbFaultInjector([](DbFaultPoint point, const std::string& strWhat) {
            return point == DbFaultPoint::RENAME && strWhat == WALLET_FILE ? ENOSPC : 0;
        });
    }

    // Encrypts without room for the purge, after making keys whose plain records reach the file's pages.
    void EncryptWithoutRoom()
    {
        for (int i = 0; i < 20; i++) {
            CKey key;
            EXPECT_TRUE(m_wallet->GetKey(NewKey().GetID(), key));
            m_vKeys.push_back(key);
        }
        ResetEnvironment();
        FailRewrites();
        const bool fShutdownBefore = fRequestShutdown;
        EXPECT_FALSE(m_wallet->EncryptWallet(PASSPHRASE));
        EXPECT_TRUE(ShutdownRequested());
        fRequestShutdown = fShutdownBefore;
        EXPECT_NE(GetMiscWarning().find("plain keys could not be purged"), std::string::npos) << GetMiscWarning();
        SetMiscWarning("");
        EXPECT_TRUE(m_wallet->IsCrypted());
        EXPECT_TRUE(m_wallet->IsPlainKeyPurgePending());
    }

    // Whether the raw secret of any of those keys is in a file under the directory.
    bool AnySecretIn(const fs::path& pathDir) const
    {
        return std::any_of(m_vKeys.begin(), m_vKeys.end(),
                           [&](const CKey& key) { return AnyFileHolds(pathDir, std::string(key.begin(), key.end())); });
    }

    void ExpectPurged(CWallet& wallet)
    {
        EXPECT_FALSE(wallet.IsPlainKeyPurgePending());
        EXPECT_FALSE(AnySecretIn(m_pathData));
        EXPECT_EQ(RecordTypes(WALLET_FILE).count("purgepending"), 0U);
        ASSERT_TRUE(wallet.Unlock(PASSPHRASE));
        for (const CKey& key : m_vKeys) {
            CKey keyAfter;
            ASSERT_TRUE(wallet.GetKey(key.GetPubKey().GetID(), keyAfter));
            EXPECT_TRUE(keyAfter == key);
        }
    }

    std::vector<CKey> m_vKeys;
};

TEST_F(WalletPurgeTest, LoadFinishesThePurgeBeforeTheWalletIsUsed)
{
    EncryptWithoutRoom();
    m_wallet.reset();
    ResetEnvironment();
    EXPECT_EQ(RecordTypes(WALLET_FILE).count("purgepending"), 1U);
    ResetEnvironment();
    ASSERT_TRUE(AnySecretIn(m_pathData)); // what the purge is for

    // Every load tries again and refuses the wallet while the purge cannot be done.
    {
        CWallet wallet(WALLET_FILE);
        bool fFirstRun = false;
        EXPECT_EQ(wallet.LoadWallet(fFirstRun), WALLET_LOAD_FAILED);
        EXPECT_TRUE(wallet.IsPlainKeyPurgePending());
    }
    ResetEnvironment();
    SetDbFaultInjector(nullptr);
    CWallet wallet(WALLET_FILE);
    bool fFirstRun = true;
    ASSERT_EQ(wallet.LoadWallet(fFirstRun), WALLET_LOAD_OK);
    ExpectPurged(wallet);
}

TEST_F(WalletPurgeTest, BackupPurgesFirstOrMakesNoCopy)
{
    EncryptWithoutRoom();
    const fs::path pathBackup = m_pathRoot / "backup.dat";
    EXPECT_FALSE(m_wallet->BackupWallet(pathBackup.string()));
    EXPECT_FALSE(fs::exists(pathBackup));

    SetDbFaultInjector(nullptr);
    ASSERT_TRUE(m_wallet->BackupWallet(pathBackup.string()));
    EXPECT_FALSE(AnySecretIn(m_pathRoot)); // the backup lies beside the data directory
    ExpectPurged(*m_wallet);
}

TEST_F(WalletTest, PassphraseChangeKeepsTheLockState)
{
    // A plain wallet has no passphrase to change, and stays plain: locking it on the way would leave a
    // crypted store without a master key.
    EXPECT_FALSE(m_wallet->ChangeWalletPassphrase(PASSPHRASE, SecureString("new")));
    EXPECT_FALSE(m_wallet->IsCrypted());
    NewKey();

    const CPubKey pubkey = NewKey();
    ASSERT_TRUE(m_wallet->EncryptWallet(PASSPHRASE));
    const CMasterKey kBefore = m_wallet->GetMasterKeys().at(1);

    struct Case {
        bool fUnlockedBefore;
        bool fRightOld;
        bool fResult;
        bool fLockedAfter;
    };
    const std::vector<Case> vCases = {
        {false, true, true, true},
        {true, true, true, false},
        {false, false, false, true},
        {true, false, false, true},
    };
    SecureString strCurrent = PASSPHRASE;
    int nChange = 0;
    for (const Case& c : vCases) {
        SCOPED_TRACE(testing::Message() << "unlocked " << c.fUnlockedBefore << ", right old " << c.fRightOld);
        if (c.fUnlockedBefore) {
            ASSERT_TRUE(m_wallet->Unlock(strCurrent));
        } else {
            m_wallet->Lock();
        }
        const SecureString strNew("changed " + std::to_string(++nChange));
        EXPECT_EQ(m_wallet->ChangeWalletPassphrase(c.fRightOld ? strCurrent : SecureString("wrong"), strNew),
                  c.fResult);
        EXPECT_EQ(m_wallet->IsLocked(), c.fLockedAfter);
        if (c.fResult) strCurrent = strNew;
        const std::map<unsigned int, CMasterKey> mapKeys = m_wallet->GetMasterKeys();
        ASSERT_EQ(mapKeys.size(), 1U);
        EXPECT_EQ(mapKeys.at(1).vchKeySalt, kBefore.vchKeySalt);
        EXPECT_GE(mapKeys.at(1).nDeriveIterations, 25000U);
    }
    m_wallet->Lock();
    EXPECT_FALSE(m_wallet->Unlock(PASSPHRASE));
    EXPECT_TRUE(m_wallet->Unlock(strCurrent));

    // The file holds the new record.
    m_wallet.reset();
    ResetEnvironment();
    CWallet wallet(WALLET_FILE);
    bool fFirstRun = true;
    ASSERT_EQ(wallet.LoadWallet(fFirstRun), WALLET_LOAD_OK);
    EXPECT_FALSE(wallet.Unlock(PASSPHRASE));
    ASSERT_TRUE(wallet.Unlock(strCurrent));
    CKey key;
    EXPECT_TRUE(wallet.GetKey(pubkey.GetID(), key));
}

TEST_F(WalletSpendTest, StakingOnlyUnlockSignsNoPayment)
{
    const CTransaction pay = Fund(10 * COIN_);
    ASSERT_TRUE(m_wallet->EncryptWallet(PASSPHRASE));
    ASSERT_TRUE(m_wallet->Unlock(PASSPHRASE));

    CKey keyPayee;
    keyPayee.MakeNewKey(true);
    const CScript scriptPayee = GetScriptForDestination(keyPayee.GetPubKey().GetID());
    CMutableTransaction mtx;
    mtx.nVersion = 2;
    mtx.vin.emplace_back(COutPoint(pay.GetHash(), 0));
    mtx.vout.emplace_back(COIN_, scriptPayee);
    const std::vector<CRecipient> vecSend = {{scriptPayee, COIN_, false}};

    fWalletUnlockStakingOnly = true;
    {
        CWalletTx wtx;
        CReserveKey reservekey(m_wallet.get());
        CAmount nFee = 0;
        std::string strError;
        EXPECT_FALSE(Create(vecSend, wtx, reservekey, nFee, strError));
        EXPECT_EQ(strError, "Wallet is unlocked for staking only.");
        CMutableTransaction mtxCopy = mtx;
        EXPECT_FALSE(m_wallet->SignTransaction(mtxCopy, strError));
        EXPECT_EQ(strError, "Wallet is unlocked for staking only.");
        EXPECT_TRUE(mtxCopy.vin[0].scriptSig.empty());
    }
    // Staking still reaches the keys.
    std::set<CKeyID> setKeys;
    m_wallet->GetKeys(setKeys);
    CKey key;
    EXPECT_TRUE(m_wallet->GetKey(*setKeys.begin(), key));
    fWalletUnlockStakingOnly = false;

    CWalletTx wtx;
    CReserveKey reservekey(m_wallet.get());
    CAmount nFee = 0;
    std::string strError;
    EXPECT_TRUE(Create(vecSend, wtx, reservekey, nFee, strError)) << strError;
    EXPECT_TRUE(m_wallet->SignTransaction(mtx, strError)) << strError;
    ScriptError err;
    EXPECT_TRUE(VerifyScript(mtx.vin[0].scriptSig, pay.vout[0].scriptPubKey, SCRIPT_FLAGS_STANDARD,
                             MutableTransactionSignatureChecker(&mtx, 0, pay.vout[0].nValue), &err))
        << ScriptErrorString(err);

    // Locked: neither signs.
    m_wallet->Lock();
    CMutableTransaction mtxLocked = mtx;
    mtxLocked.vin[0].scriptSig.clear();
    EXPECT_FALSE(m_wallet->SignTransaction(mtxLocked, strError));
    EXPECT_EQ(strError, "Wallet is locked.");
}

// Records of an old layout carried a version number where the received-time flag now is; with the flag and the
// source account after the transaction they are upgraded, without them repaired, and either way written back in
