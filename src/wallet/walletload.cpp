// Reading the wallet file into the wallet: the values that the record decoder (walletrecord.cpp) makes of the
// file's records are applied here, and the orders of transactions and entries mended; also taking transactions
// out of the file, and the salvage that keeps only the keys a wallet takes.
#include "node/validation.h"
#include "util/logging.h"
#include "util/ui_interface.h"
#include "util/util.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"
#include "wallet/walletrecord.h"

#include <boost/thread/exceptions.hpp>

#include <algorithm>
#include <exception>
#include <map>
#include <utility>
#include <variant>

// Applies one decoded record to the wallet; false, with the reason in strErr, when the wallet refuses it. A friend of
// the wallet: what only the file sets (labels and purposes, master keys, the default key, the purge mark) it sets
// directly, as those are already in the file.
struct CWalletLoader {
    CWallet& wallet;
    std::string& strErr;

    // fOk, or false with the refusing call named in strErr.
    bool Applied(bool fOk, const char* pszCall) const
    {
        if (!fOk) strErr = strprintf("Error reading wallet database: %s failed", pszCall);
        return fOk;
    }

    bool operator()(const std::monostate&) const { return true; }
    bool operator()(const CNameRecord& r) const EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_walletData)
    {
        wallet.LabelAddressBookEntry(r.dest, r.strName);
        return true;
    }
    bool operator()(const CPurposeRecord& r) const EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_walletData)
    {
        wallet.AddressBookEntry(r.dest).strPurpose = r.strPurpose;
        return true;
    }
    bool operator()(const CDestDataRecord& r) const
    {
        return Applied(wallet.LoadDestData(r.dest, r.strKey, r.strValue), "LoadDestData");
    }
    bool operator()(const CTxRecord& r) const
    {
        wallet.AddToWallet(r.wtx, true, nullptr);
        return true;
    }
    bool operator()(const CWatchRecord& r) const EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_walletData)
    {
        if (r.fWatched) wallet.LoadWatchOnly(r.script);
        // Watched scripts have no birth time.
        wallet.SetEarliestKeyTime(1);
        return true;
    }
    bool operator()(const CKeyRecord& r) const { return Applied(wallet.LoadKey(r.key, r.pubkey), "LoadKey"); }
    bool operator()(const CMasterKeyRecord& r) const EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_walletData)
    {
        if (wallet.mapWalletMasterKeys.count(r.nID) != 0) {
            strErr = strprintf("Error reading wallet database: duplicate CMasterKey id %u", r.nID);
            return false;
        }
        wallet.mapWalletMasterKeys[r.nID] = r.kMasterKey;
        if (wallet.nMasterKeyTopID < r.nID) wallet.nMasterKeyTopID = r.nID;
        return true;
    }
    bool operator()(const CCryptedKeyRecord& r) const
    {
        return Applied(wallet.LoadCryptedKey(r.pubkey, r.vchCryptedSecret), "LoadCryptedKey");
    }
    bool operator()(const CKeyMetaRecord& r) const EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_walletData)
    {
        wallet.LoadKeyMetadata(r.pubkey, r.meta);
        // Unlike new keys, a stored creation time of 0 (unknown) takes the birth time back to unknown.
        const int64_t nEarliest = wallet.GetEarliestKeyTime();
        if (nEarliest == 0 || nEarliest > r.meta.nCreationTime) wallet.SetEarliestKeyTime(r.meta.nCreationTime);
        return true;
    }
    bool operator()(const CDefaultKeyRecord& r) const EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_walletData)
    {
        wallet.vchDefaultPubKey = r.pubkey;
        return true;
    }
    bool operator()(const CPoolRecord& r) const EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_walletData)
    {
        wallet.LoadPoolIndex(r.nIndex, r.keypool);
        return true;
    }
    bool operator()(const CRedeemScriptRecord& r) const { return Applied(wallet.LoadCScript(r.script), "LoadCScript"); }
    bool operator()(const COrderPosNextRecord& r) const EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_walletData)
    {
        wallet.Txs().SetOrderPosNext(r.nOrderPosNext);
        return true;
    }
    bool operator()(const CPurgePendingRecord&) const EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_walletData)
    {
        // The file says an encryption committed but its purge of the plain keys did not finish.
        wallet.fPlainKeyPurgePending = true;
        return true;
    }
    bool operator()(const CHDChainRecord& r) const { return Applied(wallet.SetHDChain(r.chain, true), "SetHDChain"); }

    // A load starts with no default key: one comes only from the file's record.
    static void ClearDefaultKey(CWallet& wallet) EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_walletData)
    {
        wallet.vchDefaultPubKey = CPubKey();
    }
};

