#include "wallet/walletdb.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "key/base58.h"
#include "key/dstencode.h"
#include "primitives/hash.h"
#include "primitives/script.h"
#include "util/logging.h"
#include "util/threadutil.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "wallet/crypter.h"
#include "wallet/records.h"

#include <boost/filesystem/operations.hpp>
#include <boost/thread/exceptions.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <memory>
#include <stdexcept>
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
//   "tx"                  txid                        CWalletTx (wallet/records.h)            replace   yes
//   "acentry"             account, uint64 number      CAccountingEntry (wallet/records.h)     replace   no
//   "acc"                 account                     CAccount (wallet/records.h)             replace   no
//   "watchs"              script                      the byte '1'                            replace   yes
//   "key"                 public key                  DER private key, 32-byte check hash     new only  yes
//   "wkey"                public key                  CWalletKey (read only; erased)          never     -
//   "mkey"                uint32 id                   CMasterKey (wallet/crypter.h)           replace   yes
//   "ckey"                public key                  encrypted private key (byte vector)     new only  yes
//   "keymeta"             public key                  CKeyMetadata (wallet/records.h)         see below yes
//   "defaultkey"          -                           public key                              replace   yes
//   "pool"                int64 index                 CKeyPool (wallet/records.h)             replace   yes
//   "version"             -                           int32 file version                      replace   no
//   "minversion"          -                           int32 required feature version          replace   no
//   "cscript"             160-bit script id           redeem script                           new only  yes
//   "orderposnext"        -                           int64 next order index                  replace   yes
//   "hdchain"             -                           CHDChain (wallet/records.h)             replace   yes
//   "bestblock"           -                           block locator, always written empty     replace   yes (once
//   "bestblock_nomerkle"  -                           block locator                           replace    for both)
//   "purgepending"        -                           the byte '1'                            replace   no
//   "rescanpending"       -                           the byte '1'                            replace   yes
//   "zappedtx"            txid                        CWalletTx (wallet/records.h)            new only  yes
//
// The check hash of "key" is SHA-256d of the public key's bytes followed by the private key's DER bytes (both
// without length), so that loading can trust the pair without deriving the public key. "keymeta" is written new
// only with a plain key and replaced with an encrypted one. "new only" writes fail on an existing record.
//
// "purgepending" is written in the transaction that stores the encrypted keys and erased once the rewrite of the
// file (and of the logs) has left no byte of the plain keys they replace; a file that has it is rewritten before
// the wallet is used. Readers that do not know the type skip it.
// "rescanpending" and "zappedtx" make an interrupted salvage or zap finish at the next start: the first says that
// the file lacks transactions of its chain, so start-up rescans from the genesis block, and is erased only after a
// rescan has reached the tip and written its best block; the second keeps a transaction that -zapwallettxes=1 took
// out, so that its metadata goes back once the rescan has found it again. Readers that do not know them skip them.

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

namespace {
const std::string RESCAN_PENDING = "rescanpending";
const std::string ZAPPED_TX = "zappedtx";
} // namespace

bool CWalletDB::WriteRescanPending()
{
    nWalletDBUpdated++;
    return Write(RESCAN_PENDING, '1');
}

bool CWalletDB::HasRescanPending() { return Exists(RESCAN_PENDING); }

bool CWalletDB::EraseRescanPending()
{
    nWalletDBUpdated++;
    return Erase(RESCAN_PENDING);
}

WalletLoadResult CWalletDB::ReadZappedTxs(std::vector<uint256>& vHash, std::vector<CWalletTx>& vWtx)
{
    return ForEachRecordOfType(ZAPPED_TX, [&](CDataStream& ssKey, CDataStream& ssValue) {
        uint256 hash;
        ssKey >> hash;
        CWalletTx wtx;
        ssValue >> wtx;
        vHash.push_back(hash);
        vWtx.push_back(wtx);
    });
}

