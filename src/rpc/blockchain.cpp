/*
 * Answers the RPC commands about the block chain, the memory pool and the coin database, and the
 * two that mark a block invalid or take that mark back. A handler reads its parameters, takes
 * cs_main or mempool.cs (or leaves that to the helper it calls), finds the entry asked for and
 * hands it to a function that builds the JSON reply. Handlers read optional parameters without
 * testing whether they were given, so the defaults in the command table must be filled in before a
 * handler runs. Where both locks are needed, cs_main is taken before mempool.cs.
 */
#include "rpc/blockchain.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/blockstorage.h"
#include "node/chainselect.h"
#include "node/checkpoints.h"
#include "node/flush.h"
#include "node/txmempool.h"
#include "node/txverify.h"
#include "node/validationstate.h"
#include "node/verifydb.h"
#include "primitives/block.h"
#include "primitives/coins.h"
#include "primitives/hash.h"
#include "primitives/serialize.h"
#include "primitives/streams.h"
#include "rpc/protocol.h"
#include "rpc/rawtransaction.h"
#include "rpc/server.h"
#include "rpc/util.h"
#include "util/logging.h"
#include "util/tinyformat.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <boost/thread/thread.hpp>

#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Counts the block itself: with the tip at height 100, the tip has 1 confirmation and the block at
// height 98 has 100 - 98 + 1 = 3. A block off the active chain gets -1, whatever its height, so
// clients can tell it from a fresh tip.
int ConfirmationsOf(const CBlockIndex* blockindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    return chainActive.Contains(blockindex) ? chainActive.Height() - blockindex->nHeight + 1 : -1;
}

// "previousblockhash" and "nextblockhash", when there are such blocks.
void PushNeighbours(UniValue& result, const CBlockIndex* blockindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    // The previous block comes from the entry's own parent link and so follows its own branch,
    // while the next one is asked of the active chain. The genesis block has no parent and the key
    // is left out.
    if (blockindex->pprev) result.pushKV("previousblockhash", blockindex->pprev->GetBlockHash().GetHex());
    const CBlockIndex* pnext = chainActive.Next(blockindex);
    if (pnext) result.pushKV("nextblockhash", pnext->GetBlockHash().GetHex());
}

// Both searches start from the same tip, which is why the caller must hold cs_main across the two.
// The flag given to GetLastBlockIndex picks the kind of block: true here for proof of stake, false
// inside GetDifficulty for proof of work.
UniValue DifficultyObject() EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("proof-of-work", GetDifficulty());
    obj.pushKV("proof-of-stake", GetDifficulty(GetLastBlockIndex(chainActive.Tip(), true)));
    return obj;
}

} // namespace

// Turns the compact target in nBits into a multiple of the difficulty that 0x1d00ffff stands for.
// The top byte is an exponent in bytes, the low three bytes are the mantissa, and the result is
// 0xffff / mantissa * 256^(29 - exponent). For 0x1b0404cb that is 65535 / 263371 = 0.2488, times
// 256 twice because the exponent is 27, or about 16307.4.
double GetDifficulty(const CBlockIndex* blockindex)
{
    // Null asks for the last proof-of-work block of the active chain. Before there is a tip the
    // answer is 1.0, the minimum difficulty. This path reads chainActive, so the caller needs
    // cs_main.
    if (blockindex == nullptr) {
        if (chainActive.Tip() == nullptr) return 1.0;
        blockindex = GetLastBlockIndex(chainActive.Tip(), false);
    }
    int nShift = (blockindex->nBits >> 24) & 0xff;
    double dDiff = double(0x0000ffff) / double(blockindex->nBits & 0x00ffffff);
    // An exponent one lower means a target 256 times smaller, hence a difficulty 256 times higher:
    // 0x1c00ffff passes here once and gives 256.
    while (nShift < 29) {
        dDiff *= 256.0;
        nShift++;
    }
    // The opposite case, a target easier than the reference, gives a value below 1: 0x1e0fffff
    // starts at 65535 / 1048575 = 0.0625 and one division makes it about 0.000244. At most one of
    // the two loops runs.
    while (nShift > 29) {
        dDiff /= 256.0;
        nShift--;
    }
    return dDiff;
}

// Works from the index entry alone, so it needs no block file and also serves blocks whose data is
// not stored. The entry must not be null, and the caller must hold cs_main because the
// confirmations and the next block depend on the active chain.
UniValue blockheaderToJSON(const CBlockIndex* blockindex)
{
    UniValue result(UniValue::VOBJ);
    result.pushKV("hash", blockindex->GetBlockHash().GetHex());
    result.pushKV("confirmations", ConfirmationsOf(blockindex));
    result.pushKV("height", blockindex->nHeight);
    result.pushKV("version", blockindex->nVersion);
    // The cast prints the bit pattern of the signed version: 4 becomes "00000004", and a negative
    // version shows its two's complement digits rather than a minus sign.
    result.pushKV("versionHex", strprintf("%08x", static_cast<uint32_t>(blockindex->nVersion)));
    result.pushKV("merkleroot", blockindex->hashMerkleRoot.GetHex());
    result.pushKV("time", int64_t(blockindex->nTime));
    result.pushKV("mediantime", blockindex->GetPastTimeLimit());
    result.pushKV("nonce", uint64_t(blockindex->nNonce));
    result.pushKV("bits", strprintf("%08x", blockindex->nBits));
    result.pushKV("difficulty", GetDifficulty(blockindex));
    result.pushKV("chainwork", blockindex->nChainWork.GetHex());
    result.pushKV("modifier", blockindex->nStakeModifier.GetHex());
    PushNeighbours(result, blockindex);
    return result;
}

