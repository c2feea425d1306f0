/*
 * Answers JSON-RPC calls about making blocks: hash-rate and staking figures, block templates and
 * proposals, submitted blocks, generating blocks on the spot, and fee and priority estimates. The
 * handlers take positional parameters, return a UniValue and throw on bad input; the command table
 * at the end binds them to their names, default arguments and help, and one function adds that
 * table to the server's. Template calls share a cached template guarded by cs_main, which a
 * refresh must bring up to date before the reply is built from it. Long polls wait under
 * csBestBlock with cs_main released, so blocks can still be connected while a client waits.
 * Submitted and generated blocks both go through ProcessNewBlock, and the staking figures are a
 * chain from the kernel rate to the network weight to the expected time.
 */
#include "rpc/mining.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "key/core_io.h"
#include "key/dstencode.h"
#include "net/net.h"
#include "node/blockaccept.h"
#include "node/blockconnect.h"
#include "node/chainstate.h"
#include "node/chaintip.h"
#include "node/grind.h"
#include "node/kernel.h"
#include "node/miner.h"
#include "node/pow.h"
#include "node/txmempool.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "node/verifydb.h"
#include "node/versionbits.h"
#include "node/warnings.h"
#include "primitives/block.h"
#include "rpc/blockchain.h"
#include "rpc/protocol.h"
#include "rpc/server.h"
#include "rpc/util.h"
#include "script/standard.h"
#include "util/arith_uint256.h"
#include "util/shutdown.h"
#include "util/threadutil.h"
#include "util/timedata.h"
#include "util/tinyformat.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"
#include "util/validationinterface.h"
#include "wallet/stake.h"
#include "wallet/wallet.h"

#include <univalue.h>

#include <boost/thread/thread_time.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

namespace {

// The last template, shared by every caller and reused while the tip stands and the pool is unchanged or the
// template is young. pindexPrevTemplate null marks the cache as invalid, also while a rebuild is under way.
std::unique_ptr<CBlockTemplate> pblocktemplate GUARDED_BY(cs_main);
const CBlockIndex* pindexPrevTemplate GUARDED_BY(cs_main) = nullptr;
// The pool's change counter as read just before the cached template was built. It also forms the
// tail of the longpollid sent to clients, so a poll that returns the id is compared with the pool
// this template was made from.
unsigned int nTransactionsUpdatedLast GUARDED_BY(cs_main) = 0;
// The time in seconds at which the last build began; the reuse period is measured from here, not
// from the end of the build.
int64_t nStartTemplate GUARDED_BY(cs_main) = 0;

// Seconds a template is reused while only the pool changes.
const int64_t TEMPLATE_REUSE_SECONDS = 5;
// A long poll's first check of the pool, then its later checks.
const int LONGPOLL_FIRST_CHECK_SECONDS = 60;
// Added to the previous deadline and not to the present time, so the pool is looked at about 60,
// 70, 80 and so on seconds after the wait began.
const int LONGPOLL_RECHECK_SECONDS = 10;
// The nonces one template is ground through before a fresh one (new extra nonce, pool and time) is built.
const uint32_t NONCES_PER_TEMPLATE = 0x10000;
// Reaches the generating commands as text through the command table, where it is the default of
// their maxtries argument.
const int DEFAULT_MAX_TRIES = 1000000;
// getnetworkhashps without arguments: the last 120 blocks, ending at the tip.
const int DEFAULT_HASHPS_BLOCKS = 120;
// A negative height selects the tip in GetNetworkHashPS, and getmininginfo passes the same value.
const int DEFAULT_HASHPS_HEIGHT = -1;

// Hashes per second over the lookup blocks ending at the block of nHeight (the tip for a negative or too large
// height); 0 when there is nothing to measure.
UniValue GetNetworkHashPS(int nLookup, int nHeight) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    const CBlockIndex* pb = chainActive.Tip();
    // A height equal to the tip's needs no lookup because pb already is the tip, and one above it
    // keeps the tip as well, so the chain is never indexed past its end.
    if (nHeight >= 0 && nHeight < chainActive.Height()) pb = chainActive[nHeight];
    // The genesis block has no predecessor to measure a span against, and an empty chain has no
    // tip; both give 0.
    if (pb == nullptr || pb->nHeight == 0) return 0;

    const Consensus::Params& consensus = Params().GetConsensus();
    // Zero or a negative count means the blocks since the last multiple of the retarget interval.
    // If timespan divided by spacing were 100, height 250 would give 250 % 100 + 1 = 51 blocks.
    if (nLookup <= 0) nLookup = pb->nHeight % (consensus.nTargetTimespan / consensus.nTargetSpacing) + 1;
    // Keeps the walk below inside the chain: from height 50 at most 50 steps are taken, which end
    // on the genesis block. Without the limit pprev would become null and be dereferenced.
    if (nLookup > pb->nHeight) nLookup = pb->nHeight;

    // Block times need not increase, so both ends of the span are searched for.
    const CBlockIndex* pb0 = pb;
    int64_t minTime = pb0->GetBlockTime();
    int64_t maxTime = minTime;
    // Takes nLookup steps back, so nLookup + 1 block times are compared and pb0 ends on the block
    // just before the measured ones.
    for (int i = 0; i < nLookup; i++) {
        pb0 = pb0->pprev;
        const int64_t time = pb0->GetBlockTime();
        minTime = std::min(time, minTime);
        maxTime = std::max(time, maxTime);
    }
    // Equal extremes leave no time span, and the division below would be by zero.
    if (minTime == maxTime) return 0;

    // Chain work is cumulative, so the difference is the work of the nLookup blocks above pb0,
    // without pb0's own. If the times seen were 400, 1010 and 1000, oldest first, the work would
    // be divided by 1010 - 400 = 610 seconds, not by the 600 between the two ends.
    const arith_uint256 workDiff = pb->nChainWork - pb0->nChainWork;
    const int64_t timeDiff = maxTime - minTime;
    return workDiff.getdouble() / timeDiff;
}

// Reads both parameters without looking at their count, so it relies on the defaults "120" and
// "-1" of the command table having been filled in as numbers. A missing value would be null, and
// get_int throws on that.
UniValue getnetworkhashps(const UniValue& params)
{
    LOCK(cs_main);
    const int nHeight = params[1].get_int();
    const int nLookup = params[0].get_int();
    return GetNetworkHashPS(nLookup, nHeight);
}

UniValue getmininginfo(const UniValue&)
{
    // Held for the whole reply, so that the height, the difficulty and the hash rate describe the
    // same tip.
    LOCK(cs_main);
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("blocks", chainActive.Height());
    obj.pushKV("currentblocksize", nLastBlockSize.load());
    obj.pushKV("currentblocktx", nLastBlockTx.load());
    obj.pushKV("difficulty", GetDifficulty());
    obj.pushKV("errors", GetWarnings("statusbar"));
    obj.pushKV("networkhashps", GetNetworkHashPS(DEFAULT_HASHPS_BLOCKS, DEFAULT_HASHPS_HEIGHT));
    obj.pushKV("pooledtx", uint64_t(mempool.size()));
    obj.pushKV("testnet", Params().RpcTestnetField());
    obj.pushKV("chain", Params().NetworkId());
    return obj;
}

