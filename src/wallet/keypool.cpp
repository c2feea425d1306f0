/*
 * Keeps a reserve of keys generated ahead of use and derives new ones along a hardened HD chain.
 * setKeyPool holds the indexes free to be handed out; the entry behind an index is a record in the
 * wallet file, or sits in mapKeyPoolMemory when the wallet has no file. Reserving takes an index
 * out of the set but leaves its entry; keeping the key then erases the entry, while returning it
 * puts the index back. CReserveKey runs that cycle for one key at a time.
 */
#include "wallet/keypool.h"

#include "util/logging.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "wallet/walletdb.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

const unsigned int BIP32_HARDENED = 0x80000000;

// A negative setting counts as 0, with which TopUpKeyPool still keeps one key.
int64_t KeyPoolSize() { return std::max<int64_t>(0, GetIntArg("-keypool")); }

} // namespace

template <typename F> bool CWalletKeyPool::WithWalletDB(F fn) const
{
    // With no file there is nothing to write, which counts as success, so callers go on to update
    // memory.
    if (!fHasWalletFile) return true;
    CWalletDB walletdb(strWalletFileName, "r+", true);
    return fn(walletdb);
}

bool CWalletKeyPool::NewKeyPool()
{
    LOCK(cs_wallet);
    CWalletDB* pwalletdb = nullptr;
    std::unique_ptr<CWalletDB> pdb;
    if (fHasWalletFile) {
        pdb.reset(new CWalletDB(strWalletFileName));
        pwalletdb = pdb.get();
    }
    for (int64_t nIndex : setKeyPool)
        if (pwalletdb) pwalletdb->ErasePool(nIndex);
    setKeyPool.clear();
    mapKeyPoolMemory.clear();

    // The old entries are already gone here, so a locked wallet ends up with an empty pool.
    if (keys.IsLocked()) return false;

    const int64_t nKeys = KeyPoolSize();
    for (int64_t i = 1; i <= nKeys; i++) {
        const CPubKey pubkey = wallet.GenerateNewKey();
        // A pool entry that is not in the file would be lost at the next start while the key may have been
        // handed out: stop here and report it.
        if (pwalletdb && !pwalletdb->WritePool(i, CKeyPool(pubkey)))
            throw std::runtime_error(std::string(__func__) + ": writing generated key failed");
        if (!pwalletdb) mapKeyPoolMemory[i] = CKeyPool(pubkey);
        setKeyPool.insert(i);
    }
    LogPrintf("CWallet::NewKeyPool wrote %d new keys\n", nKeys);
    return true;
}

bool CWalletKeyPool::TopUpKeyPool(unsigned int nSize)
{
    LOCK(cs_wallet);
    if (keys.IsLocked()) return false;

    std::unique_ptr<CWalletDB> pdb;
    if (fHasWalletFile) pdb.reset(new CWalletDB(strWalletFileName));
    const int64_t nTarget = nSize > 0 ? static_cast<int64_t>(nSize) : KeyPoolSize();
    // Fills to one more than the target: with a target of 100 and the indexes 1 to 100 that
    // NewKeyPool leaves, one pass adds 101.
    while (static_cast<int64_t>(setKeyPool.size()) < nTarget + 1) {
        // New keys go after the highest free index, so {3, 4, 5} gets 6; an empty pool starts at
        // 1.
        const int64_t nEnd = setKeyPool.empty() ? 1 : *setKeyPool.rbegin() + 1;
        const CPubKey pubkey = wallet.GenerateNewKey();
        if (pdb && !pdb->WritePool(nEnd, CKeyPool(pubkey)))
            throw std::runtime_error("TopUpKeyPool: writing generated key failed");
        if (!pdb) mapKeyPoolMemory[nEnd] = CKeyPool(pubkey);
        setKeyPool.insert(nEnd);
        LogPrintf("keypool added key %d, size=%u\n", nEnd, setKeyPool.size());
    }
    return true;
}

