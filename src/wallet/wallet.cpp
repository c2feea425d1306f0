#include "wallet/wallet.h"

#include "key/dstencode.h"
#include "node/chainstate.h"
#include "node/validation.h"
#include "primitives/hash.h"
#include "primitives/script.h"
#include "util/logging.h"
#include "util/timedata.h"
#include "util/ui_interface.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"
#include "wallet/db.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

// ---------------------------------------------------------------------------------------------------------------
// The wallet object, keys, scripts and watch-only entries.

CFeeRate payTxFee(10000);
CFeeRate CWallet::minTxFee(10000);
CFeeRate CWallet::fallbackFee(10000);
unsigned int nTxConfirmTarget = 2;
CWallet* pwalletMain = nullptr;

namespace {

} // namespace

bool CWallet::IsHDEnabled() const { return walletKeyPool.IsHDEnabled(); }

int CWallet::GetFeatureVersion() const
{
    LOCK(cs_walletData);
    return nWalletFeatureVersion;
}

bool CWallet::SupportsFeature(int nFeature) const
{
    LOCK(cs_walletData);
    return nMaxWalletFeatureVersion >= nFeature;
}

bool CWallet::SetMinVersion(int nFeature, CWalletDB* pwalletdbIn, bool fExplicit)
{
    LOCK(cs_walletData);
    if (nWalletFeatureVersion >= nFeature) return true;
    if (fExplicit && nFeature > nMaxWalletFeatureVersion) nFeature = WALLET_FEATURE_LATEST;
    nWalletFeatureVersion = nFeature;
    if (nMaxWalletFeatureVersion < nFeature) nMaxWalletFeatureVersion = nFeature;
    const int nVersion = nWalletFeatureVersion;
    if (nVersion > WALLET_FEATURE_CRYPT) {
        // The required version only guards against older programs; a failed write is caught up by the next one.
        WithWalletDB(pwalletdbIn, [&](CWalletDB& walletdb) { return walletdb.WriteMinVersion(nVersion); });
    }
    return true;
}

bool CWallet::SetMaxVersion(int nVersion)
{
    LOCK(cs_walletData);
    if (nWalletFeatureVersion > nVersion) return false;
    nMaxWalletFeatureVersion = nVersion;
    return true;
}

void CWallet::LoadFeatureVersion(int nVersion)
{
    nWalletFeatureVersion = nVersion;
    if (nMaxWalletFeatureVersion < nVersion) nMaxWalletFeatureVersion = nVersion;
}

bool CWallet::AddKeyPubKey(const CKey& secret, const CPubKey& pubkey)
{
    LOCK(cs_walletData);
    if (!CCryptoKeyStore::AddKeyPubKey(secret, pubkey)) return false;
    ptxViews->NoteNewKey(*this, pubkey.GetID());

    // A key we can spend with no longer needs watching.
    const CScript scriptHash = GetScriptForDestination(pubkey.GetID());
    if (HaveWatchOnly(scriptHash)) RemoveWatchOnly(scriptHash);
    const CScript scriptKey = GetScriptForRawPubKey(pubkey);
    if (HaveWatchOnly(scriptKey)) RemoveWatchOnly(scriptKey);

    if (!fHasWalletFile) return true;
    // An encrypted key went through AddCryptedKey, which wrote it.
    if (IsCrypted()) return true;
    const CKeyMetadata meta = mapKeyMeta[pubkey.GetID()];
    return WithWalletDB(nullptr,
                        [&](CWalletDB& walletdb) { return walletdb.WriteKey(pubkey, secret.GetPrivKey(), meta); });
}

bool CWallet::AddCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret)
{
    if (!CCryptoKeyStore::AddCryptedKey(vchPubKey, vchCryptedSecret)) return false;
    LOCK(cs_walletData);
    ptxViews->NoteNewKey(*this, vchPubKey.GetID());
    if (!fHasWalletFile) return true;
    const CKeyMetadata meta = mapKeyMeta[vchPubKey.GetID()];
    return WithWalletDB(pwalletdbEncryption.get(), [&](CWalletDB& walletdb) {
        return walletdb.WriteCryptedKey(vchPubKey, vchCryptedSecret, meta);
    });
}

