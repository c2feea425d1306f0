/*
 * Verifies the input scripts of a transaction, either at once or through a queue served by worker
 * threads. CheckInputs applies the value rules first, then builds one CScriptCheck per input and
 * either runs it or leaves it in the caller's vector. Only a check run here reaches
 * RejectScriptFailure, which sorts policy failures from consensus ones; a deferred check just
 * keeps its error. The workers from StartScriptCheckThreads loop on scriptcheckqueue.
 */
#include "node/scriptcheck.h"

#include "consensus/chainparams.h"
#include "node/chainstate.h"
#include "node/txverify.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/coins.h"
#include "primitives/transaction.h"
#include "script/interpreter.h"
#include "script/sigcache.h"
#include "script/sighash.h"
#include "util/logging.h"
#include "util/threadutil.h"
#include "util/tinyformat.h"
#include "util/util.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cassert>
#include <utility>

CCheckQueue<CScriptCheck> scriptcheckqueue(SCRIPTCHECK_BATCH_SIZE);

CScriptCheck::CScriptCheck()
    : nAmount(0), ptxTo(nullptr), nIn(0), nFlags(0), fCacheStore(false), nError(SCRIPT_ERROR_UNKNOWN)
{
}

// Copies the script and the amount, so the coins may change afterwards, but keeps only a pointer
// to txToIn. The output index is not tested here: the caller must know that txFromIn holds that
// output.
CScriptCheck::CScriptCheck(const CCoins& txFromIn, const CTransaction& txToIn, unsigned int nInIn,
                           unsigned int nFlagsIn, bool fCacheStoreIn,
                           std::shared_ptr<const CSignatureHashMidstates> pMidstatesIn)
    : scriptPubKey(txFromIn.vout[txToIn.vin[nInIn].prevout.n].scriptPubKey),
      nAmount(txFromIn.vout[txToIn.vin[nInIn].prevout.n].nValue), ptxTo(&txToIn), nIn(nInIn), nFlags(nFlagsIn),
      fCacheStore(fCacheStoreIn), nError(SCRIPT_ERROR_UNKNOWN), pMidstates(std::move(pMidstatesIn))
{
}

bool CScriptCheck::operator()()
{
    const CScript& scriptSig = ptxTo->vin[nIn].scriptSig;
    return VerifyScript(scriptSig, scriptPubKey, nFlags,
                        CachingTransactionSignatureChecker(ptxTo, nIn, nAmount, fCacheStore, pMidstates.get()),
                        &nError);
}

// Moves go through here as well, so a field left out would silently stay behind in the old check.
void CScriptCheck::swap(CScriptCheck& check) noexcept
{
    scriptPubKey.swap(check.scriptPubKey);
    std::swap(nAmount, check.nAmount);
    std::swap(ptxTo, check.ptxTo);
    std::swap(nIn, check.nIn);
    std::swap(nFlags, check.nFlags);
    std::swap(fCacheStore, check.fCacheStore);
    std::swap(nError, check.nError);
    pMidstates.swap(check.pMidstates);
}

namespace {

// The flags of relay policy that consensus does not require.
const unsigned int STANDARD_NOT_MANDATORY_FLAGS = SCRIPT_FLAGS_STANDARD & ~SCRIPT_FLAGS_MANDATORY;

// Tells a script that is merely non-standard from one that breaks consensus, by running it again without the
// standard-only flags.
bool RejectScriptFailure(const CScriptCheck& failed, const CCoins& coins, const CTransaction& tx, unsigned int nIn,
                         unsigned int flags, bool cacheStore, CValidationState& state)
{
    const char* pszError = ScriptErrorString(failed.GetScriptError());
    if (flags & STANDARD_NOT_MANDATORY_FLAGS) {
        // The rerun gets no midstates, and its own error is dropped: both messages below carry the
        // error of the first run.
        CScriptCheck mandatoryOnly(coins, tx, nIn, flags & ~STANDARD_NOT_MANDATORY_FLAGS, cacheStore);
        if (mandatoryOnly())
            return state.Reject(0, false, REJECT_NONSTANDARD,
                                strprintf("non-mandatory-script-verify-flag (%s)", pszError));
    }
    return state.Reject(100, false, REJECT_CONSENSUS_INVALID,
                        strprintf("mandatory-script-verify-flag-failed (%s)", pszError));
}

} // namespace

bool CheckInputs(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& inputs, bool fScriptChecks,
                 unsigned int flags, bool cacheStore, std::vector<CScriptCheck>* pvChecks)
{
    if (tx.IsCoinBase()) return true;
    if (!Consensus::CheckTxInputs(tx, state, inputs, GetSpendHeight(inputs), Params().GetConsensus())) return false;
    if (pvChecks != nullptr) pvChecks->reserve(tx.vin.size());
    if (!fScriptChecks) return true;

    // One input alone has nothing to share.
    std::shared_ptr<const CSignatureHashMidstates> pMidstates;
    // Each check holds a reference, so the midstates live on after this function returns, until
    // the last deferred check is gone.
    if (tx.vin.size() > 1) pMidstates = std::make_shared<const CSignatureHashMidstates>(tx);
    for (unsigned int i = 0; i < tx.vin.size(); i++) {
        // Present: CheckTxInputs has seen every input.
        const CCoins* coins = inputs.AccessCoins(tx.vin[i].prevout.hash);
        assert(coins != nullptr);
        CScriptCheck check(*coins, tx, i, flags, cacheStore, pMidstates);
        if (pvChecks != nullptr) {
            pvChecks->emplace_back();
            check.swap(pvChecks->back());
        } else if (!check()) {
            return RejectScriptFailure(check, *coins, tx, i, flags, cacheStore, state);
        }
    }
    // With pvChecks this says nothing yet about the scripts: their verdict comes when the caller
    // runs the checks.
    return true;
}

int ScriptCheckThreadsFromPar(int64_t nPar, int nCores)
{
    // Zero or less counts back from the number of cores: on 8 cores 0 gives 8, -2 gives 6 and -8
    // gives 0, which means no workers. A request for 40 is cut to 16.
    if (nPar <= 0) nPar += nCores;
    if (nPar <= 1) return 0;
    return static_cast<int>(std::min<int64_t>(nPar, MAX_SCRIPTCHECK_THREADS));
}

void StartScriptCheckThreads(boost::thread_group& threadGroup)
{
    nScriptCheckThreads = ScriptCheckThreadsFromPar(GetIntArg("-par"), GetNumCores());
    LogPrintf("Using %u threads for script verification\n", nScriptCheckThreads);
    // A count of 4 starts 3 workers; a count of 0 makes the bound -1 and starts none.
    for (int i = 0; i < nScriptCheckThreads - 1; i++)
        threadGroup.create_thread(&ThreadScriptCheck);
}

void ThreadScriptCheck()
{
    RenameThread("corvane-scriptch");
    scriptcheckqueue.Loop();
}