// Takes the header fields, the transactions and the signature from the block, and the height,
// chain work, median time and stake modifier from the index entry. Nothing checks that the two
// belong together, so the caller must pass the entry the block was read for. As with
// blockheaderToJSON, cs_main must be held.
UniValue blockToJSON(const CBlock& block, const CBlockIndex* blockindex, bool txDetails)
{
    UniValue result(UniValue::VOBJ);
    result.pushKV("hash", blockindex->GetBlockHash().GetHex());
    result.pushKV("confirmations", ConfirmationsOf(blockindex));
    // The size is found by serializing the whole block in network form, not read from a stored
    // field.
    result.pushKV("size", int64_t(GetSerializeSize(block, SERIALIZE_NETWORK, PROTOCOL_VERSION)));
    result.pushKV("height", blockindex->nHeight);
    result.pushKV("version", block.nVersion);
    result.pushKV("versionHex", strprintf("%08x", static_cast<uint32_t>(block.nVersion)));
    result.pushKV("merkleroot", block.hashMerkleRoot.GetHex());
    UniValue txs(UniValue::VARR);
    // Keeps the order of the block, so a position in the array is the transaction's position in
    // the block. With txDetails an element is an object, otherwise just the id, and clients must
    // know which form they asked for.
    for (const CTransaction& tx : block.vtx) {
        if (txDetails) {
            UniValue objTx(UniValue::VOBJ);
            TxToJSON(tx, uint256(), objTx);
            txs.push_back(objTx);
        } else {
            txs.push_back(tx.GetHash().GetHex());
        }
    }
    result.pushKV("tx", txs);
    result.pushKV("time", int64_t(block.nTime));
    result.pushKV("mediantime", blockindex->GetPastTimeLimit());
    result.pushKV("nonce", uint64_t(block.nNonce));
    result.pushKV("bits", strprintf("%08x", block.nBits));
    // Passing the entry gives this block's own difficulty, whichever kind of proof it carries.
    // Without it GetDifficulty would report the last proof-of-work block of the active chain.
    result.pushKV("difficulty", GetDifficulty(blockindex));
    result.pushKV("chainwork", blockindex->nChainWork.GetHex());
    PushNeighbours(result, blockindex);
    result.pushKV("flags", blockindex->IsProofOfStake() ? "proof-of-stake" : "proof-of-work");
    result.pushKV("modifier", blockindex->nStakeModifier.GetHex());
    // The key is present only for proof-of-stake blocks, so clients have to treat it as optional.
    if (block.IsProofOfStake()) result.pushKV("signature", HexStr(block.vchBlockSig.begin(), block.vchBlockSig.end()));
    return result;
}

// No lock is held across these calls, so when the pool changes in between, the figures may belong
// to slightly different moments.
UniValue mempoolInfoToJSON()
{
    UniValue ret(UniValue::VOBJ);
    ret.pushKV("size", int64_t(mempool.size()));
    ret.pushKV("bytes", int64_t(mempool.GetTotalTxSize()));
    ret.pushKV("usage", int64_t(mempool.DynamicMemoryUsage()));
    // The option counts megabytes of 1,000,000 bytes, so 300 means 300,000,000. The byte value is
    // reported and also handed to GetMinFee, which keeps the fee below consistent with the limit
    // shown.
    const size_t maxmempool = GetIntArg("-maxmempool") * 1000000;
    ret.pushKV("maxmempool", int64_t(maxmempool));
    ret.pushKV("mempoolminfee", ValueFromAmount(mempool.GetMinFee(maxmempool).GetFeePerK()));
    return ret;
}

// Adds the entry's keys to an object the caller supplies. The search for parents below looks into
// the pool, so callers hold mempool.cs, as mempoolToJSON, EntrySetToJSON and getmempoolentry do. A
// key added here needs a line in EntryDescriptionString, which documents this object in the help.
void entryToJSON(UniValue& info, const CTxMemPoolEntry& e)
{
    info.pushKV("size", static_cast<int>(e.GetTxSize()));
    info.pushKV("fee", ValueFromAmount(e.GetFee()));
    info.pushKV("modifiedfee", ValueFromAmount(e.GetModifiedFee()));
    info.pushKV("time", e.GetTime());
    info.pushKV("height", static_cast<int>(e.GetHeight()));
    info.pushKV("startingpriority", e.GetPriority(e.GetHeight()));
    // The callers hold mempool.cs but not cs_main, so the height is read through
    // PublishedChainHeight and not from chainActive. Locking cs_main at this point would reverse
    // the order gettxout uses and could deadlock with it. The starting priority above is the same
    // calculation made for the height at which the transaction entered.
    info.pushKV("currentpriority", e.GetPriority(PublishedChainHeight()));
    info.pushKV("descendantcount", e.GetCountWithDescendants());
    info.pushKV("descendantsize", e.GetSizeWithDescendants());
    // This total and ancestorfees go out as plain integer amounts, without the ValueFromAmount
    // conversion that fee and modifiedfee get. A client that compares them has to convert one side
    // first.
    info.pushKV("descendantfees", e.GetModFeesWithDescendants());
    info.pushKV("ancestorcount", e.GetCountWithAncestors());
    info.pushKV("ancestorsize", e.GetSizeWithAncestors());
    info.pushKV("ancestorfees", e.GetModFeesWithAncestors());

    // A set, because a transaction may spend several outputs of one parent: two inputs from the
    // same parent give one entry. It also puts the ids in text order, whatever the order of the
    // inputs. Inputs whose transaction is not in the pool, such as confirmed ones, are left out.
    std::set<std::string> setDepends;
    for (const CTxIn& txin : e.GetTx().vin)
        if (mempool.exists(txin.prevout.hash)) setDepends.insert(txin.prevout.hash.ToString());
    UniValue depends(UniValue::VARR);
    for (const std::string& dep : setDepends)
        depends.push_back(dep);
    info.pushKV("depends", depends);
}

// The two forms lock differently. The verbose one needs the entries themselves and holds
// mempool.cs until the object is complete, so its entries agree with one another; the plain one
// needs only ids.
UniValue mempoolToJSON(bool fVerbose)
{
    if (fVerbose) {
        // Held for the whole loop, since a change of the pool would disturb the walk over mapTx
        // and entryToJSON looks up parents in the pool as well.
        LOCK(mempool.cs);
        UniValue o(UniValue::VOBJ);
        for (const CTxMemPoolEntry& e : mempool.mapTx) {
            UniValue info(UniValue::VOBJ);
            entryToJSON(info, e);
            // Transaction ids are unique, so the per-key search of pushKV (quadratic over a large pool) is skipped.
            o.__pushKV(e.GetTxid().ToString(), info);
        }
        return o;
    }
    // The ids are copied out first, and the array is then built from the copy without holding
    // mempool.cs here. A transaction may therefore have left the pool by the time the client sees
    // its id.
    std::vector<uint256> vtxid;
    mempool.queryHashes(vtxid);
    UniValue a(UniValue::VARR);
    for (const uint256& hash : vtxid)
        a.push_back(hash.ToString());
    return a;
}