bool CWallet::LoadKey(const CKey& key, const CPubKey& pubkey)
{
    LOCK(cs_walletData);
    ptxViews->MarkStale();
    return CCryptoKeyStore::AddKeyPubKey(key, pubkey);
}

bool CWallet::LoadWatchOnly(const CScript& dest)
{
    LOCK(cs_walletData);
    ptxViews->MarkStale();
    return CCryptoKeyStore::AddWatchOnly(dest);
}

bool CWallet::LoadCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret)
{
    {
        LOCK(cs_walletData);
        ptxViews->MarkStale();
    }
    return CCryptoKeyStore::AddCryptedKey(vchPubKey, vchCryptedSecret);
}

bool CWallet::LoadKeyMetadata(const CPubKey& pubkey, const CKeyMetadata& meta)
{
    if (meta.nCreationTime != 0 && (nEarliestKeyTime == 0 || meta.nCreationTime < nEarliestKeyTime))
        nEarliestKeyTime = meta.nCreationTime;
    mapKeyMeta[pubkey.GetID()] = meta;
    return true;
}

// A new key, derived when HD is on; throws when it cannot be made and stored.
CPubKey CWallet::GenerateNewKey()
{
    const bool fCompressed = SupportsFeature(WALLET_FEATURE_COMPRPUBKEY);
    const int64_t nCreationTime = GetTime();
    CKeyMetadata metadata(nCreationTime);
    CKey secret;

    if (IsHDEnabled()) {
        secret = walletKeyPool.DeriveNewKey(metadata);
    } else {
        secret.MakeNewKey(fCompressed);
    }

    if (fCompressed) SetMinVersion(WALLET_FEATURE_COMPRPUBKEY);

    const CPubKey pubkey = secret.GetPubKey();
    if (!secret.VerifyPubKey(pubkey)) {
        LogPrintf("%s: generated key does not match its public key\n", __func__);
        std::abort();
    }

    mapKeyMeta[pubkey.GetID()] = metadata;
    if (nEarliestKeyTime == 0 || nCreationTime < nEarliestKeyTime) nEarliestKeyTime = nCreationTime;

    if (!AddKeyPubKey(secret, pubkey)) throw std::runtime_error(std::string(__func__) + ": AddKey failed");
    return pubkey;
}

CPubKey CWallet::GenerateNewHDMasterKey()
{
    CKey key;
    key.MakeNewKey(true);
    const CPubKey pubkey = key.GetPubKey();
    if (!key.VerifyPubKey(pubkey)) {
        LogPrintf("%s: generated key does not match its public key\n", __func__);
        std::abort();
    }
    CKeyMetadata metadata(GetTime());
    metadata.strKeyPath = "m";
    metadata.idKeyPathMaster = pubkey.GetID();
    {
        LOCK(cs_walletData);
        mapKeyMeta[pubkey.GetID()] = metadata;
        if (!AddKeyPubKey(key, pubkey)) throw std::runtime_error(std::string(__func__) + ": AddKeyPubKey failed");
    }
    return pubkey;
}

bool CWallet::SetHDMasterKey(const CPubKey& pubkey)
{
    LOCK(cs_walletData);
    SetMinVersion(WALLET_FEATURE_HD);
    CHDChain chain;
    chain.nExternalChildCounter = 0;
    chain.idHDMasterKey = pubkey.GetID();
    chain.nChainVersion = CHDChain::CURRENT_VERSION;
    SetHDChain(chain, false);
    return true;
}

bool CWallet::SetHDChain(const CHDChain& chain, bool fMemOnly)
{
    walletKeyPool.SetHDChain(chain, fMemOnly);
    return true;
}

bool CWallet::SetDefaultKey(const CPubKey& pubkey)
{
    LOCK(cs_walletData);
    if (!WithWalletDB(nullptr, [&](CWalletDB& walletdb) { return walletdb.WriteDefaultKey(pubkey); })) return false;
    vchDefaultPubKey = pubkey;
    return true;
}

