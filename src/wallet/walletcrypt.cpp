// Encrypting the wallet, unlocking it with a passphrase and changing the passphrase.
#include "wallet/wallet.h"

#include "node/abort.h"
#include "primitives/random.h"
#include "util/logging.h"
#include "wallet/db.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

std::atomic<bool> fWalletUnlockStakingOnly{false};

namespace {

// How long one derivation should take on the machine that sets the passphrase.
const uint64_t TARGET_DERIVE_MS = 100;

// Milliseconds one derivation of nRounds takes here.
int64_t TimeDerivation(const SecureString& strPassphrase, const std::vector<unsigned char>& vchSalt,
                       unsigned int nRounds, unsigned int nMethod)
{
    const auto start = std::chrono::steady_clock::now();
    CCrypter crypter;
    crypter.SetKeyFromPassphrase(strPassphrase, vchSalt, nRounds, nMethod);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Measures nStart rounds, scales to the target, then measures that estimate and settles between the two.
unsigned int CalibrateDeriveIterations(const SecureString& strPassphrase, const CMasterKey& kMasterKey,
                                       unsigned int nStart)
{
    const uint64_t nEstimate = ScaleDeriveIterations(
        nStart, TimeDerivation(strPassphrase, kMasterKey.vchKeySalt, nStart, kMasterKey.nKdfMethod));
    const unsigned int nMeasured =
        static_cast<unsigned int>(std::max<uint64_t>(nEstimate, 1)); // a zero count would not derive at all
    const uint64_t nRescaled = ScaleDeriveIterations(
        nMeasured, TimeDerivation(strPassphrase, kMasterKey.vchKeySalt, nMeasured, kMasterKey.nKdfMethod));
    return SettleDeriveIterations(nEstimate, nRescaled);
}

// A new random master key, and its record: a new salt, the derivation count timed on this machine (with no lock
// held: it takes about two tenths of a second), and the key encrypted under the passphrase.
bool MakeMasterKey(const SecureString& strWalletPassphrase, CKeyingMaterial& vMasterKey, CMasterKey& kMasterKey)
{
    vMasterKey.resize(WALLET_CRYPTO_KEY_SIZE);
    GetStrongRandBytes(vMasterKey.data(), WALLET_CRYPTO_KEY_SIZE);

    kMasterKey.vchKeySalt.resize(WALLET_CRYPTO_SALT_SIZE);
    GetStrongRandBytes(kMasterKey.vchKeySalt.data(), WALLET_CRYPTO_SALT_SIZE);

    kMasterKey.nDeriveIterations =
        CalibrateDeriveIterations(strWalletPassphrase, kMasterKey, CMasterKey::DEFAULT_DERIVE_ITERATIONS);
    LogPrintf("Encrypting Wallet with an nDeriveIterations of %i\n", kMasterKey.nDeriveIterations);

    CCrypter crypter;
    if (!crypter.SetKeyFromPassphrase(strWalletPassphrase, kMasterKey.vchKeySalt, kMasterKey.nDeriveIterations,
                                      kMasterKey.nKdfMethod))
        return false;
    return crypter.Encrypt(vMasterKey, kMasterKey.vchEncryptedKey);
}

} // namespace

uint64_t ScaleDeriveIterations(uint64_t nRounds, int64_t nElapsedMs)
{
    const uint64_t nMs = static_cast<uint64_t>(std::max<int64_t>(nElapsedMs, 1));
    const uint64_t nMax = std::numeric_limits<unsigned int>::max();
    // Below the cap the product needs at most 39 bits.
    return std::min(std::min(nRounds, nMax) * TARGET_DERIVE_MS / nMs, nMax);
}

unsigned int SettleDeriveIterations(uint64_t nEstimate, uint64_t nRescaled)
{
    const uint64_t nMax = std::numeric_limits<unsigned int>::max();
    const uint64_t nMean = (std::min(nEstimate, nMax) + std::min(nRescaled, nMax)) / 2;
    return static_cast<unsigned int>(std::max<uint64_t>(nMean, CMasterKey::DEFAULT_DERIVE_ITERATIONS));
}

std::map<unsigned int, CMasterKey> CWallet::GetMasterKeys() const
{
    LOCK(cs_walletData);
    return mapWalletMasterKeys;
}

// Turns a plain wallet into a locked encrypted one for good: false when it is encrypted already or the work could
// not begin. Should the file refuse the encrypted keys halfway, the node is shut down and the wallet stays locked,
// so that the next start finds the plain file unchanged. Should the encrypted keys be stored but the purge of the
// plain ones fail, it is false too, with the purge pending: the node is shut down and the next load purges before
// anything else.
//
// The steps of encryption in their order: the master key made, with no lock held while its derivation is timed;
// then under the wallet's lock the batch opened, the keys encrypted, written and committed, the new HD seed and
// key pool, and the purge of the plain keys; last, with the lock released, the failures that stop the node.
bool CWallet::EncryptWallet(const SecureString& strWalletPassphrase)
{
    if (IsCrypted()) return false;

    CKeyingMaterial vMasterKey;
    CMasterKey kMasterKey;
    if (!MakeMasterKey(strWalletPassphrase, vMasterKey, kMasterKey)) return false;

    bool fPurged = true;
    bool fNewSeed = true;
    {
        LOCK(cs_walletData);
        if (IsCrypted()) return false;
        const unsigned int nID = nMasterKeyTopID + 1;
        if (!BeginEncryptionBatch(nID, kMasterKey)) return false;
        mapWalletMasterKeys[nID] = kMasterKey;
        nMasterKeyTopID = nID;

        if (!CommitEncryptedKeys(vMasterKey)) return false;
        fNewSeed = StartNewKeyChain(strWalletPassphrase);
        Lock();

        // Erased plain records can linger in the file's free pages and in the logs; the rewrite leaves none.
        fPurged = PurgePlainKeys();
    }
    NotifyLockStateChanged(this);
    if (!fPurged)
        return AbortNode("Wallet encryption: the plain keys could not be purged from " + strWalletFileName +
                             " (is the disk full?); they are purged at the next start, before the wallet is used",
                         "The wallet was encrypted, but the unencrypted keys could not be removed from its file (is "
                         "the disk full?). Free some disk space and restart: the next start removes them.");
    // The node must not run on with a wallet that has no pool to hand out keys from; the next start refills it.
    if (!fNewSeed)
        return AbortNode("Wallet encryption: the new HD seed or key pool of " + strWalletFileName +
                             " could not be stored",
                         "The wallet was encrypted, but its new key pool could not be stored. Restart to use it.");
    return true;
}

// The steps of EncryptWallet: the batch that holds the master key and the mark of a purge,
// the keys encrypted into it and committed, and the new HD seed and key pool (false when they are not stored).
bool CWallet::BeginEncryptionBatch(unsigned int nID, const CMasterKey& kMasterKey)
{
    if (!fHasWalletFile) return true;
    assert(!pwalletdbEncryption);
    pwalletdbEncryption = std::make_unique<CWalletDB>(strWalletFileName, "r+");
    // Until the keys are converted nothing has changed: a refusal here leaves the wallet as it was.
    if (!pwalletdbEncryption->BeginDbTxn()) {
        pwalletdbEncryption.reset();
        return false;
    }
    // The mark commits with the encrypted keys: whatever stops the purge, the next load finds it.
    if (!pwalletdbEncryption->WriteMasterKey(nID, kMasterKey) || !pwalletdbEncryption->WritePurgePending()) {
        pwalletdbEncryption->AbortDbTxn();
        pwalletdbEncryption.reset();
        return false;
    }
    return true;
}

bool CWallet::CommitEncryptedKeys(const CKeyingMaterial& vMasterKey)
{
    // From here memory and file part ways until the commit. Should the file refuse, the store stays crypted
    // and locked (EncryptKeys never hands it the master key), so nothing can add or sign with a key, and the
    // node goes down: the next start loads the plain file the aborted transaction left behind.
    const auto fail = [&](const std::string& strWhat) {
        if (pwalletdbEncryption) {
            pwalletdbEncryption->AbortDbTxn();
            pwalletdbEncryption.reset();
        }
        AbortNode("Wallet encryption failed: " + strWhat + "; the wallet file is left unencrypted",
                  "Wallet encryption failed. The wallet file was left unencrypted; restart and try again.");
        return false;
    };
    if (!EncryptKeys(vMasterKey)) return fail("the keys could not be encrypted or stored");

    SetMinVersion(WALLET_FEATURE_CRYPT, pwalletdbEncryption.get());

    if (fHasWalletFile) {
        if (!pwalletdbEncryption->CommitDbTxn()) return fail("the database transaction did not commit");
        pwalletdbEncryption.reset();
        fPlainKeyPurgePending = true;
        LogPrintf("EncryptWallet: the encrypted keys of %s are committed; its plain keys are purged next\n",
                  strWalletFileName);
    }
    return true;
}

bool CWallet::StartNewKeyChain(const SecureString& strWalletPassphrase)
{
    // The file holds the encrypted wallet now: whatever fails here, the purge after it still runs.
    bool fNewSeed = false;
    try {
        Lock();
        Unlock(strWalletPassphrase);
        // The old HD seed and pool keys were plain in the file until now: the wallet starts over with new ones.
        fNewSeed = !IsHDEnabled() || SetHDMasterKey(GenerateNewHDMasterKey());
        if (fNewSeed) NewKeyPool();
    } catch (const std::exception& e) {
        LogPrintf("EncryptWallet: %s\n", e.what());
        fNewSeed = false;
    }
    return fNewSeed;
}

// Rewrites the file and its logs so that no byte of the keys from before the encryption is left, then drops
// the file's mark; true at once when nothing is pending. False, still pending, when the rewrite fails.
// Waits until no handle is open on any wallet file: the caller must hold none.
bool CWallet::PurgePlainKeys()
{
    LOCK(cs_walletData);
    if (!fPlainKeyPurgePending) return true;
    if (fHasWalletFile) {
        LogPrintf("Purging the plain keys of before the encryption from %s\n", strWalletFileName);
        try {
            if (!CDB::Rewrite(strWalletFileName))
                return error("PurgePlainKeys: %s was not rewritten", strWalletFileName);
            // Only now: until the rewrite and its log purge are done, a crash must leave the mark in place.
            CWalletDB walletdb(strWalletFileName, "r+");
            if (!walletdb.ErasePurgePending())
                return error("PurgePlainKeys: the mark of %s could not be erased", strWalletFileName);
        } catch (const std::exception& e) {
            return error("PurgePlainKeys: %s: %s", strWalletFileName, e.what());
        }
    }
    fPlainKeyPurgePending = false;
    return true;
}

bool CWallet::IsPlainKeyPurgePending() const
{
    LOCK(cs_walletData);
    return fPlainKeyPurgePending;
}

// Tries each master-key record; false when the passphrase opens none.
bool CWallet::Unlock(const SecureString& strWalletPassphrase)
{
    CCrypter crypter;
    CKeyingMaterial vMasterKey;
    LOCK(cs_walletData);
    for (const auto& entry : mapWalletMasterKeys) {
        const CMasterKey& kMasterKey = entry.second;
        if (!crypter.SetKeyFromPassphrase(strWalletPassphrase, kMasterKey.vchKeySalt, kMasterKey.nDeriveIterations,
                                          kMasterKey.nKdfMethod))
            return false;
        if (!crypter.Decrypt(kMasterKey.vchEncryptedKey, vMasterKey)) continue;
        if (CCryptoKeyStore::Unlock(vMasterKey)) return true;
    }
    return false;
}

// Re-encrypts the master key of the record the old passphrase opens and leaves the wallet as locked or
// unlocked as it was. False for a plain wallet, a wrong old passphrase or a record that cannot be written.
bool CWallet::ChangeWalletPassphrase(const SecureString& strOldWalletPassphrase,
                                     const SecureString& strNewWalletPassphrase)
{
    // Locking a plain wallet without keys would turn it into an encrypted one that has no master key.
    if (!IsCrypted()) return false;
    const bool fWasLocked = IsLocked();

    LOCK(cs_walletData);
    Lock();
    // Every way out leaves the wallet as locked as it found it.
    const auto done = [&](bool fResult) {
        if (fWasLocked) Lock();
        return fResult;
    };

    CCrypter crypter;
    CKeyingMaterial vMasterKey;
    for (auto& entry : mapWalletMasterKeys) {
        const CMasterKey& kMasterKey = entry.second;
        if (!crypter.SetKeyFromPassphrase(strOldWalletPassphrase, kMasterKey.vchKeySalt, kMasterKey.nDeriveIterations,
                                          kMasterKey.nKdfMethod))
            return done(false);
        if (!crypter.Decrypt(kMasterKey.vchEncryptedKey, vMasterKey)) return done(false);
        if (!CCryptoKeyStore::Unlock(vMasterKey)) continue;

        // The salt stays; the count is timed again on this machine. Memory takes the new record only once the
        // file holds it, so that a failed write keeps the old passphrase working in both.
        CMasterKey kNew = kMasterKey;
        kNew.nDeriveIterations = CalibrateDeriveIterations(strNewWalletPassphrase, kNew, kNew.nDeriveIterations);
        LogPrintf("Wallet passphrase changed to an nDeriveIterations of %i\n", kNew.nDeriveIterations);

        if (!crypter.SetKeyFromPassphrase(strNewWalletPassphrase, kNew.vchKeySalt, kNew.nDeriveIterations,
                                          kNew.nKdfMethod))
            return done(false);
        if (!crypter.Encrypt(vMasterKey, kNew.vchEncryptedKey)) return done(false);
        if (fHasWalletFile) {
            CWalletDB walletdb(strWalletFileName, "r+");
            if (!walletdb.WriteMasterKey(entry.first, kNew)) return done(false);
        }
        entry.second = kNew;
        return done(true);
    }
    // No record opened: the wallet was locked above and stays so.
    return false;
}
