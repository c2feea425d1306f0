// The wallet's key pool: the entries of keys made ahead, from which addresses and change are handed out, with the
// HD chain that new keys are derived from, and the reserved keys taken from the pool. The wallet owns its pool,
// which shares the wallet's lock and takes it itself; a reserved key belongs to the thread that took it.
#ifndef CORVANE_WALLET_KEYPOOL_H
#define CORVANE_WALLET_KEYPOOL_H

#include "node/reservescript.h"
#include "primitives/key.h"
#include "primitives/pubkey.h"
#include "util/sync.h"
#include "wallet/crypter.h"
#include "wallet/records.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

extern CCriticalSection cs_main;

// What the key pool and its reserved keys ask of the wallet they serve (CWallet's methods of the same names).
class CKeyPoolWallet
{
public:
    virtual ~CKeyPoolWallet() = default;

    // A new key, derived when HD is on, stored with its metadata; throws when it cannot be made and stored. The
    // pool asks for it under the wallet's lock.
    virtual CPubKey GenerateNewKey() = 0;
    // The oldest entry of the pool, topped up first when the wallet is unlocked: nIndex -1 when the pool is empty.
    virtual void ReserveKeyFromKeyPool(int64_t& nIndex, CKeyPool& keypool) = 0;
    // A reserved entry is used for good, or goes back into the pool.
    virtual void KeepKey(int64_t nIndex) = 0;
    virtual void ReturnKey(int64_t nIndex) = 0;
};

// The pool of one wallet. The entries are records of the wallet file (only their indexes are in memory), or, for a
// wallet without a file, held in memory whole; the HD chain is written to the file before memory takes it.
class CWalletKeyPool
{
public:
    // keysIn is the wallet's key store; cs_walletIn its lock. A wallet without a file passes an empty name.
    CWalletKeyPool(CKeyPoolWallet& walletIn, const CCryptoKeyStore& keysIn, CCriticalSection& cs_walletIn,
                   bool fHasWalletFileIn, const std::string& strWalletFileIn)
        : wallet(walletIn), keys(keysIn), cs_wallet(cs_walletIn), fHasWalletFile(fHasWalletFileIn),
          strWalletFileName(strWalletFileIn)
    {
    }
    CWalletKeyPool(const CWalletKeyPool&) = delete;
    CWalletKeyPool& operator=(const CWalletKeyPool&) = delete;

    // The operations of CWallet's methods of the same names (wallet.h).
    bool NewKeyPool();
    bool TopUpKeyPool(unsigned int nSize);
    void ReserveKeyFromKeyPool(int64_t& nIndex, CKeyPool& keypool);
    void KeepKey(int64_t nIndex);
    void ReturnKey(int64_t nIndex);
    int64_t GetOldestKeyPoolTime();
    void GetAllReserveKeys(std::set<CKeyID>& setAddress) const;
    size_t CountPoolKeys() const;
    std::set<int64_t> GetKeyPoolIndexes() const;
    // Loading: an index read from the file, and forgetting every index before the pool records are dropped.
    void LoadPoolIndex(int64_t nIndex);
    void ClearKeyPool();

    bool IsHDEnabled() const;
    CHDChain GetHDChain() const;
    // Throws when the chain is to be written and the file refuses it; memory then keeps the old chain.
    void SetHDChain(const CHDChain& chain, bool fMemOnly);
    // The next key of the HD chain that the key store does not hold yet, with its path in metadata; the advanced
    // chain is written before memory takes it. Throws (naming GenerateNewKey, which asks for it) when the master
    // key is missing, a derivation fails or the chain cannot be written.
    CKey DeriveNewKey(CKeyMetadata& metadata);

private:
    // A record write through a short-lived handle on the wallet file; true without a file (nothing to write).
    template <typename F> bool WithWalletDB(F fn) const;

    CKeyPoolWallet& wallet;
    const CCryptoKeyStore& keys;
    CCriticalSection& cs_wallet;
    // Constant after construction.
    const bool fHasWalletFile;
    const std::string strWalletFileName;
    std::set<int64_t> setKeyPool GUARDED_BY(cs_wallet);
    // The pool entries of a wallet without a file, which has no records to read them from.
    std::map<int64_t, CKeyPool> mapKeyPoolMemory GUARDED_BY(cs_wallet);
    CHDChain hdChainModel GUARDED_BY(cs_wallet);
};

// A key reserved from the key pool: kept for good, or given back when this dies unkept.
class CReserveKey : public CReserveScript
{
public:
    explicit CReserveKey(CKeyPoolWallet* pwalletIn) : pwalletReserve(pwalletIn) {}
    ~CReserveKey() override { ReturnKey(); }
    CReserveKey(const CReserveKey&) = delete;
    CReserveKey& operator=(const CReserveKey&) = delete;

    // Reserves on first use; later calls give the same key. False when the pool is empty and cannot be filled.
    bool GetReservedKey(CPubKey& pubkey);
    void KeepKey();
    void ReturnKey();
    void KeepScript() override { KeepKey(); }

private:
    CKeyPoolWallet* pwalletReserve;
    int64_t nPoolIndex = -1;
    CPubKey vchPubKey;
};

#endif // CORVANE_WALLET_KEYPOOL_H