CPubKey CWallet::GetDefaultKey() const
{
    LOCK(cs_walletData);
    return vchDefaultPubKey;
}

bool CWallet::GetKeyMetadata(const CKeyID& keyid, CKeyMetadata& meta) const
{
    LOCK(cs_walletData);
    const auto it = mapKeyMeta.find(keyid);
    if (it == mapKeyMeta.end()) return false;
    meta = it->second;
    return true;
}

int64_t CWallet::GetEarliestKeyTime() const
{
    LOCK(cs_walletData);
    return nEarliestKeyTime;
}

bool CWallet::AddCScript(const CScript& redeemScript)
{
    if (!CCryptoKeyStore::AddCScript(redeemScript)) return false;
    {
        LOCK(cs_walletData);
        ptxViews->KeepUnspentPayingTo(*this, CScriptID(redeemScript));
        ptxViews->NotePayeeForAccountSums(CScriptID(redeemScript));
        ptxViews->MarkAddressGroupsStale();
    }
    return WithWalletDB(
        nullptr, [&](CWalletDB& walletdb) { return walletdb.WriteCScript(CScriptID(redeemScript), redeemScript); });
}

bool CWallet::LoadCScript(const CScript& redeemScript)
{
    {
        LOCK(cs_walletData);
        ptxViews->MarkStale();
    }
    if (redeemScript.size() <= MAX_SCRIPT_ELEMENT_SIZE) return CCryptoKeyStore::AddCScript(redeemScript);
    LogPrintf("%s: Warning: This wallet contains a redeemScript of size %i which exceeds maximum size %i thus can "
              "never be redeemed. Do not use address %s.\n",
              "LoadCScript", redeemScript.size(), MAX_SCRIPT_ELEMENT_SIZE, EncodeDestination(CScriptID(redeemScript)));
    return true;
}

bool CWallet::AddWatchOnly(const CScript& dest)
{
    if (!CCryptoKeyStore::AddWatchOnly(dest)) return false;
    {
        LOCK(cs_walletData);
        // Watched scripts have no birth time: a rescan must start at the beginning.
        nEarliestKeyTime = 1;
        // A watched script may make any output the wallet's, however it pays.
        ptxViews->MarkStale();
    }
    NotifyWatchOnlyStatus(true);
    return WithWalletDB(nullptr, [&](CWalletDB& walletdb) { return walletdb.WriteWatchOnly(dest); });
}

bool CWallet::RemoveWatchOnly(const CScript& dest)
{
    // The key store forgets an unknown script without complaint; there is nothing to erase or announce then.
    if (!HaveWatchOnly(dest)) return false;
    if (!CCryptoKeyStore::RemoveWatchOnly(dest)) return false;
    {
        LOCK(cs_walletData);
        ptxViews->MarkAddressGroupsStale();
        ptxViews->MarkAccountSumsStale();
    }
    if (!HaveWatchOnly()) NotifyWatchOnlyStatus(false);
    return WithWalletDB(nullptr, [&](CWalletDB& walletdb) { return walletdb.EraseWatchOnly(dest); });
}

void CWallet::ResetRequestCount(const uint256& hash)
{
    LOCK(cs_walletData);
    mapPeerRequests[hash] = 0;
}

int CWallet::GetPeerRequestCount(const uint256& hash) const
{
    LOCK(cs_walletData);
    const auto it = mapPeerRequests.find(hash);
    return it == mapPeerRequests.end() ? -1 : it->second;
}

// ---------------------------------------------------------------------------------------------------------------
// The key pool.

bool CWallet::NewKeyPool() { return walletKeyPool.NewKeyPool(); }

bool CWallet::TopUpKeyPool(unsigned int nSize) { return walletKeyPool.TopUpKeyPool(nSize); }

