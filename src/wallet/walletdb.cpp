#include "wallet/walletdb.h"

#include "consensus/chainparams.h"
#include "key/base58.h"
#include "primitives/chain.h"
#include "primitives/hash.h"
#include "script/script.h"
#include "wallet/crypter.h"
#include "wallet/wallet.h"

#include <utility>

// The wallet file: one B-tree of records. Every key and value is serialized on its own with type SERIALIZE_DISK
// and version CLIENT_VERSION (130200); a key is the record type as a string (CompactSize length, then the
// letters) followed by the fields below. Integers are little-endian; strings and byte vectors carry a
// CompactSize length; a public key is its CompactSize length (33, 65, or 0 for an invalid key) and bytes; a
// script is a byte vector; 256- and 160-bit values are their bytes in internal order; maps are a count and
// their entries in key order.
//
//   type                  key fields                  value                                   write     counted
//   "name"                legacy address text         label                                   replace   yes
//   "purpose"             legacy address text         purpose                                 replace   yes
//   "destdata"            legacy address text, key    data value                              replace   yes
//   "tx"                  txid                        CWalletTx (wallet/wallet.h)             replace   yes
//   "acentry"             account, uint64 number      CAccountingEntry (wallet/wallet.h)      replace   no
//   "acc"                 account                     CAccount (wallet/wallet.h)              replace   no
//   "watchs"              script                      the byte '1'                            replace   yes
//   "key"                 public key                  DER private key, 32-byte check hash     new only  yes
//   "wkey"                public key                  CWalletKey (read only; erased)          never     -
//   "mkey"                uint32 id                   CMasterKey (wallet/crypter.h)           replace   yes
//   "ckey"                public key                  encrypted private key (byte vector)     new only  yes
//   "keymeta"             public key                  CKeyMetadata (wallet/wallet.h)          see below yes
//   "defaultkey"          -                           public key                              replace   yes
//   "pool"                int64 index                 CKeyPool (wallet/wallet.h)              replace   yes
//   "version"             -                           int32 file version                      replace   no
//   "minversion"          -                           int32 required feature version          replace   no
//   "cscript"             160-bit script id           redeem script                           new only  yes
//   "orderposnext"        -                           int64 next order index                  replace   yes
//   "hdchain"             -                           CHDChain (wallet/wallet.h)              replace   yes
//   "bestblock"           -                           block locator, always written empty     replace   yes (once
//   "bestblock_nomerkle"  -                           block locator                           replace    for both)
//
// The check hash of "key" is SHA-256d of the public key's bytes followed by the private key's DER bytes (both
// without length), so that loading can trust the pair without deriving the public key. "keymeta" is written new
// only with a plain key and replaced with an encrypted one. "new only" writes fail on an existing record.

std::atomic<unsigned int> nWalletDBUpdated{0};
std::atomic<uint64_t> nAccountingEntryNumber{0};

namespace {

std::string AddressKey(const CTxDestination& address) { return EncodeLegacyAddr(address, Params()); }

} // namespace

bool CWalletDB::WriteName(const CTxDestination& address, const std::string& strName)
{
    if (!IsValidDestination(address)) return false;
    nWalletDBUpdated++;
    return Write(std::make_pair(std::string("name"), AddressKey(address)), strName);
}

bool CWalletDB::EraseName(const CTxDestination& address)
{
    if (!IsValidDestination(address)) return false;
    nWalletDBUpdated++;
    return Erase(std::make_pair(std::string("name"), AddressKey(address)));
}

bool CWalletDB::WritePurpose(const CTxDestination& address, const std::string& strPurpose)
{
    if (!IsValidDestination(address)) return false;
    nWalletDBUpdated++;
    return Write(std::make_pair(std::string("purpose"), AddressKey(address)), strPurpose);
}

bool CWalletDB::ErasePurpose(const CTxDestination& address)
{
    if (!IsValidDestination(address)) return false;
    nWalletDBUpdated++;
    return Erase(std::make_pair(std::string("purpose"), AddressKey(address)));
}

bool CWalletDB::WriteDestData(const CTxDestination& address, const std::string& strKey, const std::string& strValue)
{
    if (!IsValidDestination(address)) return false;
    nWalletDBUpdated++;
    return Write(std::make_pair(std::string("destdata"), std::make_pair(AddressKey(address), strKey)), strValue);
}

bool CWalletDB::EraseDestData(const CTxDestination& address, const std::string& strKey)
{
    if (!IsValidDestination(address)) return false;
    nWalletDBUpdated++;
    return Erase(std::make_pair(std::string("destdata"), std::make_pair(AddressKey(address), strKey)));
}

bool CWalletDB::WriteTx(const CWalletTx& wtx)
{
    nWalletDBUpdated++;
    return Write(std::make_pair(std::string("tx"), wtx.GetHash()), wtx);
}