// Takes cs_main itself and keeps it to the end, so the height, hash, difficulty and work describe
// the same tip. The tip is used without a test for null, so the chain must already hold at least
// its genesis block.
UniValue blockchainInfoToJSON()
{
    LOCK(cs_main);
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("chain", Params().NetworkId());
    obj.pushKV("blocks", chainActive.Height());
    // The best header may be ahead of the active chain while blocks are still being fetched, so
    // this can exceed "blocks". It is -1 when no header is known.
    obj.pushKV("headers", pindexBestHeader ? pindexBestHeader->nHeight : -1);
    obj.pushKV("bestblockhash", chainActive.Tip()->GetBlockHash().GetHex());
    obj.pushKV("difficulty", DifficultyObject());
    obj.pushKV("mediantime", chainActive.Tip()->GetPastTimeLimit());
    obj.pushKV("verificationprogress",
               Checkpoints::GuessVerificationProgress(Params().Checkpoints(), chainActive.Tip(), true));
    obj.pushKV("chainwork", chainActive.Tip()->nChainWork.GetHex());
    obj.pushKV("pruned", fPruneMode);
    // Both keys are present but empty in each reply, the first as an array and the second as an
    // object.
    obj.pushKV("softforks", UniValue(UniValue::VARR));
    obj.pushKV("bip9_softforks", UniValue(UniValue::VOBJ));
    if (fPruneMode) {
        // Walks back from the tip for as long as the parent still has its data, and so finds the
        // start of the unbroken run of stored blocks that ends at the tip. With the tip at 1000
        // and 699 the nearest block without data, the result is 700, even if some block below 699
        // is still stored. The walk takes a step per stored block, under cs_main.
        const CBlockIndex* block = chainActive.Tip();
        while (block && block->pprev && (block->pprev->nStatus & BLOCK_HAVE_DATA))
            block = block->pprev;
        obj.pushKV("pruneheight", block->nHeight);
    }
    return obj;
}

namespace {

// Serves the handlers that only read. The entry comes back const, which is why invalidateblock and
// reconsiderblock, which change it, do their own lookup with the same error.
const CBlockIndex* LookupBlockOrThrow(const uint256& hash) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    const CBlockIndex* pindex = LookupBlockIndex(hash);
    if (!pindex) throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Block not found");
    return pindex;
}

// Block hashes given as plain strings are read leniently: text that is no hash names some block that is not found.
uint256 LenientHash(const UniValue& value)
{
    // Only the text goes unchecked: get_str still throws when the parameter is not a string.
    // Commands that name a pool transaction use the stricter ParseHashV instead, see PoolEntryOf.
    uint256 hash;
    hash.SetHex(value.get_str());
    return hash;
}

// Describes the keys of entryToJSON, in the order in which it adds them, for the help of the
// commands that return pool entries. As a function it reads CURRENCY_UNIT when called, and so does
// not depend on the order in which globals of different source files are initialised.
std::string EntryDescriptionString()
{
    return "    \"size\" : n,             (numeric) transaction size in bytes\n"
           "    \"fee\" : n,              (numeric) transaction fee in " +
           CURRENCY_UNIT +
           "\n"
           "    \"modifiedfee\" : n,      (numeric) transaction fee with fee deltas used for mining priority\n"
           "    \"time\" : n,             (numeric) local time transaction entered pool in seconds since 1 Jan 1970 "
           "GMT\n"
           "    \"height\" : n,           (numeric) block height when transaction entered pool\n"
           "    \"startingpriority\" : n, (numeric) priority when transaction entered pool\n"
           "    \"currentpriority\" : n,  (numeric) transaction priority now\n"
           "    \"descendantcount\" : n,  (numeric) number of in-mempool descendant transactions (including this one)\n"
           "    \"descendantsize\" : n,   (numeric) size of in-mempool descendants (including this one)\n"
           "    \"descendantfees\" : n,   (numeric) modified fees (see above) of in-mempool descendants (including "
           "this one)\n"
           "    \"ancestorcount\" : n,    (numeric) number of in-mempool ancestor transactions (including this one)\n"
           "    \"ancestorsize\" : n,     (numeric) size of in-mempool ancestors (including this one)\n"
           "    \"ancestorfees\" : n,     (numeric) modified fees (see above) of in-mempool ancestors (including this "
           "one)\n"
           "    \"depends\" : [           (array) unconfirmed transactions used as inputs for this transaction\n"
           "        \"transactionid\",    (string) parent transaction id\n"
           "       ... ]\n";
}

// The result of one walk by GetUTXOStats. When that returns false some fields may already be
// filled, so the contents are meaningful only after it returns true.
struct CCoinsStats {
    int nHeight = 0;
    // The block whose coin state was walked; nHeight belongs to this block, which need not be the
    // tip any more when the walk ends.
    uint256 hashBlock;
    // Counts the records of the coin database, one per transaction that has an entry there, not
    // the transactions of the whole chain.
    uint64_t nTransactions = 0;
    uint64_t nTransactionOutputs = 0;
    // A sum of key and value sizes, not the space the database takes up on disk.
    uint64_t nSerializedSize = 0;
    uint256 hashSerialized;
    CAmount nTotalAmount = 0;
};

// Walks the coin database as it stood when the cursor was made; only the cursor's creation and the height lookup
// need cs_main, so a long walk does not hold up the node.
bool GetUTXOStats(CCoinsStats& stats)
{
    std::unique_ptr<CCoinsViewCursor> pcursor;
    {
        // The cursor and the height of its block are obtained under one lock. The braces release
        // it before the walk starts.
        LOCK(cs_main);
        pcursor = pcoinsTip->Cursor();
        if (!pcursor) return error("%s: coin view cannot be walked", __func__);
        // Asked of the cursor and not of chainActive: the figures describe the state being walked,
        // and the chain may move on meanwhile.
        stats.hashBlock = pcursor->GetBestBlock();
        const CBlockIndex* pindex = LookupBlockIndex(stats.hashBlock);
        if (!pindex) return error("%s: best block of the coin database is unknown", __func__);
        stats.nHeight = pindex->nHeight;
    }
    // The hash covers the block hash and then, for each record, the transaction id, its unspent
    // outputs with their numbers, and an end mark. Two nodes can compare results only while both
    // feed the same things in the same order, so changing any of these writes changes the hash for
    // an unchanged set. The height, version and coinbase flag of a record are not covered.
    CHashWriter ss(SERIALIZE_HASH, PROTOCOL_VERSION);
    ss << stats.hashBlock;
    CAmount nTotalAmount = 0;
    while (pcursor->Valid()) {
        // Lets the thread be interrupted between records, since the walk may take long. The
        // interruption leaves as an exception, and the unique_ptr then frees the cursor.
        boost::this_thread::interruption_point();
        uint256 key;
        CCoins coins;
        // One unreadable record fails the whole walk, since totals that leave out a record would
        // look like valid ones.
        if (!pcursor->GetKey(key) || !pcursor->GetValue(coins)) return error("%s: unable to read value", __func__);
        stats.nTransactions++;
        ss << key;
        for (unsigned int i = 0; i < coins.vout.size(); i++) {
            const CTxOut& out = coins.vout[i];
            // A spent output remains in the list as a null entry, so that the outputs after it
            // keep their positions. It is skipped here, and i is still the true output number.
            if (out.IsNull()) continue;
            stats.nTransactionOutputs++;
            // Numbered from 1 so that 0 is free to end the list. A record with outputs 0 and 2
            // unspent is hashed as id, 1, output 0, 3, output 2, 0.
            unsigned int nPos = i + 1;
            ss << VARINT(nPos);
            ss << out;
            nTotalAmount += out.nValue;
        }
        // The 32 bytes are the transaction id that serves as the key; the value is counted at the
        // size the cursor reports.
        stats.nSerializedSize += 32 + pcursor->GetValueSize();
        // The end mark separates one record's outputs from the next record's id, so that different
        // sets cannot run together into the same bytes.
        unsigned int nEnd = 0;
        ss << VARINT(nEnd);
        pcursor->Next();
    }
    stats.hashSerialized = ss.GetHash();
    stats.nTotalAmount = nTotalAmount;
    return true;
}

