// CWalletDB: a CDB handle on the wallet file with one typed operation per kind of wallet record. Callers make
// one for an operation or a transaction (mode "r+"; loading uses "cr+") and let it go; it belongs to the thread
// that made it. Writers of a wallet transaction or an accounting entry hold the wallet's lock. The byte form of
// every record is described at the top of walletdb.cpp.
#ifndef CORVANE_WALLET_WALLETDB_H
#define CORVANE_WALLET_WALLETDB_H

#include "primitives/key.h"
#include "primitives/pubkey.h"
#include "script/standard.h"
#include "wallet/db.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CAccount;
class CAccountingEntry;
class CHDChain;
class CKeyMetadata;
class CKeyPool;
class CMasterKey;
class CScript;
class CWalletTx;
struct CBlockLocator;

// Every counted write or erase adds one, before it touches the file and also when it then fails; the flush
// thread writes the file back once the count has stood still for a while. Only ever incremented.
extern std::atomic<unsigned int> nWalletDBUpdated;

// The number of the newest accounting entry of the process: loading raises it to the highest number found, and
// each new entry takes the next one.
extern std::atomic<uint64_t> nAccountingEntryNumber;

// The outcome of reading the wallet file or taking transactions out of it.
enum WalletLoadResult {
    WALLET_LOAD_OK = 0,
    WALLET_LOAD_CORRUPT = 1,
    WALLET_LOAD_NONCRITICAL = 2,
    WALLET_LOAD_TOO_NEW = 3,
    WALLET_LOAD_FAILED = 4,
    WALLET_LOAD_NEEDS_REWRITE = 5,
};

// The flush thread's body: once writes to the wallet file have stood still for two seconds and no handle is open
// on any file, it checkpoints the file so that it stands alone (and can be copied while the node runs). Only the
// first start runs; -flushwallet=0 turns it off. Ends at a thread interruption.
void ThreadFlushWalletDB(const std::string& strFile);

class CWalletDB : public CDB
{
public:
    explicit CWalletDB(const std::string& strFilename, const char* pszMode = "r+", bool fFlushOnClose = true)
        : CDB(strFilename, pszMode, fFlushOnClose)
    {
    }

    // The address book, keyed by the legacy address text; no-destination is refused without counting.
    bool WriteName(const CTxDestination& address, const std::string& strName);
    bool EraseName(const CTxDestination& address);
    bool WritePurpose(const CTxDestination& address, const std::string& strPurpose);
    bool ErasePurpose(const CTxDestination& address);
    bool WriteDestData(const CTxDestination& address, const std::string& strKey, const std::string& strValue);
    bool EraseDestData(const CTxDestination& address, const std::string& strKey);

    bool WriteTx(const CWalletTx& wtx);
    bool EraseTx(const uint256& hash);