bool CWalletDB::EraseTx(const uint256& hash)
{
    nWalletDBUpdated++;
    return Erase(std::make_pair(std::string("tx"), hash));
}

bool CWalletDB::WriteKey(const CPubKey& vchPubKey, const CPrivKey& vchPrivKey, const CKeyMetadata& keyMeta)
{
    nWalletDBUpdated++;
    if (!Write(std::make_pair(std::string("keymeta"), vchPubKey), keyMeta, false)) return false;
    CKeyingMaterial vchKey(vchPubKey.begin(), vchPubKey.end());
    vchKey.insert(vchKey.end(), vchPrivKey.begin(), vchPrivKey.end());
    return Write(std::make_pair(std::string("key"), vchPubKey),
                 std::make_pair(vchPrivKey, Hash(vchKey.begin(), vchKey.end())), false);
}

bool CWalletDB::WriteCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret,
                                const CKeyMetadata& keyMeta)
{
    nWalletDBUpdated++;
    if (!Write(std::make_pair(std::string("keymeta"), vchPubKey), keyMeta)) return false;
    if (!Write(std::make_pair(std::string("ckey"), vchPubKey), vchCryptedSecret, false)) return false;
    // A plain copy left behind would keep the key readable from the file of an encrypted wallet.
    if (!Erase(std::make_pair(std::string("key"), vchPubKey))) return false;
    return Erase(std::make_pair(std::string("wkey"), vchPubKey));
}

bool CWalletDB::WriteMasterKey(unsigned int nID, const CMasterKey& kMasterKey)
{
    nWalletDBUpdated++;
    return Write(std::make_pair(std::string("mkey"), static_cast<uint32_t>(nID)), kMasterKey);
}

bool CWalletDB::WriteCScript(const uint160& hash, const CScript& redeemScript)
{
    nWalletDBUpdated++;
    return Write(std::make_pair(std::string("cscript"), hash), redeemScript, false);
}

bool CWalletDB::WriteWatchOnly(const CScript& script)
{
    nWalletDBUpdated++;
    return Write(std::make_pair(std::string("watchs"), script), '1');
}

bool CWalletDB::EraseWatchOnly(const CScript& script)
{
    nWalletDBUpdated++;
    return Erase(std::make_pair(std::string("watchs"), script));
}

bool CWalletDB::WriteBestBlock(const CBlockLocator& locator)
{
    nWalletDBUpdated++;
    Write(std::string("bestblock"), CBlockLocator());
    return Write(std::string("bestblock_nomerkle"), locator);
}

bool CWalletDB::ReadBestBlock(CBlockLocator& locator)
{
    if (Read(std::string("bestblock"), locator) && !locator.vBlockHashes.empty()) return true;
    return Read(std::string("bestblock_nomerkle"), locator);
}

bool CWalletDB::WriteOrderPosNext(int64_t nOrderPosNext)
{
    nWalletDBUpdated++;
    return Write(std::string("orderposnext"), nOrderPosNext);
}

bool CWalletDB::WriteDefaultKey(const CPubKey& vchPubKey)
{
    nWalletDBUpdated++;
    return Write(std::string("defaultkey"), vchPubKey);
}

bool CWalletDB::ReadPool(int64_t nPool, CKeyPool& keypool)
{
    return Read(std::make_pair(std::string("pool"), nPool), keypool);
}

bool CWalletDB::WritePool(int64_t nPool, const CKeyPool& keypool)
{
    nWalletDBUpdated++;
    return Write(std::make_pair(std::string("pool"), nPool), keypool);
}

bool CWalletDB::ErasePool(int64_t nPool)
{
    nWalletDBUpdated++;
    return Erase(std::make_pair(std::string("pool"), nPool));
}

bool CWalletDB::WriteMinVersion(int nVersion)
{
    return Write(std::string("minversion"), static_cast<int32_t>(nVersion));
}

bool CWalletDB::WriteHDChain(const CHDChain& chain)
{
    nWalletDBUpdated++;
    return Write(std::string("hdchain"), chain);
}

bool CWalletDB::ReadAccount(const std::string& strAccount, CAccount& account)
{
    account.SetNull();
    return Read(std::make_pair(std::string("acc"), strAccount), account);
}

bool CWalletDB::WriteAccount(const std::string& strAccount, const CAccount& account)
{
    return Write(std::make_pair(std::string("acc"), strAccount), account);
}

bool CWalletDB::WriteAccountingEntry(uint64_t nAccEntryNum, const CAccountingEntry& acentry)
{
    return Write(std::make_pair(std::string("acentry"), std::make_pair(acentry.strAccountName, nAccEntryNum)), acentry);
}

bool CWalletDB::WriteAccountingEntry_Backend(const CAccountingEntry& acentry)
{
    return WriteAccountingEntry(++nAccountingEntryNumber, acentry);
}
