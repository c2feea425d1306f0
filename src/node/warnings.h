// Telling the operator that something is wrong with the chain: a large-work fork close to the tip, an invalid
// chain with much more work than ours, and the miscellaneous warning of version changes and fatal errors; the
// warning texts of the status bar, the RPC replies and safe mode; and the operator's alert command. The fork
// checks read the chain state under cs_main; GetWarnings and AlertNotify may be called from any thread.
#ifndef CORVANE_NODE_WARNINGS_H
#define CORVANE_NODE_WARNINGS_H

#include "util/sync.h"

#include <string>

class CBlockIndex;

extern CCriticalSection cs_main;

// A fork counts while its tip is fewer than this many blocks below the active tip...
static const int FORK_WARNING_MAX_DEPTH = 72;
// ...and only with more work since the fork point than this many times the fork block's proof.
static const int FORK_WARNING_MIN_PROOFS = 7;
// An invalid chain counts with more work than this many times the active tip's proof beyond it.
static const int INVALID_CHAIN_MIN_PROOFS = 6;

// Records pindexNew as the best invalid block when it has the most work so far, logs it beside the active tip
// (which must exist) and re-runs the fork checks.
void InvalidChainFound(CBlockIndex* pindexNew) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Sets or clears the fork flags from the recorded fork and the best invalid block; does nothing in initial block
// download. Runs the alert command the first time a large-work fork appears.
void CheckForkWarningConditions() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// Records the fork ending at pindexNewForkTip when it is higher, heavy and recent enough, then checks as above.
void CheckForkWarningConditionsOnNewFork(CBlockIndex* pindexNewForkTip) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The warnings for strFor: "gui" (every warning, separated by "<hr />"), "statusbar" (the most important one) or
// "rpc" (chain warnings only: a non-empty text puts the RPC server into safe mode). Any other kind is a
// programming error.
std::string GetWarnings(const std::string& strFor);

// Tells the user interface that the alerts changed and runs -alertnotify with every "%s" replaced by the message,
// reduced to safe characters and single-quoted. The command runs in a detached thread; this returns at once.
void AlertNotify(const std::string& strMessage);

#endif // CORVANE_NODE_WARNINGS_H