namespace {

// Hands the file's required feature version to the wallet; false when this program is too old for the file.
bool LoadMinVersion(CWalletDB& walletdb, CWallet& wallet) EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_walletData)
{
    int nMinVersion = 0;
    if (!walletdb.ReadMinVersion(nMinVersion)) return true;
    if (nMinVersion > CLIENT_VERSION) return false;
    wallet.LoadFeatureVersion(nMinVersion);
    return true;
}

// The first steps of every read of the file: no default key until its record, then the file's minimum version.
// WALLET_LOAD_TOO_NEW for a file of a later version, WALLET_LOAD_CORRUPT when its version cannot be read.
WalletLoadResult BeginLoad(CWalletDB& walletdb, CWallet& wallet) EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_walletData)
{
    CWalletLoader::ClearDefaultKey(wallet);
    try {
        if (!LoadMinVersion(walletdb, wallet)) return WALLET_LOAD_TOO_NEW;
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (...) {
        return WALLET_LOAD_CORRUPT;
    }
    return WALLET_LOAD_OK;
}

// Gives every transaction and accounting entry without an order index one, by time, moving the others up.
WalletLoadResult ReorderTransactions(CWalletDB& walletdb, CWallet& wallet)
{
    LOCK(wallet.cs_walletData);
    typedef std::pair<CWalletTx*, CAccountingEntry*> TxPair;
    typedef std::multimap<int64_t, TxPair> TxItems;
    TxItems txByTime;
    for (CWalletTx* pwtx : wallet.Txs().GetWalletTxsForReorder())
        txByTime.insert(std::make_pair(static_cast<int64_t>(pwtx->nReceivedTime), TxPair(pwtx, nullptr)));
    std::vector<CAccountingEntry> acentries;
    walletdb.ListAccountCreditDebit("", acentries);
    for (CAccountingEntry& entry : acentries)
        txByTime.insert(std::make_pair(entry.nEntryTime, TxPair(nullptr, &entry)));

    int64_t nOrderPosNext = 0;
    std::vector<int64_t> nOrderPosOffsets;
    for (auto& item : txByTime) {
        CWalletTx* const pwtx = item.second.first;
        CAccountingEntry* const pacentry = item.second.second;
        int64_t& nOrderPos = pwtx ? pwtx->nOrderIndex : pacentry->nEntryOrderIndex;

        if (nOrderPos == -1) {
            nOrderPos = nOrderPosNext++;
            nOrderPosOffsets.push_back(nOrderPos);
            if (pwtx) {
                if (!walletdb.WriteTx(*pwtx)) return WALLET_LOAD_FAILED;
            } else if (!walletdb.WriteAccountingEntry(pacentry->nEntryNumber, *pacentry)) {
                return WALLET_LOAD_FAILED;
            }
        } else {
            int64_t nOrderPosOff = 0;
            for (const int64_t& nOffsetStart : nOrderPosOffsets)
                if (nOrderPos >= nOffsetStart) ++nOrderPosOff;
            nOrderPos += nOrderPosOff;
            nOrderPosNext = std::max(nOrderPosNext, nOrderPos + 1);
            if (!nOrderPosOff) continue;
            if (pwtx) {
                if (!walletdb.WriteTx(*pwtx)) return WALLET_LOAD_FAILED;
            } else if (!walletdb.WriteAccountingEntry(pacentry->nEntryNumber, *pacentry)) {
                return WALLET_LOAD_FAILED;
            }
        }
    }
    wallet.Txs().SetOrderPosNext(nOrderPosNext);
    walletdb.WriteOrderPosNext(nOrderPosNext);
    return WALLET_LOAD_OK;
}

// Reads every record into the wallet. A bad key record makes the file corrupt; any other bad record only
// non-critical (a bad transaction also asks for a rescan). A damaged file is never written to.
WalletLoadResult ReadWalletFile(CWalletDB& walletdb, CWallet& wallet)
{
    CWalletScanState wss;
    bool fNoncritical = false;
    WalletLoadResult result = WALLET_LOAD_OK;

    {
        // cs_main first, as everywhere: loading transactions reads the chain.
        LOCK2(cs_main, wallet.cs_walletData);
        const WalletLoadResult begun = BeginLoad(walletdb, wallet);
        if (begun != WALLET_LOAD_OK) return begun;
        const WalletLoadResult walk = walletdb.ForEachRecord(
            [&](CDataStream& ssKey, CDataStream& ssValue) EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_walletData) {
                std::string strType, strErr;
                if (!ReadKeyValue(&wallet, ssKey, ssValue, wss, strType, strErr)) {
                    if (IsKeyRecordType(strType)) {
                        result = WALLET_LOAD_CORRUPT;
                    } else {
                        fNoncritical = true;
                        if (strType == "tx") SoftSetBoolArg("-rescan", true);
                    }
                }
                if (!strErr.empty()) LogPrintf("%s\n", strErr);
            });
        if (walk != WALLET_LOAD_OK) return walk;
    }

    if (fNoncritical && result == WALLET_LOAD_OK) result = WALLET_LOAD_NONCRITICAL;
    // Nothing is written to a damaged file.
    if (result != WALLET_LOAD_OK) return result;

    LogPrintf("nFileVersion = %d\n", wss.nFileVersion);
    LogPrintf("Keys: %u plaintext, %u encrypted, %u w/ metadata, %u total\n", wss.nPlainKeys, wss.nCryptedKeys,
              wss.nKeyMetadata, wss.nPlainKeys + wss.nCryptedKeys);

    LOCK2(cs_main, wallet.cs_walletData);
    if (wss.nPlainKeys + wss.nCryptedKeys != wss.nKeyMetadata) wallet.SetEarliestKeyTime(1);

    for (const uint256& hash : wss.vTxToRewrite) {
        const CWalletTx* pwtx = wallet.GetWalletTx(hash);
        if (pwtx) walletdb.WriteTx(*pwtx);
    }

    if (wss.fCryptedKeys && (wss.nFileVersion == 40000 || wss.nFileVersion == 50000)) return WALLET_LOAD_NEEDS_REWRITE;

    if (wss.nFileVersion < CLIENT_VERSION) walletdb.WriteVersion(CLIENT_VERSION);

    if (wss.fUnorderedItems) result = ReorderTransactions(walletdb, wallet);

    std::vector<CAccountingEntry> entries;
    walletdb.ListAccountCreditDebit("*", entries);
    wallet.Txs().LoadAccountingEntries(entries);
    return result;
}

