// Answers are encoded as:
//   binary: Content-Type application/octet-stream, the serialised bytes;
//   hex:    Content-Type text/plain, the lower-case hex of those bytes and "\n";
//   json:   Content-Type application/json, compact JSON and "\n".
// Transactions and blocks are serialised in the network form with PROTOCOL_VERSION and the RPC serialisation
// flags; headers and getutxos answers with PROTOCOL_VERSION alone. A getutxos answer is
//   int32 tip height | 32 bytes tip hash | bitmap (CompactSize length, one bit per asked outpoint, least significant
//   bit first) | CompactSize count of coins | per coin: uint32 version, uint32 height, int64 value, CompactSize
//   script length, script
// all little-endian. Error answers are text/plain and end with "\r\n".
#include "rpc/rest.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/blockstorage.h"
#include "node/txlookup.h"
#include "node/txmempool.h"
#include "node/validation.h"
#include "primitives/block.h"
#include "primitives/coins.h"
#include "primitives/serialize.h"
#include "primitives/streams.h"
#include "primitives/transaction.h"
#include "rpc/blockchain.h"
#include "rpc/httpserver.h"
#include "rpc/rawtransaction.h"
#include "rpc/server.h"
#include "rpc/util.h"
#include "util/tinyformat.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <boost/algorithm/string.hpp>

#include <cstdlib>
#include <memory>
#include <vector>

#include <univalue.h>

namespace {

// Largest count a headers request may ask for; it also bounds the steps rest_headers takes while
// it holds cs_main.
const size_t MAX_REST_HEADERS = 2000;

// ParseDataFormat searches this table by name, and AvailableDataFormatsString lists it in this
// order. The empty name matches a request that ends in a dot, which then counts as having no
// format.
const struct {
    RestDataFormat rf;
    const char* name;
} rf_names[] = {
    {RF_UNDEF, ""},
    {RF_BINARY, "bin"},
    {RF_HEX, "hex"},
    {RF_JSON, "json"},
};

// One unspent output of a getutxos answer.
struct CCoin {
    // LookUpUtxos fills the three members by position, so a new order here needs the same change
    // there.
    uint32_t nTxVer;
    uint32_t nHeight;
    CTxOut out;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        // One list drives both writing and reading, and its order is the byte layout that clients
        // parse.
        READWRITE(nTxVer, nHeight, out);
    }
};

// Sends the whole reply and returns false, so that a caller can end with "return RESTERR(...)".
// The request is answered at that point and must not be written to again.
bool RESTERR(HTTPRequest* req, int status, const std::string& message)
{
    req->WriteHeader("Content-Type", "text/plain");
    req->WriteReply(status, message + "\r\n");
    return false;
}

// Returns true once warm-up is over; otherwise the 503 reply with the current status text has
// already been sent. Handlers run it before they touch chain state.
bool CheckWarmup(HTTPRequest* req)
{
    std::string statusmessage;
    if (RPCIsInWarmup(&statusmessage))
        return RESTERR(req, HTTP_STATUS_SERVICE_UNAVAILABLE, "Service temporarily unavailable: " + statusmessage);
    return true;
}

// Takes exactly 64 hex digits. The length test is needed because SetHex would also accept a
// shorter text. On failure v is left as it was.
bool ParseHashStr(const std::string& strReq, uint256& v)
{
    if (!IsHex(strReq) || strReq.size() != 64) return false;
    v.SetHex(strReq);
    return true;
}

// The caller supplies the list, since the endpoints differ in the formats they take.
bool FormatNotFound(HTTPRequest* req, const std::string& strAvailable)
{
    return RESTERR(req, HTTP_STATUS_NOT_FOUND, "output format not found (available: " + strAvailable + ")");
}

// Writes the bytes of a stream in the binary or hex encoding.
template <typename Stream> bool WriteSerialized(HTTPRequest* req, RestDataFormat rf, const Stream& ss)
{
    // Every format but RF_BINARY takes the hex branch, so callers must have settled the format
    // first. Hex doubles the length and adds the newline: 4 bytes become 9 characters.
    if (rf == RF_BINARY) {
        req->WriteHeader("Content-Type", "application/octet-stream");
        req->WriteReply(HTTP_STATUS_OK, std::string(ss.begin(), ss.end()));
    } else {
        req->WriteHeader("Content-Type", "text/plain");
        req->WriteReply(HTTP_STATUS_OK, HexStr(ss.begin(), ss.end()) + "\n");
    }
    return true;
}

