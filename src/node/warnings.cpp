/*
 * Watches for signs that this node and the network follow different chains, and supplies the
 * warning texts for the interface and RPC. InvalidChainFound and
 * CheckForkWarningConditionsOnNewFork record the heaviest invalid block and the best fork in
 * shared globals. CheckForkWarningConditions then derives two flags from them, so the globals must
 * be updated before it runs. GetWarnings reads the flags under cs_main; the functions that set
 * them take no lock themselves.
 */
#include "node/warnings.h"

#include "consensus/chain.h"
#include "node/chainstate.h"
#include "node/validation.h"
#include "util/logging.h"
#include "util/threadutil.h"
#include "util/translation.h"
#include "util/ui_interface.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <boost/algorithm/string/replace.hpp>

#include <cassert>
#include <cmath>
#include <thread>

namespace {

const char* const DATE_FORMAT = "%Y-%m-%d %H:%M:%S";

// Passes five values in a fixed order, which each format must match: text, hash, height,
// floating-point work, date. Work is shown as a base-2 logarithm, so 2^70 prints as 70.
void LogChainEntry(const char* pszFormat, const CBlockIndex* pindex)
{
    LogPrintf(pszFormat, "InvalidChainFound", pindex->GetBlockHash().ToString(), pindex->nHeight,
              std::log2(pindex->nChainWork.getdouble()), DateTimeStrFormat(DATE_FORMAT, pindex->GetBlockTime()));
}

// Appends a warning to the GUI text, which lists them all.
void AppendGuiWarning(std::string& strGui, const std::string& strWarning)
{
    strGui += (strGui.empty() ? "" : "<hr />") + strWarning;
}

} // namespace

void InvalidChainFound(CBlockIndex* pindexNew)
{
    // Strictly greater, so of two invalid blocks with equal work the earlier one stays.
    if (pindexBestInvalid == nullptr || pindexNew->nChainWork > pindexBestInvalid->nChainWork) {
        pindexBestInvalid = pindexNew;
    }
    LogChainEntry("%s: invalid block=%s  height=%d  log2_work=%.8g  date=%s\n", pindexNew);
    const CBlockIndex* pindexTip = chainActive.Tip();
    assert(pindexTip != nullptr);
    LogChainEntry("%s:  current best=%s  height=%d  log2_work=%.8g  date=%s\n", pindexTip);
    CheckForkWarningConditions();
}

void CheckForkWarningConditions()
{
    // A node catching up sees old forks that say nothing about today's network.
    if (IsInitialBlockDownload()) return;

    // Forgets a fork that the active chain has left behind. With a limit of, say, 72, a fork tip
    // at 1000 is dropped once the chain reaches 1072.
    if (pindexBestForkTip != nullptr && chainActive.Height() - pindexBestForkTip->nHeight >= FORK_WARNING_MAX_DEPTH) {
        pindexBestForkTip = nullptr;
    }

    const CBlockIndex* pindexTip = chainActive.Tip();
    // Compares work, not height: the invalid chain must lead by more than INVALID_CHAIN_MIN_PROOFS
    // blocks at the tip's difficulty.
    const bool fHeavyInvalid =
        pindexBestInvalid != nullptr && pindexTip != nullptr &&
        pindexBestInvalid->nChainWork > pindexTip->nChainWork + GetBlockProof(*pindexTip) * INVALID_CHAIN_MIN_PROOFS;
    // Clearing both flags is what withdraws the chain warnings from GetWarnings.
    if (pindexBestForkTip == nullptr && !fHeavyInvalid) {
        fLargeWorkForkFound = false;
        fLargeWorkInvalidChainFound = false;
        return;
    }

    // Tested before the flag is set further down, so a fork already flagged is not announced again
    // by each later call.
    if (!fLargeWorkForkFound && pindexBestForkBase != nullptr) {
        AlertNotify("'Warning: Large-work fork detected, forking after block " +
                    pindexBestForkBase->GetBlockHash().ToString() + "'");
    }
    if (pindexBestForkTip != nullptr && pindexBestForkBase != nullptr) {
        LogPrintf("%s: Warning: Large valid fork found\n  forking the chain at height %d (%s)\n  lasting to height %d "
                  "(%s).\nChain state database corruption likely.\n",
                  "CheckForkWarningConditions", pindexBestForkBase->nHeight,
                  pindexBestForkBase->GetBlockHash().ToString(), pindexBestForkTip->nHeight,
                  pindexBestForkTip->GetBlockHash().ToString());
        fLargeWorkForkFound = true;
    } else {
        LogPrintf("%s: Warning: Found invalid chain at least ~6 blocks longer than our best chain.\nChain state "
                  "database corruption likely.\n",
                  "CheckForkWarningConditions");
        fLargeWorkInvalidChainFound = true;
    }
}