void CWallet::ReserveKeyFromKeyPool(int64_t& nIndex, CKeyPool& keypool)
{
    walletKeyPool.ReserveKeyFromKeyPool(nIndex, keypool);
}

void CWallet::KeepKey(int64_t nIndex) { walletKeyPool.KeepKey(nIndex); }

void CWallet::ReturnKey(int64_t nIndex) { walletKeyPool.ReturnKey(nIndex); }

bool CWallet::GetKeyFromPool(CPubKey& result)
{
    LOCK(cs_walletData);
    int64_t nIndex = 0;
    CKeyPool keypool;
    ReserveKeyFromKeyPool(nIndex, keypool);
    if (nIndex == -1) {
        if (IsLocked()) return false;
        result = GenerateNewKey();
        return true;
    }
    KeepKey(nIndex);
    result = keypool.vchPubKey;
    return true;
}

int64_t CWallet::GetOldestKeyPoolTime() { return walletKeyPool.GetOldestKeyPoolTime(); }

void CWallet::GetAllReserveKeys(std::set<CKeyID>& setAddress) const { walletKeyPool.GetAllReserveKeys(setAddress); }

size_t CWallet::CountPoolKeys() const { return walletKeyPool.CountPoolKeys(); }

void CWallet::LoadPoolIndex(int64_t nIndex, const CKeyPool& keypool)
{
    walletKeyPool.LoadPoolIndex(nIndex);
    const CKeyID keyid = keypool.vchPubKey.GetID();
    if (mapKeyMeta.count(keyid) == 0) mapKeyMeta[keyid] = CKeyMetadata(keypool.nPoolTime);
}

void CWallet::GetScriptForMining(std::shared_ptr<CReserveScript>& script)
{
    std::shared_ptr<CReserveKey> rKey = std::make_shared<CReserveKey>(this);
    CPubKey pubkey;
    if (!rKey->GetReservedKey(pubkey)) return;
    script = rKey;
    script->reserveScript = CScript() << std::vector<unsigned char>(pubkey.begin(), pubkey.end()) << OP_CHECKSIG;
}

// ---------------------------------------------------------------------------------------------------------------
// Address book, accounts and destination data.

bool CWallet::SetAddressBook(const CTxDestination& address, const std::string& strName, const std::string& strPurpose)
{
    bool fUpdated;
    {
        LOCK(cs_walletData);
        fUpdated = mapAddressBook.count(address) != 0;
        CAddressBookData& data = LabelAddressBookEntry(address, strName);
        if (!strPurpose.empty()) data.strPurpose = strPurpose;
    }
    NotifyAddressEntryChanged(this, address, strName, IsMine(address) != MINE_NONE, strPurpose,
                              fUpdated ? CHANGE_UPDATED : CHANGE_NEW);
    if (!fHasWalletFile) return false;
    CWalletDB walletdb(strWalletFileName);
    if (!strPurpose.empty() && !walletdb.WritePurpose(address, strPurpose)) return false;
    return walletdb.WriteName(address, strName);
}

bool CWallet::DelAddressBook(const CTxDestination& address)
{
    {
        LOCK(cs_walletData);
        if (fHasWalletFile) {
            for (const auto& item : AddressBookEntry(address).mapDestValues) {
                CWalletDB walletdb(strWalletFileName);
                walletdb.EraseDestData(address, item.first);
            }
        }
        if (mapAddressBook.erase(address)) {
            ptxViews->MarkAddressGroupsStale();
            ptxViews->NoteAddressForAccountSums(address);
        }
    }
    NotifyAddressEntryChanged(this, address, "", IsMine(address) != MINE_NONE, "", CHANGE_DELETED);
    if (!fHasWalletFile) return false;
    CWalletDB walletdb(strWalletFileName);
    walletdb.ErasePurpose(address);
    return walletdb.EraseName(address);
}

// The entry of the destination, made when it has none (which changes what is change).
CAddressBookData& CWallet::AddressBookEntry(const CTxDestination& dest)
{
    const auto it = mapAddressBook.find(dest);
    if (it != mapAddressBook.end()) return it->second;
    // An output to an address in the book is not change.
    ptxViews->MarkAddressGroupsStale();
    ptxViews->NoteAddressForAccountSums(dest);
    return mapAddressBook[dest];
}