bool WriteJSON(HTTPRequest* req, const UniValue& value)
{
    req->WriteHeader("Content-Type", "application/json");
    req->WriteReply(HTTP_STATUS_OK, value.write() + "\n");
    return true;
}

// The answer in the asked format: the bytes fnWrite puts on a stream of the given version (binary, hex) or the value
// fnJSON makes; any other format is refused with the list strAvailable.
template <typename WriteFn, typename JSONFn>
bool WriteFormatted(HTTPRequest* req, RestDataFormat rf, int nVersion, WriteFn fnWrite, JSONFn fnJSON,
                    const std::string& strAvailable)
{
    // Only the callable for the chosen format runs, so a refused format costs no serialising. The
    // refusal comes after the caller's lookup, so an unknown block or transaction is reported
    // before a missing format.
    switch (rf) {
    case RF_BINARY:
    case RF_HEX: {
        CDataStream ss(SERIALIZE_NETWORK, nVersion);
        fnWrite(ss);
        return WriteSerialized(req, rf, ss);
    }
    case RF_JSON:
        return WriteJSON(req, fnJSON());
    default:
        return FormatNotFound(req, strAvailable);
    }
}

// The start of the endpoints named by a hash ("<hash>.<ext>"): the warm-up check, the format and the hash; false
// once an error answer has been written.
bool ReadHashRequest(HTTPRequest* req, const std::string& strURIPart, RestDataFormat& rf, std::string& hashStr,
                     uint256& hash)
{
    if (!CheckWarmup(req)) return false;
    rf = ParseDataFormat(hashStr, strURIPart);
    // An unknown suffix surfaces here as a bad hash: ParseDataFormat leaves the whole text in
    // hashStr, so 64 digits followed by ".xml" fail with 400. With no dot at all the hash parses,
    // and WriteFormatted refuses RF_UNDEF later.
    if (!ParseHashStr(hashStr, hash)) return RESTERR(req, HTTP_STATUS_BAD_REQUEST, "Invalid hash: " + hashStr);
    return true;
}

// Serves up to the asked number of headers, walking forward from the named block along the active
// chain. The index entries are collected under cs_main and encoded after it is released.
bool rest_headers(HTTPRequest* req, const std::string& strURIPart)
{
    if (!CheckWarmup(req)) return false;
    std::string param;
    const RestDataFormat rf = ParseDataFormat(param, strURIPart);
    std::vector<std::string> path;
    // The suffix is already gone here, so "5/<hash>.hex" splits into "5" and the hash. A missing
    // count or an extra slash gives another number of parts and is refused.
    boost::split(path, param, boost::is_any_of("/"));

    if (path.size() != 2)
        return RESTERR(req, HTTP_STATUS_BAD_REQUEST,
                       "No header count specified. Use /rest/headers/<count>/<hash>.<ext>.");
    // Text without a leading number gives 0, and an overflowing number gives the largest or
    // smallest long; the range test below refuses them all.
    const long count = strtol(path[0].c_str(), nullptr, 10);
    if (count < 1 || count > static_cast<long>(MAX_REST_HEADERS))
        return RESTERR(req, HTTP_STATUS_BAD_REQUEST, "Header count out of range: " + path[0]);
    uint256 hash;
    if (!ParseHashStr(path[1], hash)) return RESTERR(req, HTTP_STATUS_BAD_REQUEST, "Invalid hash: " + path[1]);

    std::vector<const CBlockIndex*> headers;
    {
        LOCK(cs_main);
        BlockMap::const_iterator it = mapBlockIndex.find(hash);
        const CBlockIndex* pindex = it != mapBlockIndex.end() ? it->second : nullptr;
        // An unknown hash, or a block off the active chain, leaves the list empty and is still
        // answered with 200. Next returns null at the tip, so asking for 5 headers from one block
        // below the tip yields 2.
        while (pindex != nullptr && chainActive.Contains(pindex)) {
            headers.push_back(pindex);
            if (headers.size() == static_cast<size_t>(count)) break;
            pindex = chainActive.Next(pindex);
        }
    }

    // Index entries are never freed while the node runs, so the pointers stay valid outside the lock.
    const auto writeHeaders = [&headers](CDataStream& ss) {
        // The headers follow each other with no count in front; a reader finds the end from the
        // length of the answer.
        for (const CBlockIndex* pindex : headers)
            ss << pindex->GetBlockHeader();
    };
    const auto headersJSON = [&headers] {
        UniValue jsonHeaders(UniValue::VARR);
        // Locked again because the lock that covered the walk has been released; the active chain
        // may have changed in between.
        LOCK(cs_main);
        for (const CBlockIndex* pindex : headers)
            jsonHeaders.push_back(blockheaderToJSON(pindex));
        return jsonHeaders;
    };
    return WriteFormatted(req, rf, PROTOCOL_VERSION, writeHeaders, headersJSON, ".bin, .hex");
}

