// The relay policy: which transactions this node admits to its memory pool and passes on. Not consensus: blocks
// may hold transactions that fail it. The tests keep no state; the settings below are written by start-up before
// other threads run and only read afterwards, so any thread may call the tests.
#ifndef CORVANE_POLICY_POLICY_H
#define CORVANE_POLICY_POLICY_H

#include "script/standard.h"

#include <string>

class CCoinsViewCache;
class CFeeRate;
class CScript;
class CTransaction;

// A transaction of this serialized size or more is not standard.
static const unsigned int POLICY_MAX_TX_BYTES = 100000;
// Largest standard scriptSig: room for a 15-of-15 multisig redeem script with its signatures.
static const unsigned int POLICY_MAX_SCRIPTSIG_BYTES = 1650;
// Most signature operations a standard redeem script may count.
static const unsigned int POLICY_MAX_P2SH_SIGOP_COUNT = 15;
// Most keys of a standard multisig output outside pay-to-script-hash.
static const unsigned int POLICY_MAX_BARE_MULTISIG_KEYS = 3;
static const bool DEFAULT_PERMIT_BAREMULTISIG = true;
static const int DEFAULT_BYTES_PER_SIGOP = 20;

// Multisig outputs outside pay-to-script-hash are standard (-permitbaremultisig).
extern bool fIsBareMultisigStd;
// Bytes of transaction size charged per signature operation (-bytespersigop).
extern int nBytesPerSigOp;

// Whether one output script is standard. whichType is always written.
bool IsStandard(const CScript& scriptPubKey, txnouttype& whichType);

// Whether a transaction is standard on its own; dustRelayFee is the relay fee rate that dust is measured against
// (the node's minimum relay fee). On false, reason names the first rule broken; on true it is left alone.
bool IsStandardTx(const CTransaction& tx, std::string& reason, const CFeeRate& dustRelayFee);

// Whether the inputs of a transaction spend standard outputs in a standard way; mapInputs must hold every output
// the transaction spends (a coinbase spends none) and must not change during the call.
bool AreInputsStandard(const CTransaction& tx, const CCoinsViewCache& mapInputs);

#endif // CORVANE_POLICY_POLICY_H