UniValue getblockchaininfo(const UniValue&) { return blockchainInfoToJSON(); }

// Returns the height of the tip, so the genesis block is not counted: a chain that holds nothing
// else gives 0.
UniValue getblockcount(const UniValue&)
{
    LOCK(cs_main);
    return chainActive.Height();
}

// Needs a tip, like blockchainInfoToJSON; there is no answer for an empty chain.
UniValue getbestblockhash(const UniValue&)
{
    LOCK(cs_main);
    return chainActive.Tip()->GetBlockHash().GetHex();
}

UniValue getdifficulty(const UniValue&)
{
    LOCK(cs_main);
    return DifficultyObject();
}

// The range check and the lookup share one lock, so the chain cannot become shorter between them
// and the entry exists when it is used. With the tip at height 100, heights 0 to 100 are accepted,
// while -1 and 101 give the error.
UniValue getblockhash(const UniValue& params)
{
    LOCK(cs_main);
    const int nHeight = params[0].get_int();
    if (nHeight < 0 || nHeight > chainActive.Height())
        throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Block height out of range");
    return chainActive[nHeight]->GetBlockHash().GetHex();
}

// Both forms come from the index entry without reading a block file, so unlike getblock this
// command also works for pruned blocks and for blocks of which only the header is known.
UniValue getblockheader(const UniValue& params)
{
    LOCK(cs_main);
    const uint256 hash = LenientHash(params[0]);
    const bool fVerbose = params[1].get_bool();
    const CBlockIndex* pindex = LookupBlockOrThrow(hash);
    if (!fVerbose) {
        CDataStream ssBlock(SERIALIZE_NETWORK, PROTOCOL_VERSION);
        // Writes the header rebuilt from the entry; the hex holds no transactions.
        ssBlock << pindex->GetBlockHeader();
        return HexStr(ssBlock.begin(), ssBlock.end());
    }
    return blockheaderToJSON(pindex);
}

// Holds cs_main from the lookup until the reply is built: the status tested below is still the one
// that applies when the file is read, and blockToJSON needs the lock for the active chain.
UniValue getblock(const UniValue& params)
{
    LOCK(cs_main);
    const uint256 hash = LenientHash(params[0]);
    const bool fVerbose = params[1].get_bool();
    const CBlockIndex* pindex = LookupBlockOrThrow(hash);
    // Separates pruned data from data that never arrived. A transaction count above 0 shows that
    // the block was once received, so the missing data must have been deleted. An entry known only
    // by its header has a count of 0 and goes on to the read, whose failure gives the other
    // message.
    if (fHavePruned && !(pindex->nStatus & BLOCK_HAVE_DATA) && pindex->nTx > 0)
        throw JSONRPCError(RPCERR_INTERNAL, "Block not available (pruned data)");
    CBlock block;
    if (!ReadBlockFromDisk(block, pindex, Params().GetConsensus()))
        throw JSONRPCError(RPCERR_INTERNAL, "Can't read block from disk");
    if (!fVerbose) {
        // The flags from RPCSerializationFlags apply to this hex form only. "size" in the JSON
        // form is measured without them, so the two lengths need not agree.
        CDataStream ssBlock(SERIALIZE_NETWORK | RPCSerializationFlags(), PROTOCOL_VERSION);
        ssBlock << block;
        return HexStr(ssBlock.begin(), ssBlock.end());
    }
    return blockToJSON(block, pindex);
}

// Taller branches first; among equal heights the entries' addresses decide, which clients must not rely on.
struct CompareBlocksByHeight {
    bool operator()(const CBlockIndex* a, const CBlockIndex* b) const
    {
        if (a->nHeight != b->nHeight) return a->nHeight > b->nHeight;
        // The tie-break is more than cosmetic: a std::set treats elements as duplicates when
        // neither sorts before the other, so without it two tips of equal height would be reduced
        // to one.
        return a < b;
    }
};

// Finds the ends of all branches in the block index. It gathers the entries off the active chain
// and their parents, and an entry in the first set that is not in the second has no child and so
// is a tip. Take an active chain A-B-C with side branches B-D-E and B-F: the first set is D, E, F,
// the parents are B and D, so E and F remain, and C is added as the active tip.
UniValue getchaintips(const UniValue&)
{
    LOCK(cs_main);
    std::set<const CBlockIndex*> setOrphans;
    std::set<const CBlockIndex*> setPrevs;
    for (const auto& item : mapBlockIndex) {
        if (!chainActive.Contains(item.second)) {
            setOrphans.insert(item.second);
            // The parent may lie on the active chain, as B does in the example, or be null. Such
            // members match no entry of setOrphans and have no effect.
            setPrevs.insert(item.second->pprev);
        }
    }
    std::set<const CBlockIndex*, CompareBlocksByHeight> setTips;
    // erase returns how many elements it removed, so 0 means that no side entry names this one as
    // its parent. Removing a match is harmless, since the loop visits each entry once.
    for (const CBlockIndex* pindex : setOrphans)
        if (setPrevs.erase(pindex) == 0) setTips.insert(pindex);
    // Added separately because the loops above consider only entries off the active chain. The
    // active tip is thus listed even when a known but unconnected block builds on it; that block
    // then appears as a tip of its own.
    setTips.insert(chainActive.Tip());

    UniValue res(UniValue::VARR);
    for (const CBlockIndex* block : setTips) {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("height", block->nHeight);
        obj.pushKV("hash", block->GetBlockHash().GetHex());
        // The distance to the last block shared with the active chain: a tip at height 105 that
        // forks off at 100 has length 5. The active tip meets the chain at itself and gives 0.
        obj.pushKV("branchlen", block->nHeight - chainActive.FindFork(block)->nHeight);
        // The first match wins, so the order matters. Failure is tested before missing data,
        // because a branch marked invalid may also lack blocks and should still be reported as
        // invalid. nChainTx is 0 while the data of the block or of an ancestor is missing. The
        // stricter validity level is asked before the weaker one, which a fully checked block
        // would satisfy too.
        std::string status;
        if (chainActive.Contains(block))
            status = "active";
        else if (block->nStatus & BLOCK_FAILED_MASK)
            status = "invalid";
        else if (block->nChainTx == 0)
            status = "headers-only";
        else if (block->IsValid(BLOCK_VALID_SIGNATURES))
            status = "valid-fork";
        else if (block->IsValid(BLOCK_VALID_LINKED))
            status = "valid-headers";
        else
            status = "unknown";
        obj.pushKV("status", status);
        res.push_back(obj);
    }
    return res;
}