bool CWalletDB::EraseZappedTx(const uint256& hash)
{
    nWalletDBUpdated++;
    return Erase(std::make_pair(ZAPPED_TX, hash));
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

bool CWalletDB::ReadMinVersion(int& nMinVersion) { return Read(std::string("minversion"), nMinVersion); }

bool CWalletDB::WriteVersion(int nVersion) { return Write(std::string("version"), static_cast<int32_t>(nVersion)); }

bool CWalletDB::WritePurgePending() { return Write(std::string("purgepending"), '1'); }

bool CWalletDB::ErasePurgePending() { return Erase(std::string("purgepending")); }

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

void CWalletDB::ListAccountCreditDebit(const std::string& strAccount, std::vector<CAccountingEntry>& entries)
{
    const bool fAllAccounts = strAccount == "*";
    std::unique_ptr<CDBCursor> pcursor = OpenCursor();
    if (!pcursor) throw std::runtime_error(std::string(__func__) + ": cannot create DB cursor");
    unsigned int fFlags = CURSOR_SET_RANGE;
    while (true) {
        CDataStream ssKey(SERIALIZE_DISK, CLIENT_VERSION);
        if (fFlags == CURSOR_SET_RANGE)
            ssKey << std::make_pair(std::string("acentry"),
                                    std::make_pair(fAllAccounts ? std::string() : strAccount, uint64_t(0)));
        CDataStream ssValue(SERIALIZE_DISK, CLIENT_VERSION);
        const int ret = ReadAtCursor(*pcursor, ssKey, ssValue, fFlags);
        fFlags = CURSOR_NEXT;
        if (ret == RESULT_NOTFOUND) break;
        if (ret != 0) throw std::runtime_error(std::string(__func__) + ": error scanning DB");

        std::string strType;
        ssKey >> strType;
        if (strType != "acentry") break;
        CAccountingEntry acentry;
        ssKey >> acentry.strAccountName;
        if (!fAllAccounts && acentry.strAccountName != strAccount) break;
        ssValue >> acentry;
        ssKey >> acentry.nEntryNumber;
        entries.push_back(acentry);
    }
}

int64_t CWalletDB::GetAccountCreditDebit(const std::string& strAccount)
{
    std::vector<CAccountingEntry> entries;
    ListAccountCreditDebit(strAccount, entries);
    int64_t nCreditDebit = 0;
    for (const CAccountingEntry& entry : entries)
        nCreditDebit += entry.nAmountDelta;
    return nCreditDebit;
}

WalletLoadResult CWalletDB::ForEachRecord(const std::function<void(CDataStream& ssKey, CDataStream& ssValue)>& fn)
{
    try {
        std::unique_ptr<CDBCursor> pcursor = OpenCursor();
        if (!pcursor) {
            LogPrintf("Error getting wallet database cursor\n");
            return WALLET_LOAD_CORRUPT;
        }
        while (true) {
            CDataStream ssKey(SERIALIZE_DISK, CLIENT_VERSION);
            CDataStream ssValue(SERIALIZE_DISK, CLIENT_VERSION);
            const int ret = ReadAtCursor(*pcursor, ssKey, ssValue);
            if (ret == RESULT_NOTFOUND) break;
            if (ret != 0) {
                LogPrintf("Error reading next record from wallet database\n");
                return WALLET_LOAD_CORRUPT;
            }
            fn(ssKey, ssValue);
        }
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (...) {
        return WALLET_LOAD_CORRUPT;
    }
    return WALLET_LOAD_OK;
}

WalletLoadResult CWalletDB::ForEachRecordOfType(const std::string& strType,
                                                const std::function<void(CDataStream& ssKey, CDataStream& ssValue)>& fn)
{
    return ForEachRecord([&](CDataStream& ssKey, CDataStream& ssValue) {
        std::string strRecordType;
        ssKey >> strRecordType;
        if (strRecordType == strType) fn(ssKey, ssValue);
    });
}

WalletLoadResult CWalletDB::ReadTxs(std::vector<uint256>& vTxHash, std::vector<CWalletTx>& vWtx)
{
    return ForEachRecordOfType("tx", [&](CDataStream& ssKey, CDataStream& ssValue) {
        uint256 hash;
        ssKey >> hash;
        CWalletTx wtx;
        ssValue >> wtx;
        vTxHash.push_back(hash);
        vWtx.push_back(wtx);
    });
}

WalletLoadResult CWalletDB::ZapTxs(const std::vector<uint256>& vTxHash, const std::vector<CWalletTx>& vWtx,
                                   bool fKeepMetadata)
{
    // The mark goes first: from the first erased record on, only a completed rescan makes the file whole again.
    if (!WriteRescanPending()) return WALLET_LOAD_CORRUPT;
    if (!fKeepMetadata) {
        std::vector<uint256> vZappedHash;
        std::vector<CWalletTx> vZapped;
        if (ReadZappedTxs(vZappedHash, vZapped) != WALLET_LOAD_OK) return WALLET_LOAD_CORRUPT;
        for (const uint256& hash : vZappedHash)
            if (!EraseZappedTx(hash)) return WALLET_LOAD_CORRUPT;
    }
    for (size_t i = 0; i < vTxHash.size(); i++) {
        // A copy left by an interrupted zap holds the metadata from before it; the record found now may be one the
        // interrupted rescan wrote afresh.
        const auto key = std::make_pair(ZAPPED_TX, vTxHash[i]);
        if (fKeepMetadata && !Exists(key)) {
            nWalletDBUpdated++;
            if (!Write(key, vWtx[i], false)) return WALLET_LOAD_CORRUPT;
        }
        if (!EraseTx(vTxHash[i])) return WALLET_LOAD_CORRUPT;
    }
    return WALLET_LOAD_OK;
}

std::string SalvageCopyName(const std::string& strFile) { return strFile + ".salvage"; }

std::string WalletBackupName(CDBEnv& dbenv)
{
    // Two backups of one start (a detached log, then a salvage) can fall in the same second.
    const int64_t nTime = GetTime();
    const boost::filesystem::path pathHome(dbenv.GetHomePath());
    std::string strName = strprintf("wallet.%d.bak", nTime);
    boost::system::error_code ec;
    for (int n = 2; boost::filesystem::exists(pathHome / strName, ec); n++)
        strName = strprintf("wallet.%d.%d.bak", nTime, n);
    return strName;
}

void CWalletDB::ClearInterruptedSalvage(CDBEnv& dbenv, const std::string& filename)
{
    dbenv.RemoveStrayFile(SalvageCopyName(filename));
}

bool CWalletDB::SalvageRecords(CDBEnv& dbenv, const std::string& filename,
                               const std::function<bool(const CDBEnv::KeyValPair& row)>& fnKeep)
{
    // The file is read where it is and replaced only by a complete copy, so that a crash at any moment leaves a file
    // of this name with every key: the old one until the swap, the salvaged one after it.
    ClearInterruptedSalvage(dbenv, filename);
    std::vector<CDBEnv::KeyValPair> salvagedData;
    bool fSuccess = dbenv.Salvage(filename, true, salvagedData);
    if (salvagedData.empty()) {
        LogPrintf("Salvage(aggressive) found no records in %s.\n", filename);
        return false;
    }
    LogPrintf("Salvage(aggressive) found %u records\n", salvagedData.size());

    std::vector<CDBEnv::KeyValPair> vKeep;
    for (const CDBEnv::KeyValPair& row : salvagedData)
        if (!fnKeep || fnKeep(row)) vKeep.push_back(row);
    // Whatever transactions the salvage kept, the chain may hold more: the file asks for a rescan until one is done.
    CDataStream ssMarkKey(SERIALIZE_DISK, CLIENT_VERSION);
    CDataStream ssMarkValue(SERIALIZE_DISK, CLIENT_VERSION);
    ssMarkKey << RESCAN_PENDING;
    ssMarkValue << '1';
    vKeep.emplace_back(CKeyingMaterial(ssMarkKey.begin(), ssMarkKey.end()),
                       CKeyingMaterial(ssMarkValue.begin(), ssMarkValue.end()));

    const std::string strCopy = SalvageCopyName(filename);
    const std::string strBackup = WalletBackupName(dbenv);
    if (!dbenv.WriteRecordsToNewFile(strCopy, vKeep)) {
        LogPrintf("Cannot write the salvaged records of %s to %s; %s stays as it was\n", filename, strCopy, filename);
        dbenv.RemoveStrayFile(strCopy);
        return false;
    }
    if (!dbenv.SwapInFile(filename, strCopy, strBackup)) {
        LogPrintf("Failed to rename %s to %s\n", filename, strBackup);
        dbenv.RemoveStrayFile(strCopy);
        return false;
    }
    LogPrintf("Renamed %s to %s\n", filename, strBackup);
    return fSuccess;
}

bool CWalletDB::Recover(CDBEnv& dbenv, const std::string& filename) { return SalvageRecords(dbenv, filename, nullptr); }

void ThreadFlushWalletDB(const std::string& strFile)
{
    RenameThread("corvane-wallet");
    static std::atomic<bool> fOneThread{false};
    if (fOneThread.exchange(true)) return;
    if (!GetBoolArg("-flushwallet")) return;

    unsigned int nLastSeen = nWalletDBUpdated;
    unsigned int nLastFlushed = nWalletDBUpdated;
    int64_t nLastWalletUpdate = GetTime();
    while (true) {
        MilliSleep(500);
        boost::this_thread::interruption_point();

        if (nLastSeen != nWalletDBUpdated) {
            nLastSeen = nWalletDBUpdated;
            nLastWalletUpdate = GetTime();
        }
        if (nLastFlushed == nWalletDBUpdated || GetTime() - nLastWalletUpdate < 2) continue;

        TRY_LOCK(bitdb.cs_env, lockDb);
        if (!lockDb) continue;
        int nRefCount = 0;
        for (const auto& item : bitdb.mapFileUseCount)
            nRefCount += item.second;
        if (nRefCount != 0) continue;
        boost::this_thread::interruption_point();
        const auto it = bitdb.mapFileUseCount.find(strFile);
        if (it == bitdb.mapFileUseCount.end()) continue;
        LogPrint("db", "Flushing %s\n", strFile);
        nLastFlushed = nWalletDBUpdated;
        const int64_t nStart = GetTimeMillis();
        bitdb.CloseDb(strFile);
        bitdb.CheckpointLSN(strFile);
        bitdb.mapFileUseCount.erase(it);
        LogPrint("db", "Flushed %s %dms\n", strFile, GetTimeMillis() - nStart);
    }
}