// The transactions of the file, after the same first steps as a load.
WalletLoadResult FindWalletTx(CWalletDB& walletdb, CWallet& wallet, std::vector<uint256>& vTxHash,
                              std::vector<CWalletTx>& vWtx)
{
    LOCK(wallet.cs_walletData);
    const WalletLoadResult begun = BeginLoad(walletdb, wallet);
    if (begun != WALLET_LOAD_OK) return begun;
    return walletdb.ReadTxs(vTxHash, vWtx);
}

// Erases the records of the given transactions (sorted on return) and takes them out of the wallet.
WalletLoadResult ZapSelectedTxs(CWalletDB& walletdb, CWallet& wallet, std::vector<uint256>& vTxHashIn,
                                std::vector<uint256>& vTxHashOut)
{
    std::vector<uint256> vTxHash;
    std::vector<CWalletTx> vWtx;
    WalletLoadResult result = FindWalletTx(walletdb, wallet, vTxHash, vWtx);
    if (result != WALLET_LOAD_OK) return result;

    std::sort(vTxHash.begin(), vTxHash.end());
    std::sort(vTxHashIn.begin(), vTxHashIn.end());
    LOCK(wallet.cs_walletData);
    auto it = vTxHashIn.begin();
    for (const uint256& hash : vTxHash) {
        while (it < vTxHashIn.end() && *it < hash)
            ++it;
        if (it == vTxHashIn.end()) break;
        if (*it != hash) continue;
        wallet.EraseWalletTx(hash);
        if (!walletdb.EraseTx(hash)) {
            LogPrint("db", "Transaction was found for deletion but returned database error: %s\n", hash.GetHex());
            result = WALLET_LOAD_CORRUPT;
        }
        vTxHashOut.push_back(hash);
    }
    return result;
}

} // namespace