// Serves a block by hash, whether or not it is in the active chain, since only mapBlockIndex is
// consulted. showTxDetails affects the JSON form alone.
bool rest_block(HTTPRequest* req, const std::string& strURIPart, bool showTxDetails)
{
    RestDataFormat rf;
    std::string hashStr;
    uint256 hash;
    if (!ReadHashRequest(req, strURIPart, rf, hashStr, hash)) return false;

    CBlock block;
    const CBlockIndex* pblockindex = nullptr;
    {
        // Held across both the status test and the disk read, so the block data cannot be pruned
        // between the two.
        LOCK(cs_main);
        BlockMap::const_iterator it = mapBlockIndex.find(hash);
        if (it == mapBlockIndex.end()) return RESTERR(req, HTTP_STATUS_NOT_FOUND, hashStr + " not found");
        pblockindex = it->second;
        // A non-zero nTx means the block's transactions were once received, so missing data now
        // means pruning. A block known only by its header has nTx 0 and ends in the plain "not
        // found" below.
        if (fHavePruned && !(pblockindex->nStatus & BLOCK_HAVE_DATA) && pblockindex->nTx > 0)
            return RESTERR(req, HTTP_STATUS_NOT_FOUND, hashStr + " not available (pruned data)");
        if (!ReadBlockFromDisk(block, pblockindex, Params().GetConsensus()))
            return RESTERR(req, HTTP_STATUS_NOT_FOUND, hashStr + " not found");
    }

    const auto blockJSON = [&] {
        // The block was read under an earlier lock, so cs_main is taken afresh for the chain state
        // that the JSON form needs.
        LOCK(cs_main);
        return blockToJSON(block, pblockindex, showTxDetails);
    };
    return WriteFormatted(
        req, rf, PROTOCOL_VERSION | RPCSerializationFlags(), [&block](CDataStream& ss) { ss << block; }, blockJSON,
        AvailableDataFormatsString());
}

bool rest_block_extended(HTTPRequest* req, const std::string& strURIPart) { return rest_block(req, strURIPart, true); }

bool rest_block_notxdetails(HTTPRequest* req, const std::string& strURIPart)
{
    return rest_block(req, strURIPart, false);
}

// The endpoints that answer JSON only; the text before ".json" is not looked at.
bool rest_json_only(HTTPRequest* req, const std::string& strURIPart, UniValue (*answer)())
{
    if (!CheckWarmup(req)) return false;
    std::string param;
    const RestDataFormat rf = ParseDataFormat(param, strURIPart);
    // The format is checked before answer() runs, so a refused request builds no JSON. For
    // "/rest/chaininfo.json" the part after the prefix is ".json", which leaves param empty.
    if (rf != RF_JSON) return FormatNotFound(req, "json");
    return WriteJSON(req, answer());
}

UniValue ChainInfo() { return blockchainInfoToJSON(); }
// Wrapped because rest_json_only takes a function without parameters, while mempoolToJSON is given
// an argument here.
UniValue MempoolContents() { return mempoolToJSON(true); }

bool rest_chaininfo(HTTPRequest* req, const std::string& strURIPart)
{
    return rest_json_only(req, strURIPart, ChainInfo);
}

bool rest_mempool_info(HTTPRequest* req, const std::string& strURIPart)
{
    return rest_json_only(req, strURIPart, mempoolInfoToJSON);
}

bool rest_mempool_contents(HTTPRequest* req, const std::string& strURIPart)
{
    return rest_json_only(req, strURIPart, MempoolContents);
}

