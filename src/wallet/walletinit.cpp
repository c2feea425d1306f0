// The wallet's part of the node's start-up and shutdown: its options, the check of the wallet file, and the
// creation, loading, upgrade and rescan of the node's wallet.
#include "wallet/wallet.h"

#include "consensus/chainparams.h"
#include "node/chainstate.h"
#include "node/validation.h"
#include "primitives/utilmoneystr.h"
#include "util/datadir.h"
#include "util/logging.h"
#include "util/translation.h"
#include "util/ui_interface.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "wallet/db.h"
#include "wallet/walletdb.h"

#include <boost/filesystem/operations.hpp>

#include <memory>

namespace {
// The node's wallet from its load until the shutdown frees it; pwalletMain is its non-owning handle. The holder
// itself is never destroyed: a process that ends without its shutdown must not free the wallet among the
// statics, after the database environment it flushes to may already be gone.
std::unique_ptr<CWallet>& MainWalletOwner()
{
    static auto* pOwner = new std::unique_ptr<CWallet>;
    return *pOwner;
}

// Verifies the wallet file, damage going to the repair function. A file that is intact but whose pages run past the
// end of the database log (a crash lost the names of the newest log files) is no damage and no salvage could read
// it: it is kept as a backup, detached from the log and verified again. False after an InitError.
bool VerifyWalletFile(const std::string& strWalletFile, CDBEnv::RepairFunction repair, CDBEnv::VerifyResult& result)
{
    result = bitdb.Verify(strWalletFile, repair);
    if (result != CDBEnv::VERIFY_RESULT_LOG_LOST) return true;
    const std::string strBackup = WalletBackupName(bitdb);
    if (!bitdb.ResetLogSequenceNumbers(strWalletFile, strBackup))
        return InitError(strprintf(_("The database log of %s was lost and the file could not be detached from it; "
                                     "see %s in %s"),
                                   strWalletFile, "db.log", GetDataDir().string()));
    InitWarning(strprintf(_("The database log of %s was lost (after a crash or power cut?), so its log sequence "
                            "numbers were reset and it was opened as it stands. The file as it was is saved as %s "
                            "in %s."),
                          strWalletFile, strBackup, GetDataDir().string()));
    result = bitdb.Verify(strWalletFile, repair);
    if (result == CDBEnv::VERIFY_RESULT_LOG_LOST) result = CDBEnv::VERIFY_RESULT_REPAIR_FAILED;
    return true;
}
} // namespace

// Reads the fee and spending options; false after an InitError.
bool CWallet::ParameterInteraction()
{
    if (IsArgSet("-mintxfee")) {
        CAmount n = 0;
        if (!ParseMoney(GetArg("-mintxfee"), n) || n <= 0)
            return InitError(AmountErrMsg("mintxfee", GetArg("-mintxfee")));
        minTxFee = CFeeRate(n);
    }
    if (IsArgSet("-fallbackfee")) {
        CAmount nFeePerK = 0;
        if (!ParseMoney(GetArg("-fallbackfee"), nFeePerK))
            return InitError(strprintf(_("Invalid amount for -fallbackfee=<amount>: '%s'"), GetArg("-fallbackfee")));
        if (nFeePerK > 10000000)
            InitWarning(_("-fallbackfee is set very high! This is the transaction fee you may pay when fee "
                          "estimates are not available."));
        fallbackFee = CFeeRate(nFeePerK);
    }
    if (IsArgSet("-paytxfee")) {
        CAmount nFeePerK = 0;
        if (!ParseMoney(GetArg("-paytxfee"), nFeePerK)) return InitError(AmountErrMsg("paytxfee", GetArg("-paytxfee")));
        if (nFeePerK > 10000000)
            InitWarning(
                _("-paytxfee is set very high! This is the transaction fee you will pay if you send a transaction."));
        payTxFee = CFeeRate(nFeePerK, 1000);
        if (payTxFee < ::minRelayTxFee)
            return InitError(strprintf(_("Invalid amount for -paytxfee=<amount>: '%s' (must be at least %s)"),
                                       GetArg("-paytxfee"), ::minRelayTxFee.ToString()));
    }
    if (IsArgSet("-maxtxfee")) {
        CAmount nMaxFee = 0;
        if (!ParseMoney(GetArg("-maxtxfee"), nMaxFee)) return InitError(AmountErrMsg("maxtxfee", GetArg("-maxtxfee")));
        if (nMaxFee > 1000000000)
            InitWarning(_("-maxtxfee is set very high! Fees this large could be paid on a single transaction."));
        maxTxFee = nMaxFee;
        if (CFeeRate(maxTxFee, 1000) < ::minRelayTxFee)
            return InitError(strprintf(_("Invalid amount for -maxtxfee=<amount>: '%s' (must be at least the minrelay "
                                         "fee of %s to prevent stuck transactions)"),
                                       GetArg("-maxtxfee"), ::minRelayTxFee.ToString()));
    }
    nTxConfirmTarget = static_cast<unsigned int>(GetIntArg("-txconfirmtarget"));
    bSpendZeroConfChange = GetBoolArg("-spendzeroconfchange");
    return true;
}