// The same with the label set; the account sums hear of it once, when the entry is new or its label changes.
CAddressBookData& CWallet::LabelAddressBookEntry(const CTxDestination& dest, const std::string& strName)
{
    const bool fNew = mapAddressBook.count(dest) == 0;
    CAddressBookData& data = AddressBookEntry(dest);
    // A new entry has told the sums already.
    if (!fNew && data.strLabel != strName) ptxViews->NoteAddressForAccountSums(dest);
    data.strLabel = strName;
    return data;
}

bool CWallet::GetAddressBookEntry(const CTxDestination& address, CAddressBookData& data) const
{
    LOCK(cs_walletData);
    const auto it = mapAddressBook.find(address);
    if (it == mapAddressBook.end()) return false;
    data = it->second;
    return true;
}

bool CWallet::AddDestData(const CTxDestination& dest, const std::string& key, const std::string& value)
{
    if (!IsValidDestination(dest)) return false;
    {
        LOCK(cs_walletData);
        // Memory takes the new value, as the file does: both must say the same until the next start.
        AddressBookEntry(dest).mapDestValues[key] = value;
    }
    return WithWalletDB(nullptr, [&](CWalletDB& walletdb) { return walletdb.WriteDestData(dest, key, value); });
}

bool CWallet::EraseDestData(const CTxDestination& dest, const std::string& key)
{
    {
        LOCK(cs_walletData);
        if (!AddressBookEntry(dest).mapDestValues.erase(key)) return false;
    }
    return WithWalletDB(nullptr, [&](CWalletDB& walletdb) { return walletdb.EraseDestData(dest, key); });
}

bool CWallet::LoadDestData(const CTxDestination& dest, const std::string& key, const std::string& value)
{
    LOCK(cs_walletData);
    AddressBookEntry(dest).mapDestValues.insert(std::make_pair(key, value));
    return true;
}

bool CWallet::GetDestData(const CTxDestination& dest, const std::string& key, std::string* value) const
{
    LOCK(cs_walletData);
    const auto it = mapAddressBook.find(dest);
    if (it == mapAddressBook.end()) return false;
    const auto itValue = it->second.mapDestValues.find(key);
    if (itValue == it->second.mapDestValues.end()) return false;
    if (value) *value = itValue->second;
    return true;
}

std::set<CTxDestination> CWallet::GetAccountAddresses(const std::string& strAccount) const
{
    LOCK(cs_walletData);
    std::set<CTxDestination> result;
    for (const auto& item : mapAddressBook)
        if (item.second.strLabel == strAccount) result.insert(item.first);
    return result;
}

bool CWallet::GetAccountPubkey(CPubKey& pubKey, const std::string& strAccount, bool bForceNew)
{
    LOCK(cs_walletData);
    CAccount account;
    if (fHasWalletFile) {
        CWalletDB walletdb(strWalletFileName);
        walletdb.ReadAccount(strAccount, account);
    }

    if (!bForceNew) {
        if (!account.vchAccountPubKey.IsValid()) {
            bForceNew = true;
        } else {
            const CScript scriptPubKey = GetScriptForDestination(account.vchAccountPubKey.GetID());
            for (const auto& item : walletTxStore.Txs()) {
                for (const CTxOut& txout : item.second.vout) {
                    if (txout.scriptPubKey == scriptPubKey) {
                        bForceNew = true;
                        break;
                    }
                }
                if (bForceNew) break;
            }
        }
    }

    if (bForceNew) {
        if (!GetKeyFromPool(account.vchAccountPubKey)) return false;
        SetAddressBook(account.vchAccountPubKey.GetID(), strAccount, "receive");
        if (fHasWalletFile) {
            CWalletDB walletdb(strWalletFileName);
            walletdb.WriteAccount(strAccount, account);
        }
    }
    pubKey = account.vchAccountPubKey;
    return true;
}