// Serves one transaction by its hash. No lock is held here, as TxToJSON takes cs_main itself for
// the confirmations.
bool rest_tx(HTTPRequest* req, const std::string& strURIPart)
{
    RestDataFormat rf;
    std::string hashStr;
    uint256 hash;
    if (!ReadHashRequest(req, strURIPart, rf, hashStr, hash)) return false;

    CTransaction tx;
    uint256 hashBlock;
    if (!GetTransaction(hash, tx, Params().GetConsensus(), hashBlock, true))
        return RESTERR(req, HTTP_STATUS_NOT_FOUND, hashStr + " not found");

    const auto txJSON = [&] {
        UniValue objTx(UniValue::VOBJ);
        // A null hashBlock makes TxToJSON leave out the block keys.
        TxToJSON(tx, hashBlock, objTx);
        return objTx;
    };
    return WriteFormatted(
        req, rf, PROTOCOL_VERSION | RPCSerializationFlags(), [&tx](CDataStream& ss) { ss << tx; }, txJSON,
        AvailableDataFormatsString());
}

// "<txid>-<n>" (or one text standing for both) into an outpoint; false when either part does not parse.
bool ParseOutPoint(const std::string& strPart, COutPoint& outpoint)
{
    // Without a dash, find gives npos, so substr returns the whole text and both parts are the
    // same: "12" reads as txid digits "12" and output 12.
    const size_t nDash = strPart.find('-');
    const std::string strTxid = strPart.substr(0, nDash);
    const std::string strOutput = nDash == std::string::npos ? strPart : strPart.substr(nDash + 1);
    int32_t nOutput = 0;
    // Both parts are checked before outpoint is assigned, so a failed parse leaves it unchanged.
    if (!IsHex(strTxid) || !ParseInt32(strOutput, &nOutput)) return false;
    uint256 txid;
    txid.SetHex(strTxid);
    outpoint = COutPoint(txid, static_cast<uint32_t>(nOutput));
    return true;
}

// The outpoints a getutxos request asks for, and whether the memory pool's spends and outputs count.
struct CUtxoRequest {
    // Set by a leading "checkmempool" in the URI or by the first byte of a posted body.
    bool fCheckMemPool = false;
    // Kept in request order, duplicates included, because the position of an outpoint decides its
    // bit in the answer.
    std::vector<COutPoint> vOutPoints;
};

// The answer: which outpoints are unspent (as bits and as a text of "0" and "1"), their coins and the tip they hold at.
struct CUtxoAnswer {
    std::vector<unsigned char> bitmap;
    std::string bitmapStringRepresentation;
    // Holds the hits only, in request order, so the first coin belongs to the first set bit, not
    // to the first outpoint.
    std::vector<CCoin> outs;
    int nTipHeight = 0;
    uint256 hashTip;
};

// Reads the request from the URI ("checkmempool/<txid>-<n>/...") or from the posted body (binary or hex); false once
// an error answer has been written.
bool ReadUtxoRequest(HTTPRequest* req, RestDataFormat rf, const std::string& param, CUtxoRequest& request)
{
    std::vector<std::string> uriParts;
    // The handler prefix has no trailing slash, so param starts with one, which is dropped before
    // the split. An empty param or a lone "/" leaves uriParts empty.
    if (param.length() > 1) {
        const std::string strUriParams = param.substr(1);
        boost::split(uriParts, strUriParams, boost::is_any_of("/"));
    }

    std::string strRequestMutable = req->ReadBody();
    if (strRequestMutable.empty() && uriParts.empty())
        return RESTERR(req, HTTP_STATUS_INTERNAL_SERVER_ERROR, "Error: empty request");

    bool fInputParsed = false;
    if (!uriParts.empty()) {
        size_t nFirst = 0;
        if (uriParts[0] == "checkmempool") {
            request.fCheckMemPool = true;
            nFirst = 1;
        }
        for (size_t i = nFirst; i < uriParts.size(); i++) {
            COutPoint outpoint;
            if (!ParseOutPoint(uriParts[i], outpoint))
                return RESTERR(req, HTTP_STATUS_INTERNAL_SERVER_ERROR, "Parse error");
            request.vOutPoints.push_back(outpoint);
        }
        // Reached when the URI holds "checkmempool" and nothing after it.
        if (request.vOutPoints.empty()) return RESTERR(req, HTTP_STATUS_INTERNAL_SERVER_ERROR, "Error: empty request");
        fInputParsed = true;
    }

    switch (rf) {
    case RF_HEX: {
        // Hex is only a wrapping: once decoded, the body is parsed by the binary case below.
        const std::vector<unsigned char> strRequestV = ParseHex(strRequestMutable);
        strRequestMutable.assign(strRequestV.begin(), strRequestV.end());
    }
    // fall through
    case RF_BINARY: {
        try {
            if (!strRequestMutable.empty()) {
                // The outpoints come from the URI or from the body, not from both; reading the
                // body would overwrite those already parsed.
                if (fInputParsed)
                    return RESTERR(req, HTTP_STATUS_INTERNAL_SERVER_ERROR,
                                   "Combination of URI scheme inputs and raw post data is not allowed");
                CDataStream oss(strRequestMutable.begin(), strRequestMutable.end(), SERIALIZE_NETWORK,
                                PROTOCOL_VERSION);
                // The flag comes first in the body, then the outpoint list with its CompactSize
                // length. A body that ends too early throws and is answered as a parse error.
                oss >> request.fCheckMemPool;
                oss >> request.vOutPoints;
            }
        } catch (const std::ios_base::failure&) {
            return RESTERR(req, HTTP_STATUS_INTERNAL_SERVER_ERROR, "Parse error");
        }
        break;
    }
    case RF_JSON:
        // JSON requests take their outpoints from the URI only; a body alone counts as an empty
        // request.
        if (!fInputParsed) return RESTERR(req, HTTP_STATUS_INTERNAL_SERVER_ERROR, "Error: empty request");
        break;
    default:
        return FormatNotFound(req, AvailableDataFormatsString());
    }

    // Placed after both ways of input, so the limit covers URI and body alike.
    if (request.vOutPoints.size() > MAX_GETUTXOS_OUTPOINTS)
        return RESTERR(req, HTTP_STATUS_INTERNAL_SERVER_ERROR,
                       strprintf("Error: max outpoints exceeded (max: %d, tried: %d)", MAX_GETUTXOS_OUTPOINTS,
                                 request.vOutPoints.size()));
    return true;
}