// Opens the database environment and checks the wallet file; false after an InitError.
bool CWallet::Verify()
{
    namespace fs = boost::filesystem;
    const std::string strWalletFile = GetArg("-wallet");
    LogPrintf("Using wallet %s\n", strWalletFile);
    uiInterface.InitMessage(_("Verifying wallet..."));

    const fs::path pathFile(strWalletFile);
    if (strWalletFile != pathFile.stem().string() + pathFile.extension().string())
        return InitError(
            strprintf(_("Wallet %s resides outside data directory %s"), strWalletFile, GetDataDir().string()));

    if (!bitdb.Open(GetDataDir())) {
        const fs::path pathDatabase = GetDataDir() / "database";
        const fs::path pathDatabaseBak = GetDataDir() / strprintf("database.%d.bak", GetTime());
        try {
            fs::rename(pathDatabase, pathDatabaseBak);
            LogPrintf("Moved old %s to %s. Retrying.\n", pathDatabase.string(), pathDatabaseBak.string());
        } catch (const fs::filesystem_error&) {
        }
        if (!bitdb.Open(GetDataDir()))
            return InitError(strprintf(_("Error initializing wallet database environment %s!"), GetDataDir().string()));
    }

    // A copy that a crash left before it was swapped in is of no use: the salvage starts again from the file.
    CWalletDB::ClearInterruptedSalvage(bitdb, strWalletFile);

    // A salvage needs a file to salvage: a first start with -salvagewallet goes on and creates the wallet. A failed
    // salvage says so, rather than ending the start without a word. It reads the file through the environment, so
    // a file whose log was lost is detached from it first; damage is what the salvage is for.
    if (GetBoolArg("-salvagewallet") && fs::exists(GetDataDir() / strWalletFile)) {
        CDBEnv::VerifyResult r;
        if (!VerifyWalletFile(strWalletFile, nullptr, r)) return false;
        if (!CWalletDB::Recover(bitdb, strWalletFile, true))
            return InitError(strprintf(_("%s corrupt, salvage failed"), strWalletFile));
    }

    if (fs::exists(GetDataDir() / strWalletFile)) {
        CDBEnv::VerifyResult r;
        if (!VerifyWalletFile(strWalletFile, CWalletDB::Recover, r)) return false;
        if (r == CDBEnv::VERIFY_RESULT_REPAIRED) {
            InitWarning(strprintf(_("Warning: Wallet file corrupt, data salvaged! Original %s saved as %s in %s; if "
                                    "your balance or transactions are incorrect you should restore from a backup."),
                                  strWalletFile, "wallet.{timestamp}.bak", GetDataDir().string()));
        }
        if (r == CDBEnv::VERIFY_RESULT_REPAIR_FAILED)
            return InitError(strprintf(_("%s corrupt, salvage failed"), strWalletFile));
    }
    return true;
}