void CWalletKeyPool::ReserveKeyFromKeyPool(int64_t& nIndex, CKeyPool& keypool)
{
    // -1 tells the caller that nothing was reserved. It is set again before each throw below,
    // because CReserveKey passes its own nPoolIndex by reference and would otherwise later keep or
    // return an index it never got.
    nIndex = -1;
    keypool.vchPubKey = CPubKey();
    LOCK(cs_wallet);
    if (!keys.IsLocked()) TopUpKeyPool(0);
    if (setKeyPool.empty()) return;

    nIndex = *setKeyPool.begin();
    if (fHasWalletFile) {
        CWalletDB walletdb(strWalletFileName);
        if (!walletdb.ReadPool(nIndex, keypool)) {
            nIndex = -1;
            throw std::runtime_error("ReserveKeyFromKeyPool: read failed");
        }
    } else {
        const auto it = mapKeyPoolMemory.find(nIndex);
        if (it == mapKeyPoolMemory.end()) {
            nIndex = -1;
            throw std::runtime_error("ReserveKeyFromKeyPool: read failed");
        }
        keypool = it->second;
    }
    if (!keypool.vchPubKey.IsValid() || !keys.HaveKey(keypool.vchPubKey.GetID())) {
        nIndex = -1;
        throw std::runtime_error("ReserveKeyFromKeyPool: unknown key in key pool");
    }
    // Only the index leaves, and only after the entry passed its checks, so a failed read keeps
    // the pool as it was. The entry stays stored until KeepKey, which lets ReturnKey get by with
    // the index alone.
    setKeyPool.erase(setKeyPool.begin());
    LogPrintf("keypool reserve %d\n", nIndex);
}

void CWalletKeyPool::KeepKey(int64_t nIndex)
{
    if (fHasWalletFile) {
        CWalletDB walletdb(strWalletFileName);
        walletdb.ErasePool(nIndex);
    } else {
        LOCK(cs_wallet);
        mapKeyPoolMemory.erase(nIndex);
    }
    LogPrintf("keypool keep %d\n", nIndex);
}

void CWalletKeyPool::ReturnKey(int64_t nIndex)
{
    {
        LOCK(cs_wallet);
        // The set is ordered, so a returned low index is the next one reserved: after 1 is taken
        // from {1, 2, 3} and returned, 1 goes out again.
        setKeyPool.insert(nIndex);
    }
    LogPrintf("keypool return %d\n", nIndex);
}

int64_t CWalletKeyPool::GetOldestKeyPoolTime()
{
    LOCK(cs_wallet);
    // An empty pool has no oldest key and reports the current time; otherwise the lowest index
    // stands for the oldest.
    if (setKeyPool.empty()) return GetTime();
    CKeyPool keypool;
    bool fRead;
    if (fHasWalletFile) {
        CWalletDB walletdb(strWalletFileName);
        fRead = walletdb.ReadPool(*setKeyPool.begin(), keypool);
    } else {
        const auto it = mapKeyPoolMemory.find(*setKeyPool.begin());
        fRead = it != mapKeyPoolMemory.end();
        if (fRead) keypool = it->second;
    }
    // An entry without a valid key is as unreadable as a missing one.
    if (!fRead || !keypool.vchPubKey.IsValid())
        throw std::runtime_error("GetOldestKeyPoolTime: read oldest key in keypool failed");
    return keypool.nPoolTime;
}

void CWalletKeyPool::GetAllReserveKeys(std::set<CKeyID>& setAddress) const
{
    // Earlier contents are dropped. If an entry throws below, the caller's set holds just the
    // addresses gathered before it.
    setAddress.clear();
    if (!fHasWalletFile) return;
    CWalletDB walletdb(strWalletFileName);
    LOCK2(cs_main, cs_wallet);
    for (int64_t nIndex : setKeyPool) {
        CKeyPool keypool;
        if (!walletdb.ReadPool(nIndex, keypool)) throw std::runtime_error("GetAllReserveKeys: read failed");
        if (!keypool.vchPubKey.IsValid() || !keys.HaveKey(keypool.vchPubKey.GetID()))
            throw std::runtime_error("GetAllReserveKeys: unknown key in key pool");
        setAddress.insert(keypool.vchPubKey.GetID());
    }
}

size_t CWalletKeyPool::CountPoolKeys() const
{
    LOCK(cs_wallet);
    return setKeyPool.size();
}

std::set<int64_t> CWalletKeyPool::GetKeyPoolIndexes() const
{
    LOCK(cs_wallet);
    return setKeyPool;
}

