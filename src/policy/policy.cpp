#include "policy/policy.h"

#include "consensus/chainparams.h"
#include "primitives/amount.h"
#include "primitives/coins.h"
#include "primitives/script.h"
#include "primitives/transaction.h"
#include "script/interpreter.h"
#include "util/timedata.h"

#include <cstdint>
#include <vector>

bool fIsBareMultisigStd = DEFAULT_PERMIT_BAREMULTISIG;
int nBytesPerSigOp = DEFAULT_BYTES_PER_SIGOP;

bool IsStandard(const CScript& scriptPubKey, txnouttype& whichType)
{
    std::vector<std::vector<unsigned char>> vSolutions;
    if (!Solver(scriptPubKey, whichType, vSolutions)) return false;

    if (whichType == TX_TYPE_MULTISIG) {
        const unsigned int m = vSolutions.front()[0];
        const unsigned int n = vSolutions.back()[0];
        return n >= 1 && n <= POLICY_MAX_BARE_MULTISIG_KEYS && m >= 1 && m <= n;
    }
    if (whichType == TX_TYPE_NULLDATA) return fAcceptDatacarrier && scriptPubKey.size() <= nMaxDatacarrierBytes;
    return whichType != TX_TYPE_NONSTANDARD;
}

namespace {

// Version 2 (no time field) becomes standard with the fourth protocol switch. A transaction without a time of
// its own is judged at the network-adjusted time.
bool IsStandardVersion(const CTransaction& tx)
{
    const int64_t nTime = tx.nTime != 0 ? static_cast<int64_t>(tx.nTime) : GetAdjustedTime();
    const int32_t nMaxVersion = Params().GetConsensus().IsProtocolV4(nTime) ? 2 : 1;
    return tx.nVersion >= 1 && tx.nVersion <= nMaxVersion;
}

bool AreInputScriptsStandard(const CTransaction& tx, std::string& reason)
{
    for (const CTxIn& txin : tx.vin) {
        if (txin.scriptSig.size() > POLICY_MAX_SCRIPTSIG_BYTES) {
            reason = "scriptsig-size";
            return false;
        }
        if (!txin.scriptSig.IsPushOnly()) {
            reason = "scriptsig-not-pushonly";
            return false;
        }
    }
    return true;
}

// Counts the null-data outputs into nDataOut, which the caller limits over the whole transaction.
bool AreOutputsStandard(const CTransaction& tx, const CFeeRate& dustRelayFee, unsigned int& nDataOut,
                        std::string& reason)
{
    for (const CTxOut& txout : tx.vout) {
        txnouttype whichType;
        if (!IsStandard(txout.scriptPubKey, whichType)) {
            reason = "scriptpubkey";
            return false;
        }
        if (whichType == TX_TYPE_NULLDATA) {
            nDataOut++;
        } else if (txout.IsDust(dustRelayFee)) {
            reason = "dust";
            return false;
        }
        if (!txout.scriptPubKey.HasCanonicalPushes()) {
            reason = "scriptpubkey-non-canonical-push";
            return false;
        }
        if (whichType == TX_TYPE_MULTISIG && !fIsBareMultisigStd) {
            reason = "bare-multisig";
            return false;
        }
    }
    return true;
}

// Evaluates a pay-to-script-hash scriptSig with no signature able to pass and limits the signature operations of
// the redeem script it leaves on top.
bool IsStandardScriptHashSpend(const CScript& scriptSig)
{
    std::vector<std::vector<unsigned char>> stack;
    if (!EvalScript(stack, scriptSig, SCRIPT_VERIFY_NONE, BaseSignatureChecker())) return false;
    if (stack.empty()) return false;
    const CScript redeemScript(stack.back().begin(), stack.back().end());
    return redeemScript.GetSigOpCount(true) <= POLICY_MAX_P2SH_SIGOP_COUNT;
}

} // namespace

bool IsStandardTx(const CTransaction& tx, std::string& reason, const CFeeRate& dustRelayFee)
{
    if (!IsStandardVersion(tx)) {
        reason = "version";
        return false;
    }
    if (tx.GetTotalSize() >= POLICY_MAX_TX_BYTES) {
        reason = "tx-size";
        return false;
    }
    if (!AreInputScriptsStandard(tx, reason)) return false;

    unsigned int nDataOut = 0;
    if (!AreOutputsStandard(tx, dustRelayFee, nDataOut, reason)) return false;
    // One data output is always allowed; more only while they are at most half the outputs.
    if (nDataOut >= 2 && nDataOut > tx.vout.size() / 2) {
        reason = "multi-op-return";
        return false;
    }
    return true;
}

bool AreInputsStandard(const CTransaction& tx, const CCoinsViewCache& mapInputs)
{
    if (tx.IsCoinBase()) return true;
    for (const CTxIn& txin : tx.vin) {
        const CTxOut& prevout = mapInputs.GetOutputFor(txin);
        std::vector<std::vector<unsigned char>> vSolutions;
        txnouttype whichType;
        // Spending a nonstandard output is itself nonstandard.
        if (!Solver(prevout.scriptPubKey, whichType, vSolutions)) return false;
        if (whichType == TX_TYPE_SCRIPTHASH && !IsStandardScriptHashSpend(txin.scriptSig)) return false;
    }
    return true;
}