void CWalletTx::GetAccountAmounts(const std::string& strAccount, CAmount& nReceived, CAmount& nSent, CAmount& nFee,
                                  const isminefilter& filter) const
{
    nReceived = nSent = nFee = 0;
    CAmount allFee;
    std::string strSentAccount;
    std::list<COutputEntry> listReceived;
    std::list<COutputEntry> listSent;
    GetAmounts(listReceived, listSent, allFee, strSentAccount, filter);

    if (strAccount == strSentAccount) {
        for (const COutputEntry& s : listSent)
            nSent += s.entryAmount;
        nFee = allFee;
    }
    LOCK(pwallet->cs_walletData);
    for (const COutputEntry& r : listReceived) {
        const auto it = pwallet->mapAddressBook.find(r.entryDest);
        if (it != pwallet->mapAddressBook.end()) {
            if (it->second.strLabel == strAccount) nReceived += r.entryAmount;
        } else if (strAccount.empty()) {
            nReceived += r.entryAmount;
        }
    }
}

CAmount CWallet::GetAccountBalance(CWalletDB& walletdb, const std::string& strAccount, int nMinDepth,
                                   const isminefilter& filter)
{
    CAmount nBalance = 0;
    LOCK2(cs_main, cs_walletData);
    const auto fnAdd = [&](const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
        if (!CheckFinalTx(wtx) || wtx.GetBlocksToMaturity() > 0 || wtx.GetDepthInMainChain() < 0) return;
        CAmount nReceived, nSent, nFee;
        wtx.GetAccountAmounts(strAccount, nReceived, nSent, nFee, filter);
        if (nReceived != 0 && wtx.GetDepthInMainChain() >= nMinDepth) nBalance += nReceived;
        nBalance -= nSent + nFee;
    };
    CAccountSums::Sums sums;
    std::vector<const CWalletTx*> vLive;
    if (GetAccountSums(nMinDepth, filter, sums, vLive)) {
        const auto itReceived = sums.mapReceived.find(strAccount);
        const auto itSent = sums.mapSent.find(strAccount);
        nBalance = (itReceived == sums.mapReceived.end() ? 0 : itReceived->second) -
                   (itSent == sums.mapSent.end() ? 0 : itSent->second);
        for (const CWalletTx* pwtx : vLive)
            fnAdd(*pwtx);
    } else {
        for (const auto& item : walletTxStore.Txs())
            fnAdd(item.second);
    }
    nBalance += walletdb.GetAccountCreditDebit(strAccount);
    return nBalance;
}

CAmount CWallet::GetAccountBalance(const std::string& strAccount, int nMinDepth, const isminefilter& filter)
{
    CWalletDB walletdb(strWalletFileName);
    return GetAccountBalance(walletdb, strAccount, nMinDepth, filter);
}

bool CWallet::AddAccountingEntry(const CAccountingEntry& entry, CWalletDB& walletdb)
{
    if (!walletdb.WriteAccountingEntry_Backend(entry)) return false;
    LOCK(cs_walletData);
    walletTxStore.AddAccountingEntry(entry);
    return true;
}

bool CWallet::AccountMove(const std::string& strFrom, const std::string& strTo, CAmount nAmount,
                          const std::string& strComment)
{
    if (!fHasWalletFile) return false;
    LOCK(cs_walletData);
    CWalletDB walletdb(strWalletFileName);
    if (!walletdb.BeginDbTxn()) return false;

    // What memory held before the move: a move the file does not take must leave no trace in memory either.
    const int64_t nOrderBefore = walletTxStore.GetOrderPosNext();
    const size_t nEntriesBefore = walletTxStore.CountAccountingEntries();
    const int64_t nNow = GetAdjustedTime();

    CAccountingEntry debit;
    debit.nEntryOrderIndex = IncOrderPosNext(&walletdb);
    debit.strAccountName = strFrom;
    debit.nAmountDelta = -nAmount;
    debit.nEntryTime = nNow;
    debit.strOtherAccountName = strTo;
    debit.strEntryComment = strComment;
    bool fOk = AddAccountingEntry(debit, walletdb);

    CAccountingEntry credit;
    credit.nEntryOrderIndex = IncOrderPosNext(&walletdb);
    credit.strAccountName = strTo;
    credit.nAmountDelta = nAmount;
    credit.nEntryTime = nNow;
    credit.strOtherAccountName = strFrom;
    credit.strEntryComment = strComment;
    fOk = AddAccountingEntry(credit, walletdb) && fOk;

    if (fOk && walletdb.CommitDbTxn()) return true;

    if (fOk)
        LogPrintf("AccountMove: committing the move failed\n");
    else
        walletdb.AbortDbTxn();
    walletTxStore.DropAccountingEntriesFrom(nEntriesBefore);
    walletTxStore.SetOrderPosNext(nOrderBefore);
    return false;
}

