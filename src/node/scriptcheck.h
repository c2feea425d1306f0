// Input script checks: CScriptCheck, the deferred verification of one input, which block connection hands to the
// shared script-check queue and its worker threads. A check touches no shared state but the signature cache, which
// locks itself, so checks of different inputs run on any threads at once; each check belongs to one thread at a time.
#ifndef CORVANE_NODE_SCRIPTCHECK_H
#define CORVANE_NODE_SCRIPTCHECK_H

#include "node/checkqueue.h"
#include "primitives/amount.h"
#include "primitives/script.h"
#include "script/script_error.h"

#include <cstdint>
#include <memory>
#include <vector>

class CCoins;
class CCoinsViewCache;
class CSignatureHashMidstates;
class CTransaction;
class CValidationState;

namespace boost {
class thread_group;
} // namespace boost

static const int MAX_SCRIPTCHECK_THREADS = 16;
// The most checks one thread takes from the queue at a time.
static const unsigned int SCRIPTCHECK_BATCH_SIZE = 128;
// Block connection hands checks to the queue once it has gathered at least this many.
static const size_t SCRIPTCHECK_HANDOFF_SIZE = 64;

// One input's verification, kept until a thread runs it. A default check is empty; checks are only swapped, never
// copied, so moving one into a vector or the queue copies no script.
class CScriptCheck
{
private:
    CScript scriptPubKey;
    CAmount nAmount;
    const CTransaction* ptxTo; // borrowed: the spending transaction must outlive the check
    unsigned int nIn;
    unsigned int nFlags;
    bool fCacheStore;
    ScriptError nError;
    // Shared by the checks of one transaction's inputs; absent for a transaction of one input.
    std::shared_ptr<const CSignatureHashMidstates> pMidstates;

public:
    CScriptCheck();
    // The output that input nInIn of txToIn spends is taken from txFromIn, the coins of the spent transaction.
    // pMidstatesIn, when given, is txToIn's.
    CScriptCheck(const CCoins& txFromIn, const CTransaction& txToIn, unsigned int nInIn, unsigned int nFlagsIn,
                 bool fCacheStoreIn, std::shared_ptr<const CSignatureHashMidstates> pMidstatesIn = nullptr);
    CScriptCheck(const CScriptCheck&) = delete;
    CScriptCheck& operator=(const CScriptCheck&) = delete;
    // Vectors of checks move them when they grow.
    CScriptCheck(CScriptCheck&& check) noexcept : CScriptCheck() { swap(check); }
    CScriptCheck& operator=(CScriptCheck&& check) noexcept
    {
        swap(check);
        return *this;
    }

    // Verifies the input; the reason of a failure stays in GetScriptError.
    bool operator()();

    void swap(CScriptCheck& check) noexcept;

    ScriptError GetScriptError() const { return nError; }
};

// The full check of a transaction against the outputs it spends, every one of which inputs must hold: the value,
// maturity, time and fee rules, then, when fScriptChecks is set, the script of every input under flags. With
// pvChecks the scripts are not run but appended to *pvChecks as checks for the caller to run; the transaction must
// then outlive them. A script failure that goes away without the standard-only flags is a policy refusal (code 64,
// no punishment); any other is invalid (code 16, score 100). A coinbase passes at once. Takes cs_main for the
// spend height; inputs belongs to the caller.
bool CheckInputs(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& inputs, bool fScriptChecks,
                 unsigned int flags, bool cacheStore, std::vector<CScriptCheck>* pvChecks = nullptr);

// Shared by the connecting thread (one block at a time) and the workers.
extern CCheckQueue<CScriptCheck> scriptcheckqueue;

// The thread count that -par=nPar gives on a machine with nCores cores: 0 (no workers) up to
// MAX_SCRIPTCHECK_THREADS.
int ScriptCheckThreadsFromPar(int64_t nPar, int nCores);
// Sets nScriptCheckThreads (a chain-state setting) from -par and starts one worker fewer in threadGroup, as the
// connecting thread works through the queue as well. Start-up only.
void StartScriptCheckThreads(boost::thread_group& threadGroup);
// Body of one worker thread: runs queued checks until the thread is interrupted.
void ThreadScriptCheck();

#endif // CORVANE_NODE_SCRIPTCHECK_H
