#include "wallet/keypool.h"

bool CReserveKey::GetReservedKey(CPubKey& pubkey)
{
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
    nPoolIndex = -1;
    vchPubKey = CPubKey();
}

void CReserveKey::ReturnKey()
{
    if (nPoolIndex != -1) pwalletReserve->ReturnKey(nPoolIndex);
    nPoolIndex = -1;
    vchPubKey = CPubKey();
}
