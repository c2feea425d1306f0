/*
 * Packages one input's script verification as a job and runs such jobs from one shared queue. A
 * job holds the spent output's script and amount but only a pointer to the spending transaction,
 * which must outlive it. Start-up turns "-par" into a thread count, then creates workers that loop
 * on the queue.
 */
#include "scriptcheck.h"

#include "coins.h"
#include "logging.h"
#include "script/interpreter.h"
#include "script/sigcache.h"
#include "threadutil.h"
#include "transaction.h"
#include "util.h"
#include "validation.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <utility>

CCheckQueue<CScriptCheck> scriptcheckqueue(SCRIPTCHECK_BATCH_SIZE);

CScriptCheck::CScriptCheck()
    : nAmount(0), ptxTo(nullptr), nIn(0), nFlags(0), fCacheStore(false), nError(SCRIPT_ERROR_UNKNOWN)
{
}

// Neither index is checked: nInIn must name an input of txToIn, and its prevout.n an output of
// txFromIn.
CScriptCheck::CScriptCheck(const CCoins& txFromIn, const CTransaction& txToIn, unsigned int nInIn,
                           unsigned int nFlagsIn, bool fCacheStoreIn)
    : scriptPubKey(txFromIn.vout[txToIn.vin[nInIn].prevout.n].scriptPubKey),
      nAmount(txFromIn.vout[txToIn.vin[nInIn].prevout.n].nValue), ptxTo(&txToIn), nIn(nInIn), nFlags(nFlagsIn),
      fCacheStore(fCacheStoreIn), nError(SCRIPT_ERROR_UNKNOWN)
{
}

bool CScriptCheck::operator()()
{
    const CScript& scriptSig = ptxTo->vin[nIn].scriptSig;
    return VerifyScript(scriptSig, scriptPubKey, nFlags,
                        CachingTransactionSignatureChecker(ptxTo, nIn, nAmount, fCacheStore), &nError);
}

void CScriptCheck::swap(CScriptCheck& check) noexcept
{
    scriptPubKey.swap(check.scriptPubKey);
    std::swap(nAmount, check.nAmount);
    std::swap(ptxTo, check.ptxTo);
    std::swap(nIn, check.nIn);
    std::swap(nFlags, check.nFlags);
    std::swap(fCacheStore, check.fCacheStore);
    std::swap(nError, check.nError);
}

int ScriptCheckThreadsFromPar(int64_t nPar, int nCores)
{
    // Zero or less counts back from the cores: with 4 cores, 0 gives 4, -1 gives 3, and -3 gives
    // 1, which returns 0 below.
    if (nPar <= 0) nPar += nCores;
    if (nPar <= 1) return 0;
    return static_cast<int>(std::min<int64_t>(nPar, MAX_SCRIPTCHECK_THREADS));
}

void StartScriptCheckThreads(boost::thread_group& threadGroup)
{
    nScriptCheckThreads = ScriptCheckThreadsFromPar(GetArg("-par", DEFAULT_SCRIPTCHECK_THREADS), GetNumCores());
    LogPrintf("Using %u threads for script verification\n", nScriptCheckThreads);
    // Starts one thread fewer than the count: 4 creates three workers.
    for (int i = 0; i < nScriptCheckThreads - 1; i++)
        threadGroup.create_thread(&ThreadScriptCheck);
}

void ThreadScriptCheck()
{
    RenameThread("corvane-scriptch");
    scriptcheckqueue.Loop(false);
}
