// Judging blocks without changing the node's state: TestBlockValidity runs every consensus check of a proposed block
// on the tip against a throw-away coin view; CVerifyDB re-checks the newest blocks of the active chain at start-up.
// Both run under cs_main (VerifyDB takes it, TestBlockValidity needs it from its caller).
#ifndef CORVANE_NODE_VERIFYDB_H
#define CORVANE_NODE_VERIFYDB_H

#include "util/sync.h"

#include <string>

class CBlock;
class CBlockIndex;
class CChainParams;
class CCoinsView;
class CValidationState;

extern CCriticalSection cs_main;

// Whether block would connect on pindexPrev, which must be the active tip. Only the state the checks themselves
// record changes. The block signature is always checked; fCheckSig is kept for the callers' symmetry.
bool TestBlockValidity(CValidationState& state, const CChainParams& chainparams, const CBlock& block,
                       CBlockIndex* pindexPrev, bool fCheckPOW = true, bool fCheckMerkleRoot = true,
                       bool fCheckSig = true) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// What a failed verification found damaged. It decides what can mend it: damaged block or undo data is only rebuilt
// by reading the blocks again from the block files, while coins that disagree with sound blocks can be rebuilt from
// the indexed blocks alone.
enum class VerifyFault {
    NONE,
    BLOCK_DATA, // a stored block cannot be read or fails its own checks
    UNDO_DATA,  // a block's undo data cannot be read, fails its checksum or does not fit the block
    COINS,      // the coin database disagrees with the blocks and their undo data
};

// The start-up verifier. While an object lives, the user interface shows its progress.
class CVerifyDB
{
public:
    CVerifyDB();
    ~CVerifyDB();
    CVerifyDB(const CVerifyDB&) = delete;
    CVerifyDB& operator=(const CVerifyDB&) = delete;

    // Checks the newest nCheckDepth blocks (all when 0 or less) of the active chain against coinsview at a level:
    // 0 reads them, 1 also checks them alone, 2 also reads their undo data, 3 also disconnects them in memory while
    // the memory allows, 4 also connects them again. Nothing is written. True when no fault was found or a
    // shutdown was requested meanwhile.
    bool VerifyDB(const CChainParams& chainparams, CCoinsView* coinsview, int nCheckLevel, int nCheckDepth);

    // After VerifyDB returned false: what was damaged, and for block or undo data a text for the user that names
    // the block's height and the file (empty otherwise).
    VerifyFault GetFault() const { return m_fault; }
    const std::string& GetFaultDetail() const { return m_strFaultDetail; }

private:
    VerifyFault m_fault = VerifyFault::NONE;
    std::string m_strFaultDetail;
};

#endif // CORVANE_NODE_VERIFYDB_H