namespace {

// Collects the keys of a key store that a script pays to, looking through the redeem scripts it knows.
class CAffectedKeysVisitor : public boost::static_visitor<void>
{
    const CKeyStore& keystore;
    std::vector<CKeyID>& vKeys;

public:
    CAffectedKeysVisitor(const CKeyStore& keystoreIn, std::vector<CKeyID>& vKeysIn)
        : keystore(keystoreIn), vKeys(vKeysIn)
    {
    }

    void Process(const CScript& script)
    {
        txnouttype type;
        std::vector<CTxDestination> vDest;
        int nRequired;
        if (ExtractDestinations(script, type, vDest, nRequired)) {
            for (const CTxDestination& dest : vDest)
                boost::apply_visitor(*this, dest);
        }
    }

    void operator()(const CKeyID& keyId)
    {
        if (keystore.HaveKey(keyId)) vKeys.push_back(keyId);
    }
    void operator()(const CScriptID& scriptId)
    {
        CScript script;
        if (keystore.GetCScript(scriptId, script)) Process(script);
    }
    void operator()(const CNoDestination&) {}
};

} // namespace

void CWallet::GetKeyBirthTimes(std::map<CKeyID, int64_t>& mapKeyBirth) const
{
    LOCK2(cs_main, cs_walletData);
    mapKeyBirth.clear();
    for (const auto& item : mapKeyMeta)
        if (item.second.nCreationTime) mapKeyBirth[item.first] = item.second.nCreationTime;

    const CBlockIndex* pindexMax = chainActive[std::max(0, chainActive.Height() - 144)];
    std::map<CKeyID, const CBlockIndex*> mapKeyFirstBlock;
    std::set<CKeyID> setKeys;
    GetKeys(setKeys);
    for (const CKeyID& keyid : setKeys)
        if (mapKeyBirth.count(keyid) == 0) mapKeyFirstBlock[keyid] = pindexMax;
    if (mapKeyFirstBlock.empty()) return;

    std::vector<CKeyID> vAffected;
    for (const auto& item : walletTxStore.Txs()) {
        const CWalletTx& wtx = item.second;
        const CBlockIndex* pindex = wtx.hashUnset() ? nullptr : LookupBlockIndex(wtx.hashInBlock);
        if (!pindex || !chainActive.Contains(pindex)) continue;
        const int nHeight = pindex->nHeight;
        for (const CTxOut& txout : wtx.vout) {
            CAffectedKeysVisitor(*this, vAffected).Process(txout.scriptPubKey);
            for (const CKeyID& keyid : vAffected) {
                const auto rit = mapKeyFirstBlock.find(keyid);
                if (rit != mapKeyFirstBlock.end() && nHeight < rit->second->nHeight) rit->second = pindex;
            }
            vAffected.clear();
        }
    }
    for (const auto& item : mapKeyFirstBlock)
        mapKeyBirth[item.first] = item.second->GetBlockTime() - 7200;
}

// ---------------------------------------------------------------------------------------------------------------
// Loading and zapping.

void CWallet::SetEarliestKeyTime(int64_t nTime) { nEarliestKeyTime = nTime; }