UniValue prioritisetransaction(const UniValue& params)
{
    LOCK(cs_main);
    const std::string strTxid = params[0].get_str();
    if (strTxid.empty() || strTxid.size() % 2 != 0 || !IsHex(strTxid))
        throw std::runtime_error("txid must be hexadecimal string (not '" + strTxid + "')");
    uint256 hash;
    hash.SetHex(strTxid);
    // Both deltas are converted before the pool is touched: a value of the wrong type throws and
    // leaves the priorities and fees unchanged. The fee delta is a signed whole number of the
    // smallest unit, so a negative one lowers the transaction's rank.
    const CAmount nAmount = params[2].get_int64();
    mempool.PrioritiseTransaction(hash, strTxid, params[1].get_real(), nAmount);
    return true;
}

// The BIP 22 reply for a checked block: null when valid, the reject reason otherwise; an internal error is an
// error of the call.
UniValue BIP22ValidationResult(const CValidationState& state)
{
    if (state.IsValid()) return NullUniValue;
    const std::string strRejectReason = state.GetReason();
    // Comes before the test for an empty reason, so that a failure of the node itself is raised as
    // an error and not returned as "rejected", which a miner would read as a verdict on the block.
    if (state.IsErrorMode()) throw JSONRPCError(RPCERR_VERIFY, strRejectReason);
    if (strRejectReason.empty()) return "rejected";
    return strRejectReason;
}

// The name a template shows for a deployment. The leading '!' marks one the client has to
// understand, since ApplyVersionBits refuses the template when such a rule is active and the
// client did not list it: a deployment "foo" appears as "foo" when fForceInTemplate is set and as
// "!foo" otherwise. Clients list their rules without the mark, because they are compared with the
// bare pszName.
std::string gbt_vb_name(const Consensus::DeploymentPos pos)
{
    const CDeploymentInfo& vbinfo = VersionBitsDeploymentInfo[pos];
    std::string s = vbinfo.pszName;
    if (!vbinfo.fForceInTemplate) s.insert(s.begin(), '!');
    return s;
}

// What a stored block's index entry tells a proposer or submitter; empty when the block still has to be checked.
std::string KnownBlockResult(const CBlockIndex* pindex)
{
    if (pindex->nStatus & BLOCK_FAILED_MASK) return "duplicate-invalid";
    // An entry below this level, such as a bare header, falls through to the empty result.
    // ProposeBlock then answers "duplicate-inconclusive", while submitblock passes the block on
    // for processing.
    if (pindex->IsValid(BLOCK_VALID_SIGNATURES)) return "duplicate";
    return std::string();
}

// The parsed argument of getblocktemplate. The initial values are those of a call without
// arguments: a template, no long poll, no known rules.
struct CTemplateRequest {
    std::string strMode = "template";
    UniValue lpval;
    std::set<std::string> setClientRules;
    // Stays -1 when the client sent a rules array or no numeric maxversion; from 2 on, the reply
    // offers "version/force" as a permitted change.
    int64_t nMaxVersionPreVB = -1;
    UniValue data;
};

// Turns the optional request object into a CTemplateRequest without taking a lock. A mode other
// than the two known ones is passed through as text and refused by getblocktemplate; a mode that
// is neither a string nor null is refused here.
CTemplateRequest ReadTemplateRequest(const UniValue& params)
{
    CTemplateRequest req;
    if (params.size() == 0) return req;
    const UniValue& oparam = params[0].get_obj();
    const UniValue& modeval = find_value(oparam, "mode");
    if (modeval.isStr())
        req.strMode = modeval.get_str();
    else if (!modeval.isNull())
        throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid mode");
    // Kept with whatever type it has, because getblocktemplate tells three cases apart: null means
    // no waiting, a string names the state to watch, and any other type watches the present state.
    req.lpval = find_value(oparam, "longpollid");
    // A proposal needs nothing but its block data, so the rules and maxversion are not read.
    // Whether data is a string is checked later, in ProposeBlock.
    if (req.strMode == "proposal") {
        req.data = find_value(oparam, "data");
        return req;
    }
    const UniValue& aClientRules = find_value(oparam, "rules");
    // A rules array, even an empty one, marks a client that knows version bits, and maxversion is
    // then ignored. An element that is no string makes get_str throw and ends the call.
    if (aClientRules.isArray()) {
        for (size_t i = 0; i < aClientRules.size(); ++i)
            req.setClientRules.insert(aClientRules[i].get_str());
    } else {
        const UniValue& uvMaxVersion = find_value(oparam, "maxversion");
        if (uvMaxVersion.isNum()) req.nMaxVersionPreVB = uvMaxVersion.get_int64();
    }
    return req;
}

// Checks a block offered by the client without submitting it for processing. A block already in
// the index is answered from its entry; a new one must build on the current tip and is then tested
// in full. The answer is null for a valid block and a short reason otherwise.
UniValue ProposeBlock(const CTemplateRequest& req) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (!req.data.isStr()) throw JSONRPCError(RPCERR_TYPE, "Missing data String key for proposal");
    CBlock block;
    if (!DecodeHexBlk(block, req.data.get_str())) throw JSONRPCError(RPCERR_DESERIALIZATION, "Block decode failed");

    const CBlockIndex* pindexKnown = LookupBlockIndex(block.GetHash());
    if (pindexKnown) {
        const std::string strKnown = KnownBlockResult(pindexKnown);
        return strKnown.empty() ? std::string("duplicate-inconclusive") : strKnown;
    }
    CBlockIndex* const pindexPrev = chainActive.Tip();
    // Only a block on the current tip can be checked without storing it.
    if (block.hashPrevBlock != pindexPrev->GetBlockHash()) return "inconclusive-not-best-prevcorv";
    CValidationState state;
    // The verdict is taken from state, which the reply function turns into null, a reason or an
    // error; the returned value is therefore not used.
    TestBlockValidity(state, Params(), block, pindexPrev, false, true);
    return BIP22ValidationResult(state);
}

// Waits without cs_main until the tip is no longer the watched one, or, checked at the deadline and every few
// seconds after it, the pool's counter differs from the watched one, or the server stops.
void WaitForLongPoll(const uint256& hashWatched, unsigned int nTransactionsUpdatedWatched) LOCKS_EXCLUDED(cs_main)
{
    // An absolute time, so being woken early does not extend the wait: the loop goes back to sleep
    // with the same deadline.
    boost::system_time checktxtime =
        boost::get_system_time() + boost::posix_time::seconds(LONGPOLL_FIRST_CHECK_SECONDS);
    CWaitLock lock(csBestBlock);
    // The condition is tested before the first sleep too, so a client whose watched tip is already
    // out of date gets its answer at once. Stopping the RPC server ends the loop as well, and the
    // caller must then tell the two outcomes apart.
    while (hashTipForWaiters == hashWatched && IsRPCRunning()) {
        // True means a notification arrived before the deadline, and the loop's condition decides
        // whether it mattered. False means the deadline passed, and only then is the pool looked
        // at.
        if (cvBlockChange.timed_wait(lock, checktxtime)) continue;
        // The pool's lock is never taken under csBestBlock. A tip change meanwhile is seen by the loop's test once
        // the lock is back.
        lock.unlock();
        const bool fPoolChanged = mempool.GetTransactionsUpdated() != nTransactionsUpdatedWatched;
        lock.lock();
        if (fPoolChanged) break;
        checktxtime += boost::posix_time::seconds(LONGPOLL_RECHECK_SECONDS);
    }
}