// After a whole start-up rescan: gives the transactions that -zapwallettxes=1 set aside their metadata back,
// then drops the set-aside copies and, last, the file's mark for a rescan. False when the file refused a step.
// A crash on the way leaves the mark, so the next start does it all again.
bool CWallet::FinishPendingRescan()
{
    CWalletDB walletdb(strWalletFileName);
    std::vector<uint256> vHash;
    std::vector<CWalletTx> vWtx;
    if (walletdb.ReadZappedTxs(vHash, vWtx) != WALLET_LOAD_OK) return false;
    bool fCleared = true;
    LOCK(cs_walletData);
    for (size_t i = 0; i < vWtx.size(); i++) {
        const CWalletTx& wtxOld = vWtx[i];
        const auto it = walletTxStore.Txs().find(wtxOld.GetHash());
        if (it != walletTxStore.Txs().end()) {
            CWalletTx& copyTo = it->second;
            copyTo.mapTxInfo = wtxOld.mapTxInfo;
            copyTo.vOrderEntries = wtxOld.vOrderEntries;
            copyTo.nReceivedTime = wtxOld.nReceivedTime;
            copyTo.nSmartTime = wtxOld.nSmartTime;
            copyTo.fCreatedHere = wtxOld.fCreatedHere;
            copyTo.strSourceAccount = wtxOld.strSourceAccount;
            copyTo.nOrderIndex = wtxOld.nOrderIndex;
            // Its sending account may be another now.
            ptxViews->MarkAccountSumsStale();
            if (!walletdb.WriteTx(copyTo)) return false;
        }
        fCleared = walletdb.EraseZappedTx(vHash[i]) && fCleared;
    }
    return fCleared && walletdb.EraseRescanPending();
}