// Returns null, not an error, when the transaction is unknown, the output number does not exist or
// the output is spent, so a client cannot tell these cases apart. A tested number n is what makes
// the later accesses to coins.vout[n] valid.
UniValue gettxout(const UniValue& params)
{
    LOCK(cs_main);
    const uint256 hash = LenientHash(params[0]);
    const int n = params[1].get_int();
    const bool fMempool = params[2].get_bool();

    CCoins coins;
    if (fMempool) {
        // Taken after cs_main; code that needs both locks must keep to this order. It covers the
        // lookup and the pruning, so both see the same pool.
        LOCK(mempool.cs);
        // The view lays the pool over the confirmed coins, so outputs of unconfirmed transactions
        // are found too.
        CCoinsViewMemPool view(pcoinsTip.get(), mempool);
        if (!view.GetCoins(hash, coins)) return NullUniValue;
        // Strikes out the outputs that a pool transaction already spends, in the local copy only.
        // A confirmed output with an unconfirmed spender therefore gives null here, while the same
        // query with includemempool false still reports it.
        mempool.pruneSpent(hash, coins);
    } else {
        if (!pcoinsTip->GetCoins(hash, coins)) return NullUniValue;
    }
    // The sign is tested before the cast, which would turn -1 into 4294967295. IsAvailable then
    // rejects numbers past the end and outputs already spent.
    if (n < 0 || !coins.IsAvailable(static_cast<unsigned int>(n))) return NullUniValue;

    const CBlockIndex* pindex = LookupBlockIndex(pcoinsTip->GetBestBlock());
    if (!pindex) throw JSONRPCError(RPCERR_INTERNAL, "Best block of the coin view is unknown");
    UniValue ret(UniValue::VOBJ);
    ret.pushKV("bestblock", pindex->GetBlockHash().GetHex());
    // Coins that come from the pool carry this marker instead of a block height, so subtracting it
    // would give a meaningless count. For the others the coin's own block counts as one: with the
    // best block at 120, a coin from height 118 has 3 confirmations.
    if (coins.nHeight == POOL_COINS_HEIGHT)
        ret.pushKV("confirmations", 0);
    else
        ret.pushKV("confirmations", pindex->nHeight - coins.nHeight + 1);
    ret.pushKV("value", ValueFromAmount(coins.vout[n].nValue));
    UniValue o(UniValue::VOBJ);
    ScriptPubKeyToJSON(coins.vout[n].scriptPubKey, o, true);
    ret.pushKV("scriptPubKey", o);
    ret.pushKV("version", coins.nVersion);
    ret.pushKV("coinbase", coins.fIsCoinBase);
    ret.pushKV("coinstake", coins.fIsCoinStake);
    return ret;
}

UniValue gettxoutsetinfo(const UniValue&)
{
    // GetUTXOStats walks the coin database, so changes still held in memory are written out first;
    // otherwise the totals would belong to an older block. cs_main is not held from here to the
    // walk. A block that arrives in between does no harm to the reply, since height and hash are
    // those of the state walked.
    FlushStateToDisk();
    CCoinsStats stats;
    if (!GetUTXOStats(stats)) throw JSONRPCError(RPCERR_INTERNAL, "Unable to read UTXO set");
    UniValue ret(UniValue::VOBJ);
    ret.pushKV("height", stats.nHeight);
    ret.pushKV("bestblock", stats.hashBlock.GetHex());
    ret.pushKV("transactions", stats.nTransactions);
    ret.pushKV("txouts", stats.nTransactionOutputs);
    ret.pushKV("bytes_serialized", stats.nSerializedSize);
    ret.pushKV("hash_serialized", stats.hashSerialized.GetHex());
    ret.pushKV("total_amount", ValueFromAmount(stats.nTotalAmount));
    return ret;
}

UniValue verifychain(const UniValue& params)
{
    // Held for the entire check, so a deep or thorough one keeps other users of cs_main waiting.
    // The parameters are the check level and then the number of blocks, as in the command table.
    LOCK(cs_main);
    return CVerifyDB().VerifyDB(Params(), pcoinsTip.get(), params[0].get_int(), params[1].get_int());
}

// Works in two steps: the block is marked under cs_main, then the node picks the best chain among
// what remains. One state object runs through both, so the final test reports a failure of either
// step.
UniValue invalidateblock(const UniValue& params)
{
    const uint256 hash = LenientHash(params[0]);
    CValidationState state;
    {
        // The braces end the lock before ActivateBestChain, so this handler does not hold cs_main
        // throughout a possible reorganisation.
        LOCK(cs_main);
        CBlockIndex* pindex = LookupBlockIndex(hash);
        if (!pindex) throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Block not found");
        InvalidateBlock(state, Params(), pindex);
    }
    // Skipped when the marking failed, so that the first error is the one reported.
    if (state.IsValid()) ActivateBestChain(state, Params());
    if (!state.IsValid()) throw JSONRPCError(RPCERR_DATABASE, state.GetReason());
    return NullUniValue;
}

// The counterpart of invalidateblock: clears the failure marks under cs_main, then lets the node
// choose its best chain again, which may bring the block back into the active chain. A null reply
// means that the activation reported no error, not that the block is now active.
UniValue reconsiderblock(const UniValue& params)
{
    const uint256 hash = LenientHash(params[0]);
    {
        LOCK(cs_main);
        CBlockIndex* pindex = LookupBlockIndex(hash);
        if (!pindex) throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Block not found");
        ResetBlockFailureFlags(pindex);
    }
    // Created only now because clearing the flags reports no status; the state belongs to the
    // activation alone.
    CValidationState state;
    ActivateBestChain(state, Params());
    if (!state.IsValid()) throw JSONRPCError(RPCERR_DATABASE, state.GetReason());
    return NullUniValue;
}

UniValue getmempoolinfo(const UniValue&) { return mempoolInfoToJSON(); }

// The parameter is present even when the client leaves it out, through the default "false" in the
// command table.
UniValue getrawmempool(const UniValue& params) { return mempoolToJSON(params[0].get_bool()); }

// The pool entry of the transaction the parameter names; -5 "Transaction not in mempool" when the pool lacks it.
CTxMemPool::txiter PoolEntryOf(const UniValue& param) EXCLUSIVE_LOCKS_REQUIRED(mempool.cs)
{
    // Unlike LenientHash, a malformed id is refused with a message naming the parameter, so a
    // typing error is not mistaken for a transaction that has left the pool.
    const uint256 hash = ParseHashV(param, "parameter 1");
    const CTxMemPool::txiter it = mempool.mapTx.find(hash);
    if (it == mempool.mapTx.end()) throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Transaction not in mempool");
    // The iterator points into mapTx, so the caller has to keep holding mempool.cs for as long as
    // it uses the result.
    return it;
}