// Rebuilds the cached template when the tip moved, or the pool changed and the template is old enough.
void RefreshTemplate() EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    // A moved tip makes a rebuild necessary whatever the template's age, since its blocks would no
    // longer extend the chain. With the tip unchanged, a pool change 5 seconds after the build
    // still reuses the template, and one seen after 6 seconds rebuilds it. The null left by a
    // failed build never equals a real tip.
    if (pindexPrevTemplate == chainActive.Tip() && (mempool.GetTransactionsUpdated() == nTransactionsUpdatedLast ||
                                                    GetTime() - nStartTemplate <= TEMPLATE_REUSE_SECONDS))
        return;
    // Invalid until the build succeeds, so a failed build is retried by the next call.
    pindexPrevTemplate = nullptr;
    // Read before the build, so that a transaction entering the pool while the template is put
    // together makes the counters differ and is picked up by a later refresh. Read afterwards,
    // that change would go unnoticed until the next one.
    nTransactionsUpdatedLast = mempool.GetTransactionsUpdated();
    const CBlockIndex* pindexPrevNew = chainActive.Tip();
    nStartTemplate = GetTime();
    pblocktemplate.reset();
    // A placeholder payee: the client writes its own coinbase, and the reply carries just the
    // value of this one, never the transaction.
    const CScript scriptDummy = CScript() << OP_1;
    pblocktemplate = BlockAssembler(Params()).CreateNewBlock(scriptDummy, nullptr, false);
    if (!pblocktemplate) throw JSONRPCError(RPCERR_OUT_OF_MEMORY, "Out of memory");
    // Makes the cache valid, and so stands after the last point where the build can fail.
    pindexPrevTemplate = pindexPrevNew;
}

// Lists the template's transactions for the reply, leaving out the coinbase. The coinbase still
// takes index 0, which makes the numbers in "depends" 1-based positions in the returned list. With
// the block holding the coinbase, A and B, where B spends A, the reply lists A and B, and B
// depends on [1].
UniValue TemplateTransactions(const CBlockTemplate& tmpl)
{
    std::map<uint256, int64_t> setTxIndex;
    UniValue transactions(UniValue::VARR);
    int64_t i = 0;
    for (const CTransaction& tx : tmpl.block.vtx) {
        const uint256 txHash = tx.GetHash();
        const int64_t nIndex = i++;
        setTxIndex[txHash] = nIndex;
        if (tx.IsCoinBase()) continue;

        UniValue entry(UniValue::VOBJ);
        entry.pushKV("data", EncodeHexTx(tx));
        entry.pushKV("hash", txHash.GetHex());
        UniValue deps(UniValue::VARR);
        for (const CTxIn& in : tx.vin) {
            // Finds parents that stand earlier in the block, which is why the index is filled in
            // block order. An input whose parent is already in the chain has no entry and adds
            // nothing; two inputs spending the same parent add its number twice.
            const auto it = setTxIndex.find(in.prevout.hash);
            if (it != setTxIndex.end()) deps.push_back(it->second);
        }
        entry.pushKV("depends", deps);
        // The fee and sigop vectors run parallel to block.vtx with the coinbase included, so the
        // block index is used here and not the position in the returned list.
        entry.pushKV("fee", tmpl.vTxFees[nIndex]);
        entry.pushKV("sigops", tmpl.vTxSigOps[nIndex]);
        transactions.push_back(entry);
    }
    return transactions;
}

// Applies the deployments' version bits to the block and fills "rules" and "vbavailable".
void ApplyVersionBits(const CTemplateRequest& req, CBlock& block, UniValue& aRules, UniValue& vbavailable)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    const Consensus::Params& consensus = Params().GetConsensus();
    for (int j = 0; j < static_cast<int>(Consensus::MAX_VERSION_BITS_DEPLOYMENTS); ++j) {
        const Consensus::DeploymentPos pos = static_cast<Consensus::DeploymentPos>(j);
        const CDeploymentInfo& vbinfo = VersionBitsDeploymentInfo[pos];
        // The client names the rules it knows by their plain names; the count is 0 or 1, because
        // the names were gathered in a set.
        const bool fClientKnows = req.setClientRules.count(vbinfo.pszName) != 0;
        // Asks for the state as seen from the template's parent, which must be set; TemplateReply
        // calls RefreshTemplate first for that reason.
        const ThresholdState state = VersionBitsState(pindexPrevTemplate, consensus, pos, versionbitscache);
        switch (state) {
        case THRESHOLD_DEFINED:
        case THRESHOLD_FAILED:
            break;
        case THRESHOLD_LOCKED_IN:
            // Miners signal a locked-in deployment until it is active.
            block.nVersion |= VersionBitsMask(consensus, pos);
            // fall through
        case THRESHOLD_STARTED:
            // Reached for started and locked-in deployments alike. Both are listed with their bit
            // number, so that a client knows which bit of the version speaks for which rule.
            vbavailable.pushKV(gbt_vb_name(pos), consensus.deployments[pos].nBit);
            // A client that did not name the deployment must not signal for it unknowingly, so the
            // bit is taken out unless the deployment may be forced into templates. This also
            // undoes the bit just set for a locked-in one.
            if (!fClientKnows && !vbinfo.fForceInTemplate) block.nVersion &= ~VersionBitsMask(consensus, pos);
            break;
        case THRESHOLD_ACTIVE:
            aRules.push_back(gbt_vb_name(pos));
            // An active rule is already enforced. A client that does not know it could build a
            // block the network rejects, so the call fails instead of handing out the template.
            if (!fClientKnows && !vbinfo.fForceInTemplate)
                throw JSONRPCError(RPCERR_INVALID_PARAMETER,
                                   strprintf("Support for '%s' rule requires explicit client support", vbinfo.pszName));
            break;
        }
    }
}

// Builds the template reply from the cache. The refresh comes first: after it the template and its
// parent are set and the parent is the current tip, which the code below relies on when it
// dereferences both. cs_main must stay held until the reply is complete, because the cached block
// is changed in place.
UniValue TemplateReply(const CTemplateRequest& req) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    RefreshTemplate();
    CBlock& block = pblocktemplate->block;
    // A reused template may be seconds old, so its header time is brought forward for each reply.
    UpdateTime(&block, Params().GetConsensus(), pindexPrevTemplate);
    block.nNonce = 0;

    const UniValue transactions = TemplateTransactions(*pblocktemplate);
    UniValue aRules(UniValue::VARR);
    UniValue vbavailable(UniValue::VOBJ);
    ApplyVersionBits(req, block, aRules, vbavailable);

    UniValue aCaps(UniValue::VARR);
    aCaps.push_back("proposal");
    UniValue aMutable(UniValue::VARR);
    aMutable.push_back("time");
    aMutable.push_back("transactions");
    aMutable.push_back("prevblock");
    if (req.nMaxVersionPreVB >= 2) aMutable.push_back("version/force");
    UniValue aux(UniValue::VOBJ);
    aux.pushKV("flags", HexStr(COINBASE_FLAGS.begin(), COINBASE_FLAGS.end()));
    const arith_uint256 hashTarget = arith_uint256().SetCompact(block.nBits);

    UniValue result(UniValue::VOBJ);
    result.pushKV("capabilities", aCaps);
    result.pushKV("version", block.nVersion);
    result.pushKV("rules", aRules);
    result.pushKV("vbavailable", vbavailable);
    result.pushKV("vbrequired", 0);
    result.pushKV("previousblockhash", block.hashPrevBlock.GetHex());
    result.pushKV("transactions", transactions);
    result.pushKV("coinbaseaux", aux);
    result.pushKV("coinbasevalue", block.vtx[0].vout[0].nValue);
    // The tip's hash as 64 hex digits, directly followed by the pool counter in decimal, with no
    // separator; getblocktemplate splits it again at position 64. The counter is the one of the
    // cached template, not the live one, so transactions that arrived since the build count as a
    // change for the next poll.
    result.pushKV("longpollid", chainActive.Tip()->GetBlockHash().GetHex() + i64tostr(nTransactionsUpdatedLast));
    result.pushKV("target", hashTarget.GetHex());
    // The parent's time limit itself is not allowed, so the smallest usable time is one second
    // later.
    result.pushKV("mintime", pindexPrevTemplate->GetPastTimeLimit() + 1);
    result.pushKV("mutable", aMutable);
    result.pushKV("noncerange", "00000000ffffffff");
    result.pushKV("sigoplimit", int64_t(MAX_BLOCK_SIGOPS_SELECTED));
    result.pushKV("sizelimit", int64_t(1000000));
    result.pushKV("curtime", int64_t(block.nTime));
    // Padded to eight hex digits, so that leading zeros of the compact target are kept.
    result.pushKV("bits", strprintf("%08x", block.nBits));
    result.pushKV("height", int64_t(pindexPrevTemplate->nHeight + 1));
    return result;
}