// Looks up each outpoint and records the tip under the same locks, so the coins and the tip
// describe one moment.
CUtxoAnswer LookUpUtxos(const CUtxoRequest& request)
{
    CUtxoAnswer answer;
    // Rounds up to whole bytes: 8 outpoints need 1 byte, 9 need 2. The new bytes are zero, so only
    // hits have to be written.
    answer.bitmap.resize((request.vOutPoints.size() + 7) / 8);
    // Keep this order, cs_main before mempool.cs; taking the two the other way round elsewhere
    // risks a deadlock.
    LOCK2(cs_main, mempool.cs);
    // A throw-away layer: nothing is written back to the chain's coins.
    std::unique_ptr<CCoinsViewMemPool> pviewMempool;
    // The cache reads through pbase, a plain pointer. pviewMempool is declared before the cache
    // and so destroyed after it, which keeps the pointer valid for the whole life of the view.
    CCoinsView* pbase = pcoinsTip.get();
    if (request.fCheckMemPool) {
        pviewMempool.reset(new CCoinsViewMemPool(pcoinsTip.get(), mempool));
        pbase = pviewMempool.get();
    }
    CCoinsViewCache view(pbase);
    for (size_t i = 0; i < request.vOutPoints.size(); i++) {
        const COutPoint& outpoint = request.vOutPoints[i];
        CCoins coins;
        bool hit = false;
        if (view.GetCoins(outpoint.hash, coins)) {
            // Works on the local copy in coins, so the outputs it marks as spent stay untouched in
            // the view and in the chain's coins.
            mempool.pruneSpent(outpoint.hash, coins);
            // False for an index past the last output as well as for a spent one, so the vout
            // access below stays in range.
            if (coins.IsAvailable(outpoint.n)) {
                hit = true;
                answer.outs.push_back(CCoin{static_cast<uint32_t>(coins.nVersion), static_cast<uint32_t>(coins.nHeight),
                                            coins.vout[outpoint.n]});
            }
        }
        // Outpoint 10 sets bit 2 of byte 1, since 10 / 8 is 1 and 10 % 8 is 2.
        if (hit) answer.bitmap[i / 8] |= static_cast<unsigned char>(1 << (i % 8));
        // The text runs in request order, while the bits fill each byte from the low end: hits on
        // the second and third of three outpoints give "011" and the byte 6.
        answer.bitmapStringRepresentation.append(hit ? "1" : "0");
    }
    answer.nTipHeight = chainActive.Height();
    answer.hashTip = chainActive.Tip()->GetBlockHash();
    return answer;
}