// Creates, loads, upgrades and rescans the node's wallet and publishes it in pwalletMain; false after an InitError.
// One step sequence, the wallet's start-up steps in the order they must run: zap, load, upgrade, first-run HD and
// default key (or the HD setting checked), registration, the rescan from the best-block record, then broadcasting.
bool CWallet::InitLoadWallet()
{
    const std::string strWalletFile = GetArg("-wallet");
    std::vector<CWalletTx> vWtx;

    if (GetBoolArg("-zapwallettxes")) {
        uiInterface.InitMessage(_("Zapping all transactions from wallet..."));
        CWallet tempWallet(strWalletFile);
        if (tempWallet.ZapWalletTx(vWtx, GetArg("-zapwallettxes") != "2") != WALLET_LOAD_OK)
            return InitError(strprintf(_("Error loading %s: Wallet corrupted"), strWalletFile));
    }

    uiInterface.InitMessage(_("Loading wallet..."));
    int64_t nStart = GetTimeMillis();
    bool fFirstRun = true;
    std::unique_ptr<CWallet> walletInstance(new CWallet(strWalletFile));
    const int nLoadWalletRet = walletInstance->LoadWallet(fFirstRun);
    if (nLoadWalletRet != WALLET_LOAD_OK) {
        if (nLoadWalletRet == WALLET_LOAD_CORRUPT)
            return InitError(strprintf(_("Error loading %s: Wallet corrupted"), strWalletFile));
        if (nLoadWalletRet == WALLET_LOAD_NONCRITICAL) {
            InitWarning(strprintf(_("Error reading %s! All keys read correctly, but transaction data or address "
                                    "book entries might be missing or incorrect."),
                                  strWalletFile));
        } else if (nLoadWalletRet == WALLET_LOAD_TOO_NEW) {
            return InitError(
                strprintf(_("Error loading %s: Wallet requires newer version of %s"), strWalletFile, "Corvane"));
        } else if (nLoadWalletRet == WALLET_LOAD_NEEDS_REWRITE) {
            return InitError(strprintf(_("Wallet needed to be rewritten: restart %s to complete"), "Corvane"));
        } else if (walletInstance->IsPlainKeyPurgePending()) {
            return InitError(strprintf(_("Error loading %s: the unencrypted keys of before its encryption could not "
                                         "be removed from the file (is the disk full?). Free some disk space and "
                                         "restart."),
                                       strWalletFile));
        } else {
            return InitError(strprintf(_("Error loading %s"), strWalletFile));
        }
    }

    if (GetBoolArg("-upgradewallet", fFirstRun)) {
        int nMaxVersion = static_cast<int>(GetIntArg("-upgradewallet", 0));
        if (nMaxVersion == 0) {
            LogPrintf("Performing wallet upgrade to %i\n", WALLET_FEATURE_LATEST);
            nMaxVersion = CLIENT_VERSION;
            walletInstance->SetMinVersion(WALLET_FEATURE_LATEST);
        } else {
            LogPrintf("Allowing wallet upgrade up to %i\n", nMaxVersion);
        }
        if (nMaxVersion < walletInstance->GetFeatureVersion()) return InitError(_("Cannot downgrade wallet"));
        walletInstance->SetMaxVersion(nMaxVersion);
    }

    if (fFirstRun) {
        if (GetBoolArg("-usehd") && !walletInstance->IsHDEnabled()) {
            const CPubKey masterPubKey = walletInstance->GenerateNewHDMasterKey();
            if (!walletInstance->SetHDMasterKey(masterPubKey))
                throw std::runtime_error(std::string(__func__) + ": Storing master key failed");
        }
        CPubKey newDefaultKey;
        if (walletInstance->GetKeyFromPool(newDefaultKey)) {
            walletInstance->SetDefaultKey(newDefaultKey);
            if (!walletInstance->SetAddressBook(newDefaultKey.GetID(), "", "receive"))
                return InitError(_("Cannot write default address") += "\n");
        }
        LOCK(cs_main);
        walletInstance->SetBestChain(chainActive.GetLocator());
    } else if (IsArgSet("-usehd")) {
        const bool fUseHD = GetBoolArg("-usehd");
        if (walletInstance->IsHDEnabled() && !fUseHD)
            return InitError(
                strprintf(_("Error loading %s: You can't disable HD on a already existing HD wallet"), strWalletFile));
        if (!walletInstance->IsHDEnabled() && fUseHD)
            return InitError(strprintf(_("Error loading %s: You can't enable HD on a already existing non-HD wallet"),
                                       strWalletFile));
    }

    LogPrintf(" wallet      %15dms\n", GetTimeMillis() - nStart);
    RegisterValidationInterface(walletInstance.get());

    const CBlockIndex* pindexRescan = nullptr;
    const CBlockIndex* pindexTip = nullptr;
    bool fRescanPending = false;
    {
        LOCK(cs_main);
        pindexTip = chainActive.Tip();
        pindexRescan = chainActive.Genesis();
        CWalletDB walletdb(strWalletFile);
        // A salvage or zap, this time or an interrupted one before, took transactions out: whatever the best-block
        // record says (a flush during the interrupted rescan may have moved it on), only a whole rescan puts them
        // back.
        fRescanPending = walletdb.HasRescanPending();
        if (fRescanPending) {
            LogPrintf("%s lacks transactions that a salvage or zap took out: rescanning from the genesis block\n",
                      strWalletFile);
        } else if (!GetBoolArg("-rescan")) {
            CBlockLocator locator;
            if (walletdb.ReadBestBlock(locator)) pindexRescan = FindForkInGlobalIndex(chainActive, locator);
        }
    }
    bool fRescanComplete = true;
    if (pindexTip && pindexRescan && pindexTip != pindexRescan) {
        {
            LOCK(cs_main);
            if (fPruneMode) {
                const CBlockIndex* block = pindexTip;
                while (block && block->pprev && (block->pprev->nStatus & BLOCK_HAVE_DATA) && block->pprev->nTx > 0 &&
                       pindexRescan != block)
                    block = block->pprev;
                if (pindexRescan != block) {
                    UnregisterValidationInterface(walletInstance.get());
                    return InitError(_("Prune: last wallet synchronisation goes beyond pruned data. You need to "
                                       "-reindex (download the whole blockchain again in case of pruned node)"));
                }
            }
        }
        uiInterface.InitMessage(_("Rescanning..."));
        LogPrintf("Rescanning last %i blocks (from block %i)...\n", pindexTip->nHeight - pindexRescan->nHeight,
                  pindexRescan->nHeight);
        nStart = GetTimeMillis();
        walletInstance->ScanForWalletTransactions(pindexRescan, true);
        fRescanComplete = !walletInstance->fRescanAbortRequested;
        LogPrintf(" rescan      %15dms\n", GetTimeMillis() - nStart);
        {
            LOCK(cs_main);
            walletInstance->SetBestChain(chainActive.GetLocator());
        }
        nWalletDBUpdated++;
    }
    if (fRescanPending && pindexTip && fRescanComplete && !walletInstance->FinishPendingRescan())
        LogPrintf("%s keeps its mark for a rescan: it could not be cleared\n", strWalletFile);
    walletInstance->SetBroadcastTransactions(GetBoolArg("-walletbroadcast"));
    MainWalletOwner() = std::move(walletInstance);
    pwalletMain = MainWalletOwner().get();
    return true;
}

// Frees the wallet InitLoadWallet published and clears pwalletMain; once nothing listens through it any more.
void CWallet::UnloadMainWallet()
{
    MainWalletOwner().reset();
    pwalletMain = nullptr;
}

void CWallet::Flush(bool fShutdown) { bitdb.Flush(fShutdown); }