void CWalletKeyPool::LoadPoolIndex(int64_t nIndex)
{
    LOCK(cs_wallet);
    // Registers an index whose entry is already stored; a duplicate changes nothing.
    setKeyPool.insert(nIndex);
}

void CWalletKeyPool::ClearKeyPool()
{
    LOCK(cs_wallet);
    // Forgets the indexes only; unlike NewKeyPool, it erases no entry.
    setKeyPool.clear();
}

bool CWalletKeyPool::IsHDEnabled() const
{
    LOCK(cs_wallet);
    return !hdChainModel.idHDMasterKey.IsNull();
}

CHDChain CWalletKeyPool::GetHDChain() const
{
    LOCK(cs_wallet);
    return hdChainModel;
}

void CWalletKeyPool::SetHDChain(const CHDChain& chain, bool fMemOnly)
{
    LOCK(cs_wallet);
    // The file is written first, so a failed write throws with the old chain still in memory. With
    // fMemOnly the file is left alone.
    if (!fMemOnly && !WithWalletDB([&](CWalletDB& walletdb) { return walletdb.WriteHDChain(chain); }))
        throw std::runtime_error("SetHDChain: writing chain failed");
    hdChainModel = chain;
}

// Derives the next unused key on the path m/0'/0'/n' and fills in the metadata to match. The key
// is only returned, not added to the key store here.
CKey CWalletKeyPool::DeriveNewKey(CKeyMetadata& metadata)
{
    LOCK(cs_wallet);
    CKey keyMaster;
    if (!keys.GetKey(hdChainModel.idHDMasterKey, keyMaster))
        throw std::runtime_error("GenerateNewKey: Master key not found");
    CExtKey extMaster, extAccount, extChain, extChild;
    extMaster.SetMaster(keyMaster.begin(), keyMaster.size());
    if (!extMaster.Derive(extAccount, BIP32_HARDENED) || !extAccount.Derive(extChain, BIP32_HARDENED))
        throw std::runtime_error("GenerateNewKey: deriving the chain key failed");

    // The counter advances on a copy: memory takes it only once the file holds it, so that a failed write
    // leaves the wallet exactly as the file describes it.
    CHDChain chain = hdChainModel;
    // Skips children the key store already has. If the counter is 5 and child 5 is known, the loop
    // derives 5, then 6, returns 6 with path m/0'/0'/6' and leaves the counter at 7.
    do {
        const uint32_t nIndex = chain.nExternalChildCounter;
        // Setting the top bit asks for a hardened child: index 5 is passed as 0x80000005.
        if (!extChain.Derive(extChild, nIndex | BIP32_HARDENED))
            throw std::runtime_error("GenerateNewKey: deriving a child key failed");
        metadata.strKeyPath = "m/0'/0'/" + std::to_string(nIndex) + "'";
        metadata.idKeyPathMaster = chain.idHDMasterKey;
        chain.nExternalChildCounter++;
    } while (keys.HaveKey(extChild.key.GetPubKey().GetID()));

    if (!WithWalletDB([&](CWalletDB& walletdb) { return walletdb.WriteHDChain(chain); }))
        throw std::runtime_error("GenerateNewKey: Writing HD chain model failed");
    hdChainModel = chain;
    return extChild.key;
}

bool CReserveKey::GetReservedKey(CPubKey& pubkey)
{
    // A key already held is given again, so repeated calls yield the same key until KeepKey or
    // ReturnKey resets the index.
    if (nPoolIndex == -1) {
        CKeyPool keypool;
        pwalletReserve->ReserveKeyFromKeyPool(nPoolIndex, keypool);
        if (nPoolIndex == -1) return false;
        vchPubKey = keypool.vchPubKey;
    }
    pubkey = vchPubKey;
    return true;
}

void CReserveKey::KeepKey()
{
    if (nPoolIndex != -1) pwalletReserve->KeepKey(nPoolIndex);
    // Back to -1, so a second KeepKey or a later ReturnKey does nothing to the pool.
    nPoolIndex = -1;
    vchPubKey = CPubKey();
}

void CReserveKey::ReturnKey()
{
    if (nPoolIndex != -1) pwalletReserve->ReturnKey(nPoolIndex);
    nPoolIndex = -1;
    vchPubKey = CPubKey();
}