// The reply of the ancestor and descendant queries: ids, or entry objects keyed by id.
UniValue EntrySetToJSON(const CTxMemPool::setEntries& setEntries, bool fVerbose) EXCLUSIVE_LOCKS_REQUIRED(mempool.cs)
{
    // The set holds iterators into the pool, not copies, so the lock must have been held without a
    // break since the set was computed. An empty set gives an empty array here and an empty object
    // in the verbose form.
    if (!fVerbose) {
        UniValue o(UniValue::VARR);
        for (CTxMemPool::txiter it : setEntries)
            o.push_back(it->GetTxid().ToString());
        return o;
    }
    UniValue o(UniValue::VOBJ);
    for (CTxMemPool::txiter it : setEntries) {
        UniValue info(UniValue::VOBJ);
        entryToJSON(info, *it);
        o.__pushKV(it->GetTxid().ToString(), info);
    }
    return o;
}

UniValue getmempoolancestors(const UniValue& params)
{
    const bool fVerbose = params[1].get_bool();
    // Covers the lookup, the calculation and the reply, because each hands pool iterators on to
    // the next.
    LOCK(mempool.cs);
    const CTxMemPool::txiter it = PoolEntryOf(params[0]);
    CTxMemPool::setEntries setAncestors;
    // Stands for all four limits of the calculation, so that the list is not cut short by the
    // limits applied to new transactions. With no limit to exceed, the error text in dummy is of
    // no interest.
    const uint64_t noLimit = std::numeric_limits<uint64_t>::max();
    std::string dummy;
    mempool.CalculateMemPoolAncestors(*it, setAncestors, noLimit, noLimit, noLimit, noLimit, dummy, false);
    return EntrySetToJSON(setAncestors, fVerbose);
}

UniValue getmempooldescendants(const UniValue& params)
{
    const bool fVerbose = params[1].get_bool();
    LOCK(mempool.cs);
    const CTxMemPool::txiter it = PoolEntryOf(params[0]);
    CTxMemPool::setEntries setDescendants;
    mempool.CalculateDescendants(it, setDescendants);
    // The calculated set includes the transaction it started from, which is not its own
    // descendant. A transaction without children thus gives an empty reply.
    setDescendants.erase(it);
    return EntrySetToJSON(setDescendants, fVerbose);
}

// The lock stays until the object is complete, since entryToJSON reads the entry in place and
// looks up its parents in the pool.
UniValue getmempoolentry(const UniValue& params)
{
    LOCK(mempool.cs);
    const CTxMemPool::txiter it = PoolEntryOf(params[0]);
    UniValue info(UniValue::VOBJ);
    entryToJSON(info, *it);
    return info;
}

// The help pieces that getblock and getblockheader share: the arguments, the keys both objects describe alike, and the
// hex form.
const CRPCArg ARG_BLOCK_HASH{"hash", UniValue::VNULL, true, "",
                             "1. \"hash\"          (string, required) The block hash\n"};
// The default is given as text and must agree with the wording of the help beside it. It is true
// here but false for the pool commands, so the two argument constants are not interchangeable.
const CRPCArg ARG_BLOCK_VERBOSE{"verbose", UniValue::VNULL, false, "true",
                                "2. verbose           (boolean, optional, default=true) true for a json object, "
                                "false for the hex encoded data\n"};
// Stops before the height because getblock puts its "size" line there, whereas getblockheader goes
// straight on to the next piece.
const std::string BLOCK_RESULT_HASH =
    "  \"hash\" : \"hash\",     (string) the block hash (same as provided)\n"
    "  \"confirmations\" : n,   (numeric) The number of confirmations, or -1 if the block is not on the main chain\n";
// Ends with the merkle root, after which getblock inserts the list of transactions.
const std::string BLOCK_RESULT_VERSION =
    "  \"height\" : n,          (numeric) The block height or index\n"
    "  \"version\" : n,         (numeric) The block version\n"
    "  \"versionHex\" : \"00000000\", (string) The block version formatted in hexadecimal\n"
    "  \"merkleroot\" : \"xxxx\", (string) The merkle root\n";
// Ends with the difficulty; from there on the two commands word or order their keys differently
// and write them out in their own rows.
const std::string BLOCK_RESULT_TIME =
    "  \"time\" : ttt,          (numeric) The block time in seconds since epoch (Jan 1 1970 GMT)\n"
    "  \"mediantime\" : ttt,    (numeric) The median block time in seconds since epoch (Jan 1 1970 GMT)\n"
    "  \"nonce\" : n,           (numeric) The nonce\n"
    "  \"bits\" : \"1d00ffff\", (string) The bits\n"
    "  \"difficulty\" : x.xxx,  (numeric) The difficulty\n";
// Used by both commands, although the data is the whole block for getblock and just the header for
// getblockheader.
const std::string BLOCK_RESULT_HEX =
    "\nResult (for verbose=false):\n"
    "\"data\"             (string) A string that is serialized, hex-encoded data for block 'hash'.\n";

// The arguments of the commands that look up one pool transaction.
const CRPCArg ARG_POOL_TXID{
    "txid", UniValue::VNULL, true, "",
    "1. \"txid\"                   (string, required) The transaction id (must be in mempool)\n"};
// Shared by the two commands that list relatives. In getrawmempool the same option is the first
// argument, so that row has its own text.
const CRPCArg ARG_POOL_VERBOSE{"verbose", UniValue::VNULL, false, "false",
                               "2. verbose                  (boolean, optional, default=false) true for a json object, "
                               "false for array of transaction ids\n"};

// The row of getmempoolancestors or getmempooldescendants: the two differ only in which relatives of the
// transaction they list, strRelative ("ancestor" or "descendant").
CRPCCommand PoolRelativesCommand(const std::string& strRelative, rpchandler_type handler)
{
    // "ancestor" becomes "getmempoolancestors". The name is built from the word while the handler
    // is passed separately, so nothing but the caller makes sure that the two match.
    const std::string strMethod = "getmempool" + strRelative + "s";
    return {"blockchain",
            strMethod,
            true,
            handler,
            " txid (verbose)",
            "\nIf txid is in the mempool, returns all in-mempool " + strRelative + "s.\n",
            {ARG_POOL_TXID, ARG_POOL_VERBOSE},
            "\nResult (for verbose=false):\n"
            "[                       (json array of strings)\n"
            "  \"transactionid\"           (string) The transaction id of an in-mempool " +
                strRelative +
                " transaction\n"
                "  ,...\n"
                "]\n"
                "\nResult (for verbose=true):\n"
                "{                           (json object)\n"
                "  \"transactionid\" : {       (json object)\n" +
                EntryDescriptionString() +
                "  }, ...\n"
                "}\n",
            HelpExamples(strMethod, "\"mytxid\"")};
}