// Runs in stages: parse without a lock, check the node's state under cs_main, wait without it if a
// long poll was asked for, then build the reply under cs_main again. A proposal branches off
// before the checks, so it is answered even when the node has no peers.
UniValue getblocktemplate(const UniValue& params)
{
    const CTemplateRequest req = ReadTemplateRequest(params);
    if (req.strMode == "proposal") {
        LOCK(cs_main);
        return ProposeBlock(req);
    }
    if (req.strMode != "template") throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid mode");

    uint256 hashWatched;
    unsigned int nTransactionsUpdatedWatched = 0;
    {
        // Confined to this block so that cs_main is released before the wait. WaitForLongPoll must
        // not be entered with it, since no new tip could be connected while the poll slept.
        LOCK(cs_main);
        {
            LOCK(cs_vNodes);
            if (vNodes.empty()) throw JSONRPCError(RPCERR_NOT_CONNECTED, "Corvane is not connected!");
        }
        if (IsInitialBlockDownload())
            throw JSONRPCError(RPCERR_IN_INITIAL_DOWNLOAD, "Corvane is downloading blocks...");
        // The template is for the height after the tip. With a last proof-of-work height of 100, a
        // tip at 99 still yields a template for block 100, and a tip at 100 is refused.
        if (chainActive.Height() >= Params().GetConsensus().nLastPowHeight)
            throw JSONRPCError(RPCERR_MISC, "No more PoW blocks");
        if (req.lpval.isStr()) {
            // The tip's hash, then the pool counter in decimal; a shorter text fails in substr.
            const std::string lpstr = req.lpval.get_str();
            hashWatched.SetHex(lpstr.substr(0, 64));
            nTransactionsUpdatedWatched = static_cast<unsigned int>(atoi64(lpstr.substr(64)));
        } else if (!req.lpval.isNull()) {
            // An id that is neither a string nor null carries no state to compare, so the poll
            // watches the present tip and the counter of the last template.
            hashWatched = chainActive.Tip()->GetBlockHash();
            nTransactionsUpdatedWatched = nTransactionsUpdatedLast;
        }
    }
    if (!req.lpval.isNull()) {
        WaitForLongPoll(hashWatched, nTransactionsUpdatedWatched);
        // The wait also ends when the server stops; without this test a stopping node would go on
        // to build a template.
        if (!IsRPCRunning()) throw JSONRPCError(RPCERR_NOT_CONNECTED, "Shutting down");
    }
    LOCK(cs_main);
    return TemplateReply(req);
}

// Catches the check result of one block while it is registered.
class submitblock_StateCatcher final : public CValidationInterface
{
public:
    const uint256 hash;
    // Remains false when the block was stored but not checked, which submitblock reports as
    // inconclusive.
    bool found = false;
    CValidationState state;

    explicit submitblock_StateCatcher(const uint256& hashIn) : hash(hashIn) {}

    void BlockChecked(const CBlock& block, const CValidationState& stateIn) override
    {
        // While this object is registered, blocks from other sources may be checked as well, and
        // their results must not be taken for the submitted one's.
        if (block.GetHash() != hash) return;
        found = true;
        state = stateIn;
    }
};

// Hands a client's block to the node and reports the outcome in BIP 22 terms: null when it was
// checked and valid, a reason otherwise. A block whose index entry already settles the question is
// answered without processing it again. The second parameter is accepted but not read.
UniValue submitblock(const UniValue& params)
{
    CBlock block;
    if (!DecodeHexBlk(block, params[0].get_str())) throw JSONRPCError(RPCERR_DESERIALIZATION, "Block decode failed");

    const uint256 hash = block.GetHash();
    bool fBlockPresent = false;
    {
        LOCK(cs_main);
        const CBlockIndex* pindex = LookupBlockIndex(hash);
        if (pindex) {
            const std::string strKnown = KnownBlockResult(pindex);
            if (!strKnown.empty()) return strKnown;
            // Known, but only its header, or not yet fully checked: hand it on all the same.
            fBlockPresent = true;
        }
    }

    CValidationState state;
    submitblock_StateCatcher sc(hash);
    // Registered before processing, since the result is delivered during the call, and removed
    // before the function returns, because the node holds a plain pointer to an object on this
    // stack.
    RegisterValidationInterface(&sc);
    const bool fAccepted = ProcessNewBlock(state, Params(), nullptr, &block, true, nullptr, false);
    UnregisterValidationInterface(&sc);
    // A block that was known before by its header alone is always answered as some kind of
    // duplicate: inconclusive when it was accepted without a check result arriving, plain
    // otherwise.
    if (fBlockPresent) {
        if (fAccepted && !sc.found) return "duplicate-inconclusive";
        return "duplicate";
    }
    // A refused block has its reason in the state of the call itself. An accepted one is judged by
    // what the catcher received, because acceptance alone does not say that the block was checked.
    if (!fAccepted) return BIP22ValidationResult(state);
    if (!sc.found) return "inconclusive";
    return BIP22ValidationResult(sc.state);
}