void CheckForkWarningConditionsOnNewFork(CBlockIndex* pindexNewForkTip)
{
    // The fork point: walk both chains down until they meet.
    CBlockIndex* pfork = pindexNewForkTip;
    // Example: fork tip at 105, active tip at 110, split at 100. plonger drops to 105, then both
    // step down in turn until they meet at 100. A fork tip above the active tip descends alone
    // until it is level.
    CBlockIndex* plonger = chainActive.Tip();
    while (pfork != nullptr && pfork != plonger) {
        while (plonger != nullptr && plonger->nHeight > pfork->nHeight) {
            plonger = plonger->pprev;
        }
        if (pfork == plonger) break;
        pfork = pfork->pprev;
    }

    // A fork replaces the one held only if it is higher and has enough work since the split. The
    // last test mirrors the depth rule in CheckForkWarningConditions, which would otherwise drop
    // the fork at once.
    if (pfork != nullptr && (pindexBestForkTip == nullptr || pindexNewForkTip->nHeight > pindexBestForkTip->nHeight) &&
        pindexNewForkTip->nChainWork - pfork->nChainWork > GetBlockProof(*pfork) * FORK_WARNING_MIN_PROOFS &&
        chainActive.Height() - pindexNewForkTip->nHeight < FORK_WARNING_MAX_DEPTH) {
        pindexBestForkTip = pindexNewForkTip;
        pindexBestForkBase = pfork;
    }
    CheckForkWarningConditions();
}

std::string GetWarnings(const std::string& strFor)
{
    std::string strStatusBar;
    std::string strRPC;
    std::string strGUI;

    if (GetBoolArg("-testsafemode")) {
        strStatusBar = strRPC = strGUI = "testsafemode enabled";
    }

    const std::string strMisc = GetMiscWarning();
    if (!strMisc.empty()) {
        // Later sources replace the status bar text, while the GUI text collects them. This one
        // leaves the RPC text alone.
        strStatusBar = strMisc;
        AppendGuiWarning(strGUI, strMisc);
    }

    const char* pszChainWarning = nullptr;
    {
        // The lock covers just the reading of the flags. The pointer refers to a string literal,
        // so it stays valid afterwards.
        LOCK(cs_main);
        // A valid fork takes precedence when both flags are set.
        if (fLargeWorkForkFound) {
            pszChainWarning =
                "Warning: The network does not appear to fully agree! Some miners appear to be experiencing issues.";
        } else if (fLargeWorkInvalidChainFound) {
            pszChainWarning = "Warning: We do not appear to fully agree with our peers! You may need to upgrade, or "
                              "other nodes may need to upgrade.";
        }
    }
    if (pszChainWarning != nullptr) {
        strStatusBar = strRPC = pszChainWarning;
        // Only the GUI text is translated; the status bar and RPC keep the English.
        AppendGuiWarning(strGUI, _(pszChainWarning));
    }

    if (strFor == "gui") return strGUI;
    if (strFor == "statusbar") return strStatusBar;
    if (strFor == "rpc") return strRPC;
    // A string literal is never null, so its negation is false and the assert fires. The return
    // serves builds with asserts disabled.
    assert(!"GetWarnings(): invalid parameter");
    return "error";
}

void AlertNotify(const std::string& strMessage)
{
    // The interface is told even when no command is configured.
    uiInterface.NotifyAlertChanged();
    std::string strCmd = GetArg("-alertnotify");
    if (strCmd.empty()) return;

    // The message may come from the network: only safe characters, inside one pair of single quotes, reach the
    // shell.
    boost::replace_all(strCmd, "%s", ShellQuoteSanitized(strMessage));
    // The thread owns a copy of the command and is detached, so the caller does not wait for it
    // and gets no result.
    std::thread(runCommand, strCmd).detach();
}