bool ReadKeyValue(CWallet* pwallet, CDataStream& ssKey, CDataStream& ssValue, CWalletScanState& wss,
                  std::string& strType, std::string& strErr)
{
    try {
        CWalletRecord record;
        return DecodeWalletRecord(ssKey, ssValue, wss, strType, strErr, record) &&
               std::visit(CWalletLoader{*pwallet, strErr}, record);
    } catch (const std::exception&) {
        return false;
    }
}

// Reads the wallet file into this object; WalletLoadResult of walletdb.h. A file whose encryption left its
// purge unfinished is purged first: WALLET_LOAD_FAILED, with the purge still pending, when that cannot be done.
int CWallet::LoadWallet(bool& fFirstRunRet)
{
    if (!fHasWalletFile) return WALLET_LOAD_OK;
    fFirstRunRet = false;
    WalletLoadResult result;
    {
        CWalletDB walletdb(strWalletFileName, "cr+");
        result = ReadWalletFile(walletdb, *this);
    }
    if (result == WALLET_LOAD_NEEDS_REWRITE) {
        if (CDB::Rewrite(strWalletFileName, "\x04pool")) {
            LOCK(cs_walletData);
            walletKeyPool.ClearKeyPool();
        }
        return result;
    }
    // An encryption that committed without finishing its purge: nothing may use the wallet before it is done.
    if ((result == WALLET_LOAD_OK || result == WALLET_LOAD_NONCRITICAL) && !PurgePlainKeys()) return WALLET_LOAD_FAILED;
    if (result != WALLET_LOAD_OK) return result;
    fFirstRunRet = !GetDefaultKey().IsValid();
    uiInterface.LoadWallet(this);
    return WALLET_LOAD_OK;
}

// Takes every transaction out of the file (see CWalletDB::ZapTxs); with fKeepMetadata their metadata stays
// aside in the file until the start-up rescan has found them again.
int CWallet::ZapWalletTx(std::vector<CWalletTx>& vWtx, bool fKeepMetadata)
{
    if (!fHasWalletFile) return WALLET_LOAD_OK;
    WalletLoadResult result;
    {
        CWalletDB walletdb(strWalletFileName, "cr+");
        std::vector<uint256> vTxHash;
        result = FindWalletTx(walletdb, *this, vTxHash, vWtx);
        if (result == WALLET_LOAD_OK) result = walletdb.ZapTxs(vTxHash, vWtx, fKeepMetadata);
    }
    if (result == WALLET_LOAD_NEEDS_REWRITE) {
        if (CDB::Rewrite(strWalletFileName, "\x04pool")) {
            LOCK(cs_walletData);
            walletKeyPool.ClearKeyPool();
        }
    }
    return result;
}

int CWallet::ZapSelectTx(std::vector<uint256>& vHashIn, std::vector<uint256>& vHashOut)
{
    if (!fHasWalletFile) return WALLET_LOAD_OK;
    WalletLoadResult result;
    {
        CWalletDB walletdb(strWalletFileName, "cr+");
        result = ZapSelectedTxs(walletdb, *this, vHashIn, vHashOut);
    }
    if (result == WALLET_LOAD_NEEDS_REWRITE) {
        if (CDB::Rewrite(strWalletFileName, "\x04pool")) walletKeyPool.ClearKeyPool();
        return result;
    }
    if (result == WALLET_LOAD_OK) MarkDirty();
    return result;
}

bool CWalletDB::Recover(CDBEnv& dbenv, const std::string& filename, bool fOnlyKeys)
{
    if (!fOnlyKeys) return SalvageRecords(dbenv, filename, nullptr);
    // A key or HD chain record is kept only when a wallet takes it.
    CWallet dummyWallet;
    CWalletScanState wss;
    return SalvageRecords(dbenv, filename, [&](const CDBEnv::KeyValPair& row) {
        CDataStream ssKey(row.first.begin(), row.first.end(), SERIALIZE_DISK, CLIENT_VERSION);
        CDataStream ssValue(row.second.begin(), row.second.end(), SERIALIZE_DISK, CLIENT_VERSION);
        std::string strType, strErr;
        bool fReadOK;
        {
            LOCK2(cs_main, dummyWallet.cs_walletData);
            fReadOK = ReadKeyValue(&dummyWallet, ssKey, ssValue, wss, strType, strErr);
        }
        if (!IsKeyRecordType(strType) && strType != "hdchain") return false;
        if (!fReadOK) {
            LogPrintf("WARNING: CWalletDB::Recover skipping %s: %s\n", strType, strErr);
            return false;
        }
        return true;
    });
}
