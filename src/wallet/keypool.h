// The wallet's key pool: the entries of keys made ahead, from which addresses and change are handed out, and the
// reserved keys taken from it. The wallet that owns the pool reserves, keeps and returns its entries under its own
// lock; a reserved key belongs to the thread that took it.
#ifndef CORVANE_WALLET_KEYPOOL_H
#define CORVANE_WALLET_KEYPOOL_H

#include "node/reservescript.h"
#include "primitives/pubkey.h"
#include "wallet/records.h"

#include <cstdint>

// What the key pool and its reserved keys ask of the wallet they serve (CWallet's methods of the same names).
class CKeyPoolWallet
{
public:
    virtual ~CKeyPoolWallet() = default;

    // The oldest entry of the pool, topped up first when the wallet is unlocked: nIndex -1 when the pool is empty.
    virtual void ReserveKeyFromKeyPool(int64_t& nIndex, CKeyPool& keypool) = 0;
    // A reserved entry is used for good, or goes back into the pool.
    virtual void KeepKey(int64_t nIndex) = 0;
    virtual void ReturnKey(int64_t nIndex) = 0;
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