    // Refused for a key that already has metadata, so a key is never written twice.
    bool WriteKey(const CPubKey& vchPubKey, const CPrivKey& vchPrivKey, const CKeyMetadata& keyMeta);
    // Stores the encrypted key and erases its plain "key" and "wkey" records; fails unless all of that worked.
    bool WriteCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret,
                         const CKeyMetadata& keyMeta);
    bool WriteMasterKey(unsigned int nID, const CMasterKey& kMasterKey);

    bool WriteCScript(const uint160& hash, const CScript& redeemScript);
    bool WriteWatchOnly(const CScript& script);
    bool EraseWatchOnly(const CScript& script);

    // "bestblock" is written empty and the locator goes to "bestblock_nomerkle"; reading prefers a non-empty
    // "bestblock", which older files may hold.
    bool WriteBestBlock(const CBlockLocator& locator);
    bool ReadBestBlock(CBlockLocator& locator);

    // "rescanpending": the file lacks transactions that its chain holds (a salvage or a zap took them out), so every
    // start rescans from the genesis block until a rescan has run to the tip and its best block has been written.
    bool WriteRescanPending();
    bool HasRescanPending();
    bool EraseRescanPending();
    // "zappedtx": a transaction that -zapwallettxes=1 took out, kept for its metadata until a rescan has found it
    // again. The loader does not read these records: they are not wallet transactions.
    WalletLoadResult ReadZappedTxs(std::vector<uint256>& vHash, std::vector<CWalletTx>& vWtx);
    bool EraseZappedTx(const uint256& hash);

    bool WriteOrderPosNext(int64_t nOrderPosNext);
    bool WriteDefaultKey(const CPubKey& vchPubKey);

    bool ReadPool(int64_t nPool, CKeyPool& keypool);
    bool WritePool(int64_t nPool, const CKeyPool& keypool);
    bool ErasePool(int64_t nPool);

    bool WriteMinVersion(int nVersion);
    // False when the file has no "minversion" record.
    bool ReadMinVersion(int& nMinVersion);
    // The file version the program writes after a load; not counted.
    bool WriteVersion(int nVersion);
    bool WriteHDChain(const CHDChain& chain);
    // The mark of an encryption whose purge of the plain keys' bytes has not finished yet.
    bool WritePurgePending();
    bool ErasePurgePending();

    // A missing record leaves an invalid key.
    bool ReadAccount(const std::string& strAccount, CAccount& account);
    bool WriteAccount(const std::string& strAccount, const CAccount& account);

    // Under the entry's own account and the given number.
    bool WriteAccountingEntry(uint64_t nAccEntryNum, const CAccountingEntry& acentry);
    // Under the next number of nAccountingEntryNumber.
    bool WriteAccountingEntry_Backend(const CAccountingEntry& acentry);
    // Every "tx" record as it stands, unchecked.
    WalletLoadResult ReadTxs(std::vector<uint256>& vTxHash, std::vector<CWalletTx>& vWtx);
    // Erases the records of the given transactions (read by ReadTxs). The file is marked for a rescan before the
    // first record goes, so that a crash in the middle still leads to one. With fKeepMetadata each transaction is
    // first copied to a "zappedtx" record (an older copy, left by an interrupted zap, stays); without it the copies
    // of earlier zaps go too.
    WalletLoadResult ZapTxs(const std::vector<uint256>& vTxHash, const std::vector<CWalletTx>& vWtx,
                            bool fKeepMetadata);
    // Hands every record of the file, in key order, to fn; WALLET_LOAD_CORRUPT when the cursor fails or fn throws.
    WalletLoadResult ForEachRecord(const std::function<void(CDataStream& ssKey, CDataStream& ssValue)>& fn);

    // Salvages a damaged file: writes the records the library can still find, and the mark for a rescan, into a
    // copy (SalvageCopyName), then swaps the copy in; the old file stays as "wallet.<time>.bak". With fOnlyKeys only
    // the keys and the HD chain that a wallet takes (for -salvagewallet; walletload.cpp, which tries them on one).
    // The file of the old name holds every key at every moment: a copy that could not take every record is never
    // swapped in.
    static bool Recover(CDBEnv& dbenv, const std::string& filename, bool fOnlyKeys);
    static bool Recover(CDBEnv& dbenv, const std::string& filename);
    // The salvage of Recover, keeping the records fnKeep takes (all without one).
    static bool SalvageRecords(CDBEnv& dbenv, const std::string& filename,
                               const std::function<bool(const CDBEnv::KeyValPair& row)>& fnKeep);
    // Removes the copy of a salvage that a crash interrupted before the swap; the file itself was not touched yet.
    static void ClearInterruptedSalvage(CDBEnv& dbenv, const std::string& filename);

    // The stored accounting entries of one account ("*": all), in key order.
    void ListAccountCreditDebit(const std::string& strAccount, std::vector<CAccountingEntry>& entries);
    // The sum of their amounts.
    int64_t GetAccountCreditDebit(const std::string& strAccount);

private:
    // ForEachRecord over the records of one type, the key stream past the type.
    WalletLoadResult ForEachRecordOfType(const std::string& strType,
                                         const std::function<void(CDataStream& ssKey, CDataStream& ssValue)>& fn);
};

// The name of the copy a salvage writes before it swaps it in.
std::string SalvageCopyName(const std::string& strFile);
// A name "wallet.<time>.bak" for a backup of the wallet file in the environment's directory that no file has yet
// ("wallet.<time>.<n>.bak" when another backup took it in the same second).
std::string WalletBackupName(CDBEnv& dbenv);

#endif // CORVANE_WALLET_WALLETDB_H