// Formats other than binary and hex fall through to JSON; ReadUtxoRequest has refused the
// undefined one by then.
bool WriteUtxoAnswer(HTTPRequest* req, RestDataFormat rf, const CUtxoAnswer& answer)
{
    if (rf == RF_BINARY || rf == RF_HEX) {
        CDataStream ssGetUTXOResponse(SERIALIZE_NETWORK, PROTOCOL_VERSION);
        // The cast fixes the height at four bytes whatever the width of int. The order of the
        // fields is the layout clients rely on.
        ssGetUTXOResponse << int32_t(answer.nTipHeight) << answer.hashTip << answer.bitmap << answer.outs;
        return WriteSerialized(req, rf, ssGetUTXOResponse);
    }

    UniValue objGetUTXOResponse(UniValue::VOBJ);
    objGetUTXOResponse.pushKV("chainHeight", answer.nTipHeight);
    objGetUTXOResponse.pushKV("chaintipHash", answer.hashTip.GetHex());
    objGetUTXOResponse.pushKV("bitmap", answer.bitmapStringRepresentation);
    UniValue utxos(UniValue::VARR);
    for (const CCoin& coin : answer.outs) {
        UniValue utxo(UniValue::VOBJ);
        utxo.pushKV("txvers", int64_t(coin.nTxVer));
        utxo.pushKV("height", int64_t(coin.nHeight));
        utxo.pushKV("value", ValueFromAmount(coin.out.nValue));
        UniValue o(UniValue::VOBJ);
        ScriptPubKeyToJSON(coin.out.scriptPubKey, o, true);
        // pushKV stores a copy, so each inner object must be complete before it is added to the
        // outer one.
        utxo.pushKV("scriptPubKey", o);
        utxos.push_back(utxo);
    }
    objGetUTXOResponse.pushKV("utxos", utxos);
    return WriteJSON(req, objGetUTXOResponse);
}

bool rest_getutxos(HTTPRequest* req, const std::string& strURIPart)
{
    if (!CheckWarmup(req)) return false;
    std::string param;
    const RestDataFormat rf = ParseDataFormat(param, strURIPart);
    CUtxoRequest request;
    if (!ReadUtxoRequest(req, rf, param, request)) return false;
    // The lookup returns before the writing starts, so its locks are released while the reply is
    // encoded.
    return WriteUtxoAnswer(req, rf, LookUpUtxos(request));
}

// Both block prefixes match a "notxdetails" request, so keep the longer one first for a lookup
// that takes the first match.
const struct {
    const char* prefix;
    bool (*handler)(HTTPRequest* req, const std::string& strReq);
} uri_prefixes[] = {
    {"/rest/tx/", rest_tx},
    {"/rest/block/notxdetails/", rest_block_notxdetails},
    {"/rest/block/", rest_block_extended},
    {"/rest/chaininfo", rest_chaininfo},
    {"/rest/mempool/info", rest_mempool_info},
    {"/rest/mempool/contents", rest_mempool_contents},
    {"/rest/headers/", rest_headers},
    {"/rest/getutxos", rest_getutxos},
};

} // namespace

// Splits at the last dot: "ab.hex" gives "ab" and RF_HEX. An unknown suffix stays part of param,
// so "ab.xyz" comes back whole with RF_UNDEF. param must not be the same string as strReq, which
// is read again after param is assigned.
RestDataFormat ParseDataFormat(std::string& param, const std::string& strReq)
{
    const size_t pos = strReq.rfind('.');
    if (pos == std::string::npos) {
        param = strReq;
        return RF_UNDEF;
    }
    param = strReq.substr(0, pos);
    const std::string suff(strReq, pos + 1);
    for (const auto& entry : rf_names)
        if (suff == entry.name) return entry.rf;
    param = strReq;
    return RF_UNDEF;
}

// Builds ".bin, .hex, .json" from the table, so a new named format appears in the error texts by
// itself.
std::string AvailableDataFormatsString()
{
    std::string formats;
    for (const auto& entry : rf_names) {
        // The undefined format has no suffix to offer.
        if (entry.name[0] == '\0') continue;
        if (!formats.empty()) formats += ", ";
        formats += std::string(".") + entry.name;
    }
    return formats;
}

// Registers the handlers in table order. Requests may arrive from then on, before warm-up ends,
// which is why the handlers check for it.
bool StartREST()
{
    for (const auto& up : uri_prefixes)
        RegisterHTTPHandler(up.prefix, false, up.handler);
    return true;
}

// Empty because the REST code starts no threads of its own that would need waking.
void InterruptREST() {}

// Removes the handlers by the same prefix and flag that StartREST registered them with; the two
// loops must stay in step.
void StopREST()
{
    for (const auto& up : uri_prefixes)
        UnregisterHTTPHandler(up.prefix, false);
}