// The grinding loop of the generate commands: up to nGenerate blocks on the active tip paying the holder's script.
// nMaxTries counts failed hashes over the whole call. A shutdown request ends the call between small nonce ranges
// with the blocks found so far, so that a stop never waits for a long generation. Every core hashes, and the block
// found is the one a single thread would have found, with the same tries counted.
UniValue generateBlocks(std::shared_ptr<CReserveScript> coinbaseScript, int nGenerate, uint64_t nMaxTries,
                        bool keepScript)
{
    // Counted up here by one for each accepted block and not read from the chain again, so blocks
    // arriving from elsewhere do not shorten the run. A count of zero or less gives an empty list.
    int64_t nHeight = 0;
    {
        LOCK(cs_main);
        nHeight = chainActive.Height();
    }
    // In 64 bits: a huge count then only ends when the tries run out.
    const int64_t nHeightEnd = nHeight + nGenerate;
    // Lives outside the loop, so that successive templates go on from the last extra nonce and do
    // not repeat a coinbase already ground through.
    unsigned int nExtraNonce = 0;
    UniValue blockHashes(UniValue::VARR);
    const CChainParams& chainparams = Params();
    const int nThreads = GetNumCores();
    const GrindTest fnMeets = [&chainparams](const CBlockHeader& header) {
        return CheckBlockProofOfWork(header, chainparams.GetConsensus());
    };
    while (nHeight < nHeightEnd) {
        std::unique_ptr<CBlockTemplate> ptemplate(
            BlockAssembler(chainparams).CreateNewBlock(coinbaseScript->reserveScript, nullptr, false));
        if (!ptemplate) throw JSONRPCError(RPCERR_INTERNAL, "Couldn't create new block");
        CBlock* pblock = &ptemplate->block;
        {
            // Needed for reading the tip only; it is released before grinding, so the rest of the
            // node is not held up while the cores hash.
            LOCK(cs_main);
            IncrementExtraNonce(pblock, chainActive.Tip(), nExtraNonce);
        }
        // Stands after the template is built, so a call with maxtries 0 still reports a template
        // that cannot be made, and otherwise returns an empty list.
        if (nMaxTries == 0) break;
        GrindResult result;
        // False means that a shutdown was requested; the blocks found up to then are returned as a
        // normal result.
        if (!GrindNonce(*pblock, NONCES_PER_TEMPLATE, nMaxTries, nThreads, fnMeets, ShutdownRequested, result))
            return blockHashes;
        if (result == GrindResult::OUT_OF_TRIES) return blockHashes;
        // The 65536 nonces of this template held no solution but tries remain. The height is left
        // alone and the next round builds a new template.
        if (result == GrindResult::EXHAUSTED) continue;
        CValidationState state;
        // A block ground here that is not accepted ends the call with an error, and the hashes of
        // blocks accepted earlier in the call are then not returned.
        if (!ProcessNewBlock(state, chainparams, nullptr, pblock, true, nullptr, false))
            throw JSONRPCError(RPCERR_INTERNAL, "ProcessNewBlock, block not accepted");
        ++nHeight;
        blockHashes.push_back(pblock->GetHash().GetHex());
        // After the first accepted block the reserved key has been paid to, so it must not go back
        // to the pool for another use. A holder made from an address has no reservation and passes
        // false.
        if (keepScript) coinbaseScript->KeepScript();
    }
    return blockHashes;
}

// maxtries: a 32-bit number widened with its sign, then taken as an unsigned count (negative is practically
// unlimited).
uint64_t MaxTriesParam(const UniValue& value) { return static_cast<uint64_t>(static_cast<int64_t>(value.get_int())); }

UniValue generate(const UniValue& params)
{
    const int nGenerate = params[0].get_int();
    const uint64_t nMaxTries = MaxTriesParam(params[1]);

    // The wallet answers with a reservation of one pool key; no wallet leaves the holder empty.
    std::shared_ptr<CReserveScript> coinbaseScript;
    GetMainSignals().GetScriptForMining(coinbaseScript);
    if (!coinbaseScript)
        throw JSONRPCError(RPCERR_KEYPOOL_EMPTY, "Error: Keypool ran out, please call keypoolrefill first");
    if (coinbaseScript->reserveScript.empty())
        throw JSONRPCError(RPCERR_INTERNAL, "No coinbase script available (mining requires a wallet)");
    // The same script pays every block of the call, so one key is used however many blocks are
    // generated.
    return generateBlocks(coinbaseScript, nGenerate, nMaxTries, true);
}

UniValue generatetoaddress(const UniValue& params)
{
    const int nGenerate = params[0].get_int();
    // The address stands between the two numbers, so maxtries is the third parameter here and the
    // second in generate.
    const uint64_t nMaxTries = MaxTriesParam(params[2]);
    const CTxDestination dest = DecodeDestination(params[1].get_str());
    if (!IsValidDestination(dest)) throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Error: Invalid address");

    // Wraps the fixed script in the holder that generateBlocks expects. No pool key is behind it,
    // hence the false for keepScript.
    std::shared_ptr<CReserveScript> coinbaseScript = std::make_shared<CReserveScript>();
    coinbaseScript->reserveScript = GetScriptForDestination(dest);
    return generateBlocks(coinbaseScript, nGenerate, nMaxTries, false);
}

// A zero rate stands for "no estimate" and becomes -1, so that a client cannot mistake it for a
// free transaction; other rates are given as an amount per 1000 bytes.
UniValue FeeRateValue(const CFeeRate& feeRate)
{
    if (feeRate == CFeeRate(0)) return -1.0;
    return ValueFromAmount(feeRate.GetFeePerK());
}

UniValue estimatefee(const UniValue& params)
{
    // A target below one block is raised to 1: both 0 and -3 ask for the estimate of the next
    // block.
    return FeeRateValue(mempool.estimateFee(std::max(1, params[0].get_int())));
}

// Limits the target in the same way as estimatefee, but returns the pool's number as it comes,
// without the conversion that fees need.
UniValue estimatepriority(const UniValue& params) { return mempool.estimatePriority(std::max(1, params[0].get_int())); }

UniValue estimatesmartfee(const UniValue& params)
{
    // Filled in by the pool with the target its estimate holds for. It can differ from the one
    // asked for, which is why the reply carries it as "blocks".
    int answerFound = 0;
    const CFeeRate feeRate = mempool.estimateSmartFee(params[0].get_int(), &answerFound);
    UniValue result(UniValue::VOBJ);
    result.pushKV("feerate", FeeRateValue(feeRate));
    result.pushKV("blocks", answerFound);
    return result;
}

UniValue estimatesmartpriority(const UniValue& params)
{
    int answerFound = 0;
    const double priority = mempool.estimateSmartPriority(params[0].get_int(), &answerFound);
    UniValue result(UniValue::VOBJ);
    result.pushKV("priority", priority);
    result.pushKV("blocks", answerFound);
    return result;
}

} // namespace

// Estimates how many stake kernels the network tries per second. It walks back from the tip over
// up to 72 intervals between neighbouring proof-of-stake blocks, adds up the expected tries and
// the elapsed time, and divides. With 72 intervals of 64 seconds at difficulty 1, 72 * 2^32 / 4608
// * 16 gives 1073741824. A chain too short for 72 intervals is averaged over those it has.
double GetPoSKernelPS()
{
    // The chain is read here without taking cs_main; getstakinginfo holds it around the call.
    const CBlockIndex* pindex = chainActive.Tip();
    if (pindex == nullptr) return 0;
    const int nPoSInterval = 72;
    double dStakeKernelsTriedAvg = 0;
    int32_t nStakesTime = 0;
    int nStakesHandled = 0;
    const CBlockIndex* pindexPrevStake = nullptr;
    while (pindex && nStakesHandled < nPoSInterval) {
        if (pindex->IsProofOfStake()) {
            // The newest stake block only opens the first interval, so 72 intervals take 73 stake
            // blocks. Proof-of-work blocks in between are skipped, but the time they took remains
            // part of the interval.
            if (pindexPrevStake) {
                // Difficulty 1 corresponds to about 2^32 expected tries, which is the factor here.
                // The difficulty is that of the newer block, the one whose search filled the
                // interval.
                dStakeKernelsTriedAvg += GetDifficulty(pindexPrevStake) * 4294967296.0;
                // The times are unsigned, so the difference is cast to a signed number: a newer
                // block stamped 1000 after an older one at 1016 counts as -16 and not as a value
                // near 2^32.
                nStakesTime += static_cast<int32_t>(pindexPrevStake->nTime - pindex->nTime);
                nStakesHandled++;
            }
            pindexPrevStake = pindex;
        }
        pindex = pindex->pprev;
    }
    // Covers a chain with fewer than two stake blocks, and intervals that add up to nothing; the
    // division would otherwise be by zero.
    if (nStakesTime == 0) return 0;
    return dStakeKernelsTriedAvg / nStakesTime * 16;
}