// Builds the table on the first call and returns the same one afterwards. That first call must
// come after the options are parsed and after the constants above are initialised, so it must not
// be made while globals are still being set up.
const std::vector<CRPCCommand>& BlockchainCommands()
{
    // The defaults of verifychain are the node's options, read once the options are parsed.
    static const std::string strCheckLevel = strprintf("%d", GetIntArg("-checklevel"));
    // Both strings are defined before the table because its verifychain row uses them twice, as
    // the default value and in the help text, which keeps the two in agreement. They stay fixed
    // even if the options change later.
    static const std::string strCheckDepth = strprintf("%d", GetIntArg("-checkblocks"));
    // A row's argument list must be in the order in which the handler indexes params, and an
    // optional argument needs a default of the type the handler reads, since handlers do not test
    // for missing values. Trailing parts may be left out, as getblockchaininfo does. The gettxout
    // row writes its two examples out because its arguments are separated by a space on the
    // command line but by a comma in the JSON form, and HelpExamples is given a single argument
    // string.
    static const std::vector<CRPCCommand> vCommands = {
        {"blockchain", "getblockchaininfo", true, &getblockchaininfo, "",
         "Returns an object containing various state info regarding block chain processing.\n"},
        {"blockchain",
         "getbestblockhash",
         true,
         &getbestblockhash,
         "",
         "\nReturns the hash of the best (tip) block in the longest block chain.\n",
         {},
         "\nResult:\n"
         "\"hex\"      (string) the block hash hex encoded\n",
         HelpExamples("getbestblockhash", "")},
        {"blockchain",
         "getblockcount",
         true,
         &getblockcount,
         "",
         "\nReturns the number of blocks in the longest block chain.\n",
         {},
         "\nResult:\n"
         "n    (numeric) The current block count\n",
         HelpExamples("getblockcount", "")},
        {"blockchain",
         "getblock",
         true,
         &getblock,
         " \"hash\" ( verbose )",
         "\nIf verbose is false, returns a string that is serialized, hex-encoded data for block 'hash'.\n"
         "If verbose is true, returns an Object with information about block <hash>.\n",
         {ARG_BLOCK_HASH, ARG_BLOCK_VERBOSE},
         "\nResult (for verbose = true):\n"
         "{\n" +
             BLOCK_RESULT_HASH + "  \"size\" : n,            (numeric) The block size\n" + BLOCK_RESULT_VERSION +
             "  \"tx\" : [               (array of string) The transaction ids\n"
             "     \"transactionid\"     (string) The transaction id\n"
             "     ,...\n"
             "  ],\n" +
             BLOCK_RESULT_TIME +
             "  \"chainwork\" : \"xxxx\",  (string) Expected number of hashes required to produce the chain up to this "
             "block (in hex)\n"
             "  \"previousblockhash\" : \"hash\",  (string) The hash of the previous block\n"
             "  \"nextblockhash\" : \"hash\"       (string) The hash of the next block\n"
             "  \"flags\" : \"proof-of-work\", (string) proof-of-work or proof-of-stake\n"
             "  \"modifier\" : \"hash\", (string) The stake modifier\n"
             "  \"signature\" : \"hex\"  (string) The block signature of a proof-of-stake block\n"
             "}\n" +
             BLOCK_RESULT_HEX,
         HelpExamples("getblock", "\"00000000c937983704a73af28acdec37b049d214adbda81d7e2a3dd146f6ed09\"")},
        {"blockchain",
         "getblockhash",
         true,
         &getblockhash,
         " index",
         "\nReturns hash of block in best-block-chain at index provided.\n",
         {{"index", UniValue::VNULL, true, "", "1. index         (numeric, required) The block index\n"}},
         "\nResult:\n"
         "\"hash\"         (string) The block hash\n",
         HelpExamples("getblockhash", "1000")},
        {"blockchain",
         "getblockheader",
         true,
         &getblockheader,
         " \"hash\" ( verbose )",
         "\nIf verbose is false, returns a string that is serialized, hex-encoded data for blockheader 'hash'.\n"
         "If verbose is true, returns an Object with information about blockheader <hash>.\n",
         {ARG_BLOCK_HASH, ARG_BLOCK_VERBOSE},
         "\nResult (for verbose = true):\n"
         "{\n" +
             BLOCK_RESULT_HASH + BLOCK_RESULT_VERSION + BLOCK_RESULT_TIME +
             "  \"chainwork\" : \"0000...1f3\"     (string) Expected number of hashes required to produce the current "
             "chain (in hex)\n"
             "  \"modifier\" : \"hash\", (string) The stake modifier\n"
             "  \"previousblockhash\" : \"hash\",  (string) The hash of the previous block\n"
             "  \"nextblockhash\" : \"hash\",      (string) The hash of the next block\n"
             "}\n" +
             BLOCK_RESULT_HEX,
         HelpExamples("getblockheader", "\"00000000c937983704a73af28acdec37b049d214adbda81d7e2a3dd146f6ed09\"")},
        {"blockchain",
         "getchaintips",
         true,
         &getchaintips,
         "",
         "Return information about all known tips in the block tree, including the main chain as well as orphaned "
         "branches.\n",
         {},
         "\nResult:\n"
         "[\n"
         "  {\n"
         "    \"height\": xxxx,         (numeric) height of the chain tip\n"
         "    \"hash\": \"xxxx\",         (string) block hash of the tip\n"
         "    \"branchlen\": 0          (numeric) zero for main chain\n"
         "    \"status\": \"active\"      (string) \"active\" for the main chain\n"
         "  },\n"
         "  {\n"
         "    \"height\": xxxx,\n"
         "    \"hash\": \"xxxx\",\n"
         "    \"branchlen\": 1          (numeric) length of branch connecting the tip to the main chain\n"
         "    \"status\": \"xxxx\"        (string) status of the chain (active, valid-fork, valid-headers, "
         "headers-only, invalid)\n"
         "  }\n"
         "]\n"
         "Possible values for status:\n"
         "1.  \"invalid\"               This branch contains at least one invalid block\n"
         "2.  \"headers-only\"          Not all blocks for this branch are available, but the headers are valid\n"
         "3.  \"valid-headers\"         All blocks are available for this branch, but they were never fully "
         "validated\n"
         "4.  \"valid-fork\"            This branch is not part of the active chain, but is fully validated\n"
         "5.  \"active\"                This is the tip of the active main chain, which is certainly valid\n",
         HelpExamples("getchaintips", "")},
        {"blockchain",
         "getdifficulty",
         true,
         &getdifficulty,
         "",
         "\nReturns the difficulty as a multiple of the minimum difficulty.\n",
         {},
         "\nResult:\n"
         "{\n"
         "  \"proof-of-work\" : n,     (numeric) the difficulty of the last proof-of-work block\n"
         "  \"proof-of-stake\" : n     (numeric) the difficulty of the last proof-of-stake block\n"
         "}\n",
         HelpExamples("getdifficulty", "")},
        PoolRelativesCommand("ancestor", &getmempoolancestors),
        PoolRelativesCommand("descendant", &getmempooldescendants),
        {"blockchain",
         "getmempoolentry",
         true,
         &getmempoolentry,
         " txid",
         "\nReturns mempool data for given transaction\n",
         {ARG_POOL_TXID},
         "\nResult:\n"
         "{                           (json object)\n" +
             EntryDescriptionString() + "}\n",
         HelpExamples("getmempoolentry", "\"mytxid\"")},
        {"blockchain",
         "getmempoolinfo",
         true,
         &getmempoolinfo,
         "",
         "\nReturns details on the active state of the TX memory pool.\n",
         {},
         "\nResult:\n"
         "{\n"
         "  \"size\": xxxxx,               (numeric) Current tx count\n"
         "  \"bytes\": xxxxx,              (numeric) Sum of all tx sizes\n"
         "  \"usage\": xxxxx,              (numeric) Total memory usage for the mempool\n"
         "  \"maxmempool\": xxxxx,         (numeric) Maximum memory usage for the mempool\n"
         "  \"mempoolminfee\": xxxxx       (numeric) Minimum fee for tx to be accepted\n"
         "}\n",
         HelpExamples("getmempoolinfo", "")},
        {"blockchain",
         "getrawmempool",
         true,
         &getrawmempool,
         " ( verbose )",
         "\nReturns all transaction ids in memory pool as a json array of string transaction ids.\n",
         {{"verbose", UniValue::VNULL, false, "false",
           "1. verbose           (boolean, optional, default=false) true for a json object, false for array of "
           "transaction ids\n"}},
         "\nResult: (for verbose = false):\n"
         "[                     (json array of string)\n"
         "  \"transactionid\"     (string) The transaction id\n"
         "  ,...\n"
         "]\n"
         "\nResult: (for verbose = true):\n"
         "{                           (json object)\n"
         "  \"transactionid\" : {       (json object)\n" +
             EntryDescriptionString() +
             "  }, ...\n"
             "}\n",
         HelpExamples("getrawmempool", "true")},
        {"blockchain",
         "gettxout",
         true,
         &gettxout,
         " \"txid\" n ( includemempool )",
         "\nReturns details about an unspent transaction output.\n",
         {{"txid", UniValue::VNULL, true, "", "1. \"txid\"       (string, required) The transaction id\n"},
          {"n", UniValue::VNULL, true, "", "2. n              (numeric, required) vout number\n"},
          {"includemempool", UniValue::VNULL, false, "true",
           "3. includemempool  (boolean, optional) Whether to include the mem pool\n"}},
         "\nResult:\n"
         "{\n"
         "  \"bestblock\" : \"hash\",    (string) the block hash\n"
         "  \"confirmations\" : n,       (numeric) The number of confirmations\n"
         "  \"value\" : x.xxx,           (numeric) The transaction value in " +
             CURRENCY_UNIT +
             "\n"
             "  \"scriptPubKey\" : {         (json object)\n"
             "     \"asm\" : \"code\",       (string) \n"
             "     \"hex\" : \"hex\",        (string) \n"
             "     \"reqSigs\" : n,          (numeric) Number of required signatures\n"
             "     \"type\" : \"pubkeyhash\", (string) The type, eg pubkeyhash\n"
             "     \"addresses\" : [          (array of string) array of addresses\n"
             "        \"address\"     (string) address\n"
             "        ,...\n"
             "     ]\n"
             "  },\n"
             "  \"version\" : n,            (numeric) The version\n"
             "  \"coinbase\" : true|false   (boolean) Coinbase or not\n"
             "  \"coinstake\" : true|false  (boolean) Coinstake or not\n"
             "}\n",
         "\nExamples:\n" + HelpExampleCli("gettxout", "\"txid\" 1") + HelpExampleRpc("gettxout", "\"txid\", 1")},
        {"blockchain",
         "gettxoutsetinfo",
         true,
         &gettxoutsetinfo,
         "",
         "\nReturns statistics about the unspent transaction output set.\n"
         "Note this call may take some time.\n",
         {},
         "\nResult:\n"
         "{\n"
         "  \"height\":n,     (numeric) The current block height (index)\n"
         "  \"bestblock\": \"hex\",   (string) the best block hash hex\n"
         "  \"transactions\": n,      (numeric) The number of transactions\n"
         "  \"txouts\": n,            (numeric) The number of output transactions\n"
         "  \"bytes_serialized\": n,  (numeric) The serialized size\n"
         "  \"hash_serialized\": \"hash\",   (string) The serialized hash\n"
         "  \"total_amount\": x.xxx          (numeric) The total amount\n"
         "}\n",
         HelpExamples("gettxoutsetinfo", "")},
        {"blockchain",
         "verifychain",
         true,
         &verifychain,
         " ( checklevel numblocks )",
         "\nVerifies blockchain database.\n",
         {{"checklevel", UniValue::VNULL, false, strCheckLevel,
           "1. checklevel   (numeric, optional, 0-4, default=" + strCheckLevel +
               ") How thorough the block verification is.\n"},
          {"numblocks", UniValue::VNULL, false, strCheckDepth,
           "2. numblocks    (numeric, optional, default=" + strCheckDepth +
               ", 0=all) The number of blocks to check.\n"}},
         "\nResult:\n"
         "true|false       (boolean) Verified or not\n",
         HelpExamples("verifychain", "")},
        {"hidden",
         "invalidateblock",
         true,
         &invalidateblock,
         " \"hash\"",
         "\nPermanently marks a block as invalid, as if it violated a consensus rule.\n",
         {{"hash", UniValue::VNULL, true, "",
           "1. hash   (string, required) the hash of the block to mark as invalid\n"}},
         "\nResult:\n",
         HelpExamples("invalidateblock", "\"blockhash\"")},
        {"hidden",
         "reconsiderblock",
         true,
         &reconsiderblock,
         " \"hash\"",
         "\nRemoves invalidity status of a block and its descendants, reconsider them for activation.\n"
         "This can be used to undo the effects of invalidateblock.\n",
         {{"hash", UniValue::VNULL, true, "", "1. hash   (string, required) the hash of the block to reconsider\n"}},
         "\nResult:\n",
         HelpExamples("reconsiderblock", "\"blockhash\"")},
    };
    // The vector is static, so the reference remains valid after the call.
    return vCommands;
}

} // namespace

// Makes the first call to BlockchainCommands in this code and thereby fixes the verifychain
// defaults, so it has to run after option parsing.
void RegisterBlockchainRPCCommands(CRPCTable& t) { t.appendCommands(BlockchainCommands()); }