// Scales the kernel rate to a weight and cuts it to a whole number: 1073741824 tries per second
// become 1227179530. The result stays within the 64-bit range whatever the input.
uint64_t NetStakeWeight(double dKernelPS)
{
    const double dWeight = dKernelPS * 1.1429;
    // Written as a negation so that a NaN, for which every comparison is false, also ends here and
    // does not reach the cast.
    if (!(dWeight > 0)) return 0;
    // 2^64 exactly: a double at or past it has no 64-bit integer form.
    if (dWeight >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(dWeight);
}

// The expected seconds until the wallet finds a stake, in proportion to the network's weight over
// its own: 1000 against 100 gives 669.12, cut to 669. An own weight of zero returns 0 in place of
// a division by zero, so 0 does not mean "at once".
uint64_t ExpectedStakeTime(uint64_t nNetworkWeight, uint64_t nWeight)
{
    if (nWeight == 0) return 0;
    return static_cast<uint64_t>(static_cast<double>(nNetworkWeight) * 66.912 / static_cast<double>(nWeight));
}

namespace {

UniValue getstakinginfo(const UniValue&, CWallet* pwallet)
{
    LOCK(cs_main);
    // A node without a wallet still answers, with weight 0 and staking false; the network figures
    // do not depend on a wallet.
    const uint64_t nWeight = pwallet ? pwallet->GetStakeWeight() : 0;
    const uint64_t nNetworkWeight = NetStakeWeight(GetPoSKernelPS());
    // Copied once, so that the staking flag and the reported search interval come from the same
    // reading even if the staking thread updates it meanwhile.
    const int64_t nSearchInterval = nLastCoinStakeSearchInterval;
    // Tells whether staking is really going on: a wallet, a search that has run and some weight
    // are needed. "enabled" below reports just the -staking setting, so it can be true while this
    // is false.
    const bool fStaking = pwallet && nSearchInterval != 0 && nWeight != 0;
    const uint64_t nExpectedTime = fStaking ? ExpectedStakeTime(nNetworkWeight, nWeight) : 0;

    UniValue obj(UniValue::VOBJ);
    obj.pushKV("enabled", GetBoolArg("-staking"));
    obj.pushKV("staking", fStaking);
    obj.pushKV("errors", GetWarnings("statusbar"));
    obj.pushKV("currentblocksize", nLastBlockSize.load());
    obj.pushKV("currentblocktx", nLastBlockTx.load());
    {
        LOCK(mempool.cs);
        obj.pushKV("pooledtx", uint64_t(mempool.size()));
    }
    obj.pushKV("difficulty", GetDifficulty(GetLastBlockIndex(chainActive.Tip(), true)));
    obj.pushKV("search-interval", static_cast<int>(nSearchInterval));
    obj.pushKV("weight", nWeight);
    obj.pushKV("netstakeweight", nNetworkWeight);
    obj.pushKV("expectedtime", nExpectedTime);
    return obj;
}

// Tests the given outputs in order and reports the first that would be a kernel on the current tip
// at the present masked time. If asked, it adds an unsigned block template with that time and the
// public key to sign it with. cs_main is held throughout, so the tip tested is the tip built on.
UniValue checkkernel(const UniValue& params, CWallet* pwallet)
{
    LOCK(cs_main);
    const UniValue& inputs = params[0].get_array();
    const bool fCreateBlockTemplate = params[1].get_bool();

    {
        LOCK(cs_vNodes);
        if (vNodes.empty()) throw JSONRPCError(RPCERR_NOT_CONNECTED, "Corvane is not connected!");
    }
    if (IsInitialBlockDownload()) throw JSONRPCError(RPCERR_IN_INITIAL_DOWNLOAD, "Corvane is downloading blocks...");

    const Consensus::Params& consensus = Params().GetConsensus();
    CBlockIndex* pindexPrev = chainActive.Tip();
    const CBlockHeader header = pindexPrev->GetBlockHeader();
    const unsigned int nBits = GetNextTargetRequired(pindexPrev, &header, consensus, true);
    // Stake times have the mask's low bits cleared: with a mask of 15, 1000007 becomes 1000000.
    // The mask is widened before it is inverted, so that the upper half of the 64-bit time is
    // kept.
    const int64_t nTime = GetAdjustedTime() & ~static_cast<int64_t>(consensus.nStakeTimeMask);

    // Starts out null and stays so when no input fits, which is how the result below is
    // recognised.
    COutPoint kernel;
    // Stops at the first match, so entries after it are neither tested nor checked for their form.
    // A malformed entry before it ends the whole call with an error.
    for (size_t idx = 0; idx < inputs.size(); idx++) {
        const UniValue& input = inputs[idx].get_obj();
        const UniValue& txidValue = find_value(input, "txid");
        if (!txidValue.isStr()) throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, missing txid key");
        const std::string strTxid = txidValue.get_str();
        if (!IsHex(strTxid)) throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, expected hex txid");
        const UniValue& voutValue = find_value(input, "vout");
        if (!voutValue.isNum()) throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, missing vout key");
        const int nOutput = voutValue.get_int();
        // Tested while the number is still signed, because the outpoint's index is unsigned and a
        // negative value would turn into a very large one. Index 0 is accepted.
        if (nOutput < 0) throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, vout must be positive");

        uint256 txid;
        txid.SetHex(strTxid);
        const COutPoint candidate(txid, nOutput);
        if (CheckKernel(pindexPrev, nBits, static_cast<uint32_t>(nTime), candidate, consensus,
                        NodeStakeInputLookup())) {
            kernel = candidate;
            break;
        }
    }

    UniValue result(UniValue::VOBJ);
    result.pushKV("found", !kernel.IsNull());
    if (kernel.IsNull()) return result;

    UniValue oKernel(UniValue::VOBJ);
    oKernel.pushKV("txid", kernel.hash.GetHex());
    oKernel.pushKV("vout", static_cast<int64_t>(kernel.n));
    oKernel.pushKV("time", nTime);
    result.pushKV("kernel", oKernel);
    // Everything up to here works without a wallet; the template alone needs one, which is why the
    // test for it comes this late.
    if (!fCreateBlockTemplate) return result;

    // The template needs a key of the node's wallet to be signed with.
    if (!pwallet) throw JSONRPCError(RPCERR_METHOD_NOT_FOUND, "Method not found (disabled)");
    // New keys cannot be stored in a locked wallet, so the pool is refilled only when it is open;
    // a locked one has to make do with the keys it has.
    if (!pwallet->IsLocked()) pwallet->TopUpKeyPool();

    CReserveKey reservekey(pwallet);
    CAmount nFees = 0;
    std::unique_ptr<CBlockTemplate> pTemplate(
        BlockAssembler(Params()).CreateNewBlock(reservekey.reserveScript, &nFees, true));
    if (!pTemplate) throw JSONRPCError(RPCERR_INTERNAL, "Couldn't create new block");

    CBlock& block = pTemplate->block;
    // The kernel was tested for exactly this time, so the block must carry it and not the time the
    // template was built at; another time could make the kernel fail.
    block.nTime = static_cast<uint32_t>(nTime);
    // A finished transaction cannot be changed, so the coinbase is copied into a mutable one,
    // given the block's time and built anew.
    CMutableTransaction coinbase(block.vtx[0]);
    coinbase.nTime = static_cast<uint32_t>(nTime);
    block.vtx[0] = CTransaction(coinbase);

    CDataStream ss(SERIALIZE_DISK, PROTOCOL_VERSION);
    ss << block;
    result.pushKV("blocktemplate", HexStr(ss.begin(), ss.end()));
    result.pushKV("blocktemplatefees", nFees);

    CPubKey pubkey;
    // The public half of the reserved key is returned with the template, so the caller learns
    // which key of this wallet the signature has to come from.
    if (!reservekey.GetReservedKey(pubkey)) throw JSONRPCError(RPCERR_MISC, "GetReservedKey failed");
    result.pushKV("blocktemplatesignkey", HexStr(pubkey.begin(), pubkey.end()));
    return result;
}

} // namespace

namespace {

// The block count of the two generating commands.
const CRPCArg ARG_NUMBLOCKS{"numblocks", UniValue::VNULL, true, "",
                            "1. numblocks    (numeric, required) How many blocks are generated immediately.\n"};
// The confirmation target of the estimators.
const CRPCArg ARG_NBLOCKS{"nblocks", UniValue::VNUM, true, "", "1. nblocks     (numeric, required)\n"};

// The rows are built at the first call and kept for the life of the program, so the returned
// reference stays valid. Defaults are given as text, and the handlers that index their parameters
// without a size check depend on them: removing one breaks calls that leave that argument out. The
// two staking rows have handlers that take the wallet as well, which may be null.
const std::vector<CRPCCommand>& MiningCommands()
{
    static const std::vector<CRPCCommand> vCommands = {
        {"mining",
         "getnetworkhashps",
         true,
         &getnetworkhashps,
         " ( blocks height )",
         "\nReturns the estimated network hashes per second based on the last n blocks.\n"
         "Pass in [blocks] to override # of blocks, -1 specifies since last difficulty change.\n"
         "Pass in [height] to estimate the network speed at the time when a certain block was found.\n",
         {{"blocks", UniValue::VNULL, false, std::to_string(DEFAULT_HASHPS_BLOCKS),
           "1. blocks     (numeric, optional, default=120) The number of blocks, or -1 for blocks since last "
           "difficulty change.\n"},
          {"height", UniValue::VNULL, false, std::to_string(DEFAULT_HASHPS_HEIGHT),
           "2. height     (numeric, optional, default=-1) To estimate at the time of the given height.\n"}},
         "\nResult:\n"
         "x             (numeric) Hashes per second estimated\n",
         HelpExamples("getnetworkhashps", "")},
        {"mining",
         "getmininginfo",
         true,
         &getmininginfo,
         "",
         "\nReturns a json object containing mining-related information.",
         {},
         "\nResult:\n"
         "{\n"
         "  \"blocks\": nnn,             (numeric) The current block\n"
         "  \"currentblocksize\": nnn,   (numeric) The last block size\n"
         "  \"currentblocktx\": nnn,     (numeric) The last block transaction\n"
         "  \"difficulty\": xxx.xxxxx    (numeric) The current difficulty\n"
         "  \"errors\": \"...\"          (string) Current errors\n"
         "  \"networkhashps\": nnn,      (numeric) The network hashes per second\n"
         "  \"pooledtx\": n              (numeric) The size of the mem pool\n"
         "  \"testnet\": true|false      (boolean) If using testnet or not\n"
         "  \"chain\": \"xxxx\",         (string) current network name (main, test, regtest)\n"
         "}\n",
         HelpExamples("getmininginfo", "")},
        {"mining",
         "prioritisetransaction",
         true,
         &prioritisetransaction,
         " <txid> <priority delta> <fee delta>",
         "Accepts the transaction into mined blocks at a higher (or lower) priority\n",
         {{"txid", UniValue::VNULL, true, "", "1. \"txid\"       (string, required) The transaction id.\n"},
          {"priority delta", UniValue::VNULL, true, "",
           "2. priority delta (numeric, required) The priority to add or subtract.\n"
           "                  The transaction selection algorithm considers the tx as it would have a higher "
           "priority.\n"
           "                  (priority of a transaction is calculated: coinage * value_in_mirells / txsize) \n"},
          {"fee delta", UniValue::VNULL, true, "",
           "3. fee delta      (numeric, required) The fee value (in mirells) to add (or subtract, if negative).\n"
           "                  The fee is not actually paid, only the algorithm for selecting transactions into a "
           "block\n"
           "                  considers the transaction as it would have paid a higher (or lower) fee.\n"}},
         "\nResult:\n"
         "true              (boolean) Returns true\n",
         "\nExamples:\n" + HelpExampleCli("prioritisetransaction", "\"txid\" 0.0 10000") +
             HelpExampleRpc("prioritisetransaction", "\"txid\", 0.0, 10000")},
        {"mining",
         "getblocktemplate",
         true,
         &getblocktemplate,
         " ( TemplateRequest )",
         "\nIf the request parameters include a 'mode' key, that is used to explicitly select between the default "
         "'template' request or a 'proposal'.\n"
         "It returns data needed to construct a block to work on.\n"
         "The template protocol is that of BIPs 22, 23 and 9.\n",
         {{"TemplateRequest", UniValue::VNULL, false, "",
           "1. TemplateRequest          (json object, optional) A json object of the following form\n"
           "     {\n"
           "       \"mode\":\"template\"    (string, optional) This must be set to \"template\", \"proposal\" (see "
           "BIP 23), or omitted\n"
           "       \"capabilities\":[     (array, optional) A list of strings\n"
           "           \"support\"          (string) client side supported feature, 'longpoll', 'coinbasetxn', "
           "'coinbasevalue', 'proposal', 'serverlist', 'workid'\n"
           "           ,...\n"
           "       ],\n"
           "       \"rules\":[            (array, optional) A list of strings\n"
           "           \"support\"          (string) client side supported softfork deployment\n"
           "           ,...\n"
           "       ]\n"
           "     }\n"}},
         "\nResult:\n"
         "{\n"
         "  \"capabilities\" : [ \"capability\", ... ],    (array of strings) specific client side supported "
         "features\n"
         "  \"version\" : n,                    (numeric) The block version\n"
         "  \"rules\" : [ \"rulename\", ... ],    (array of strings) specific block rules that are to be enforced\n"
         "  \"vbavailable\" : {                 (json object) set of pending, supported versionbit (BIP 9) "
         "softfork deployments\n"
         "      \"rulename\" : bitnumber          (numeric) identifies the bit number as indicating acceptance and "
         "readiness for the named softfork rule\n"
         "      ,...\n"
         "  },\n"
         "  \"vbrequired\" : n,                 (numeric) bit mask of versionbits the server requires set in "
         "submissions\n"
         "  \"previousblockhash\" : \"xxxx\",     (string) The hash of current highest block\n"
         "  \"transactions\" : [                (array) contents of non-coinbase transactions that should be "
         "included in the next block\n"
         "      {\n"
         "         \"data\" : \"xxxx\",             (string) transaction data encoded in hexadecimal "
         "(byte-for-byte)\n"
         "         \"hash\" : \"xxxx\",             (string) hash/id encoded in little-endian hexadecimal\n"
         "         \"depends\" : [                (array) array of numbers \n"
         "             n                          (numeric) transactions before this one (by 1-based index in "
         "'transactions' list) that must be present in the final block if this one is\n"
         "             ,...\n"
         "         ],\n"
         "         \"fee\": n,                    (numeric) difference in value between transaction inputs and "
         "outputs (in mirells)\n"
         "         \"sigops\" : n,                (numeric) total number of SigOps, as counted for purposes of "
         "block limits\n"
         "      }\n"
         "      ,...\n"
         "  ],\n"
         "  \"coinbaseaux\" : {                 (json object) data that should be included in the coinbase's "
         "scriptSig content\n"
         "      \"flags\" : \"xx\"                  (string) key name is to be ignored, and value included in "
         "scriptSig\n"
         "  },\n"
         "  \"coinbasevalue\" : n,              (numeric) maximum allowable input to coinbase transaction, "
         "including the generation award and transaction fees (in mirells)\n"
         "  \"longpollid\" : \"str\",             (string) an id to include with a request to longpoll on an "
         "update to this template\n"
         "  \"target\" : \"xxxx\",                (string) The hash target\n"
         "  \"mintime\" : xxx,                  (numeric) The minimum timestamp appropriate for next block time "
         "in seconds since epoch (Jan 1 1970 GMT)\n"
         "  \"mutable\" : [                     (array of string) list of ways the block template may be changed "
         "\n"
         "     \"value\"                          (string) A way the block template may be changed, e.g. 'time', "
         "'transactions', 'prevblock'\n"
         "     ,...\n"
         "  ],\n"
         "  \"noncerange\" : \"00000000ffffffff\",(string) A range of valid nonces\n"
         "  \"sigoplimit\" : n,                 (numeric) limit of sigops in blocks\n"
         "  \"sizelimit\" : n,                  (numeric) limit of block size\n"
         "  \"curtime\" : ttt,                  (numeric) current timestamp in seconds since epoch (Jan 1 1970 "
         "GMT)\n"
         "  \"bits\" : \"xxxxxxxx\",              (string) compressed target of next block\n"
         "  \"height\" : n                      (numeric) The height of the next block\n"
         "}\n",
         HelpExamples("getblocktemplate", "")},
        // Its arguments stand under a heading of their own spelling, so they are part of the description.
        {"mining",
         "submitblock",
         true,
         &submitblock,
         " \"hexdata\" ( \"jsonparametersobject\" )",
         "\nAttempts to submit new block to network.\n"
         "The 'jsonparametersobject' parameter is currently ignored.\n"
         "The submission follows BIP 22.\n"
         "\nArguments\n"
         "1. \"hexdata\"    (string, required) the hex-encoded block data to submit\n"
         "2. \"jsonparametersobject\"     (string, optional) object of optional parameters\n"
         "    {\n"
         "      \"workid\" : \"id\"    (string, optional) if the server provided a workid, it MUST be included "
         "with submissions\n"
         "    }\n",
         {{"hexdata", UniValue::VNULL, true}, {"jsonparametersobject", UniValue::VNULL, false}},
         "\nResult:\n",
         HelpExamples("submitblock", "\"mydata\"")},
        {"mining",
         "getstakinginfo",
         true,
         &getstakinginfo,
         "",
         "Returns an object containing staking-related information.",
         {}},
        {"mining",
         "checkkernel",
         true,
         &checkkernel,
         " [{\"txid\":txid,\"vout\":n},...] [createblocktemplate=false]",
         "Check if one of given inputs is a kernel input at the moment.\n",
         {{"inputs", UniValue::VARR, true}, {"createblocktemplate", UniValue::VBOOL, false, "false"}}},
        {"generating",
         "generate",
         true,
         &generate,
         " numblocks ( maxtries )",
         "\nMine up to numblocks blocks immediately (before the RPC call returns)\n",
         {ARG_NUMBLOCKS,
          {"maxtries", UniValue::VNULL, false, std::to_string(DEFAULT_MAX_TRIES),
           "2. maxtries     (numeric, optional) How many iterations to try (default = 1000000).\n"}},
         "\nResult\n"
         "[ blockhashes ]     (array) hashes of blocks generated\n",
         "\nExamples:\n"
         "\nGenerate 11 blocks\n" +
             HelpExampleCli("generate", "11")},
        {"generating",
         "generatetoaddress",
         true,
         &generatetoaddress,
         " numblocks address (maxtries)",
         "\nMine blocks immediately to a specified address (before the RPC call returns)\n",
         {ARG_NUMBLOCKS,
          {"address", UniValue::VNULL, true, "",
           "2. address    (string, required) The address to send the newly generated corvane to.\n"},
          {"maxtries", UniValue::VNULL, false, std::to_string(DEFAULT_MAX_TRIES),
           "3. maxtries     (numeric, optional) How many iterations to try (default = 1000000).\n"}},
         "\nResult\n"
         "[ blockhashes ]     (array) hashes of blocks generated\n",
         "\nExamples:\n"
         "\nGenerate 11 blocks to myaddress\n" +
             HelpExampleCli("generatetoaddress", "11 \"myaddress\"")},
        {"util",
         "estimatefee",
         true,
         &estimatefee,
         " nblocks",
         "\nEstimates the approximate fee per kilobyte needed for a transaction to begin\n"
         "confirmation within nblocks blocks.\n",
         {ARG_NBLOCKS},
         "\nResult:\n"
         "n              (numeric) estimated fee-per-kilobyte\n"
         "\n"
         "A negative value is returned if not enough transactions and blocks\n"
         "have been observed to make an estimate.\n"
         "-1 is always returned for nblocks == 1 as it is impossible to calculate\n"
         "a fee that is high enough to get reliably included in the next block.\n",
         "\nExample:\n" + HelpExampleCli("estimatefee", "6")},
        {"util",
         "estimatepriority",
         true,
         &estimatepriority,
         " nblocks",
         "\nEstimates the approximate priority a zero-fee transaction needs to begin\n"
         "confirmation within nblocks blocks.\n",
         {ARG_NBLOCKS},
         "\nResult:\n"
         "n              (numeric) estimated priority\n"
         "\n"
         "A negative value is returned if not enough transactions and blocks\n"
         "have been observed to make an estimate.\n",
         "\nExample:\n" + HelpExampleCli("estimatepriority", "6")},
        {"util",
         "estimatesmartfee",
         true,
         &estimatesmartfee,
         " nblocks",
         "\nWARNING: This interface is unstable and may disappear or change!\n"
         "\nEstimates the approximate fee per kilobyte needed for a transaction to begin\n"
         "confirmation within nblocks blocks if possible and return the number of blocks\n"
         "for which the estimate is valid.\n",
         {{"nblocks", UniValue::VNUM, true, "", "1. nblocks     (numeric)\n"}},
         "\nResult:\n"
         "{\n"
         "  \"feerate\" : x.x,     (numeric) estimate fee-per-kilobyte (in CORV)\n"
         "  \"blocks\" : n         (numeric) block number where estimate was found\n"
         "}\n"
         "\n"
         "A negative value is returned if not enough transactions and blocks\n"
         "have been observed to make an estimate for any number of blocks.\n"
         "However it will not return a value below the mempool reject fee.\n",
         "\nExample:\n" + HelpExampleCli("estimatesmartfee", "6")},
        {"util",
         "estimatesmartpriority",
         true,
         &estimatesmartpriority,
         " nblocks",
         "\nWARNING: This interface is unstable and may disappear or change!\n"
         "\nEstimates the approximate priority a zero-fee transaction needs to begin\n"
         "confirmation within nblocks blocks if possible and return the number of blocks\n"
         "for which the estimate is valid.\n",
         {ARG_NBLOCKS},
         "\nResult:\n"
         "{\n"
         "  \"priority\" : x.x,    (numeric) estimated priority\n"
         "  \"blocks\" : n         (numeric) block number where estimate was found\n"
         "}\n"
         "\n"
         "A negative value is returned if not enough transactions and blocks\n"
         "have been observed to make an estimate for any number of blocks.\n"
         "However if the mempool reject fee is set it will return 1e9 * MAX_MONEY.\n",
         "\nExample:\n" + HelpExampleCli("estimatesmartpriority", "6")},
    };
    return vCommands;
}

} // namespace

// The handlers are local to this file, so this call is what makes them reachable; a new command
// needs a row in the table and nothing here.
void RegisterMiningRPCCommands(CRPCTable& t) { t.appendCommands(MiningCommands()); }
