// corvane-chaingen: mines chains of proof-of-work blocks on the regression-test network for tests and writes them
// as block-file records with a JSON index. Every coinbase pays a fixed test key, so later tests can spend what the
// chain holds. One process; the nonce search runs on worker threads that share only atomics.
//
// Output file: the new blocks in height order (genesis never: a node writes its own), each as one record of the
// node's block files: 4 bytes network message start, uint32 little-endian size of the block, the block in its
// disk form. Index: a JSON object with the test key's texts and, per block, its height, hash, parent hash, time
// and txids. Runs are reproducible byte for byte: times are given, signatures use deterministic nonces and the
// miner always takes the lowest nonce that meets the target.
#include "consensus/chainparams.h"
#include "crypto/common.h"
#include "crypto/scrypt.h"
#include "crypto/sha256.h"
#include "key/base58.h"
#include "node/blockcheck.h"
#include "node/pow.h"
#include "node/txverify.h"
#include "primitives/block.h"
#include "primitives/key.h"
#include "primitives/merkle.h"
#include "primitives/pubkey.h"
#include "primitives/streams.h"
#include "primitives/utilmoneystr.h"
#include "script/keystore.h"
#include "script/sign.h"
#include "script/standard.h"
#include "util/clientversion.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/tinyformat.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <univalue.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Fee of every spend the tool makes: above the minimum-fee rule's demand for these sizes both before and after
// the fourth protocol switch.
const CAmount SPEND_FEE = 100000;
// Text whose SHA-256 is the secret of the test key.
const char* const TEST_KEY_SEED = "corvane chaingen test key";
// 2024-01-01 00:00:00 UTC: after every switch whose rules the blocks follow (version 7 and later headers, the
// current script flags) and before the fourth switch.
const int64_t DEFAULT_START_TIME = 1704067200;
// The regression-test network's target spacing.
const int64_t DEFAULT_SPACING = 64;
// The version a node's own miner gives its blocks here: version bits with no deployment signalled.
const int32_t DEFAULT_BLOCK_VERSION = 0x20000000;
// A filled block: its transactions beside the coinbase take at most this many bytes; a split coinbase makes this
// many outputs (each output script counts one signature operation, and a block may hold 20,000); a spend gathers
// at most this many inputs unless -fillinputs says otherwise.
const size_t FILL_BLOCK_BYTES = 990000;
const unsigned int FILL_SPLIT_OUTPUTS = 19000;
const size_t FILL_TX_INPUTS = 100;
// -growoutputs pays outputs that any input spends and that count no signature operation: to the hash of a script
// of OP_1 alone, spent by a signature script that only pushes that script. A growing transaction makes this many
// of them, so that spending one loads a small coins record while 19,000 still fit a block; a random spend gathers
// this many of them.
const unsigned int GROW_TX_OUTPUTS = 10;
const size_t SPEND_RANDOM_INPUTS = 100;
// Nonces a worker takes at a time; small enough that workers below the best hit finish soon after it.
const uint32_t NONCE_CHUNK = 2048;

struct ChaingenOption {
    const char* pszName;
    const char* pszValue;
    const char* pszHelp;
};

const ChaingenOption OPTIONS[] = {
    {"out", "=<file>", "Block file to write (required)"},
    {"index", "=<file>", "JSON index to write (default: -out with its extension replaced by .json)"},
    {"blocks", "=<n>", "Blocks to mine (default: 1)"},
    {"base", "=<file>", "Block file of a chain from genesis, as this tool writes it, to build on (default: none)"},
    {"forkheight", "=<h>", "Build on the block of -base at this height (default: its last block)"},
    {"starttime", "=<t>",
     "Time of the first new block (default: 1704067200 on genesis, else the parent's time "
     "plus the spacing)"},
    {"spacing", "=<s>", "Seconds from one block to the next (default: 64)"},
    {"spendevery", "=<k>",
     "Blocks at heights divisible by k spend the oldest mature coinbase in a chain of two "
     "transactions (default: 0, no spends)"},
    {"fillspends", "",
     "Fill every block, once a coinbase is mature, with single-key spends: a mature coinbase split into many "
     "outputs whenever too few are left for a full block, then transactions of up to 100 of those outputs each, "
     "until the block is full (default: off)"},
    {"fillinputs", "=<n>", "Inputs a spend of -fillspends gathers at most (default: 100)"},
    {"growoutputs", "=<n>",
     "Every block, once a coinbase is mature, leaves n new unspent outputs that count no signature operation "
     "(pay-to-script-hash of OP_1), 10 to a transaction (default: 0, off)"},
    {"spendrandom", "=<k>",
     "With -growoutputs, blocks at heights divisible by k instead fill up with spends of outputs picked at random "
     "from all that -growoutputs left unspent so far (default: 0, never)"},
    {"seed", "=<n>", "Seed of the random picks of -spendrandom (default: 0)"},
    {"tag", "=<text>",
     "Text pushed after the height in every coinbase script; give each branch its own "
     "(default: chaingen)"},
    {"invalid", "=<kind>", "Make the last new block invalid in one way, named by the reason a node rejects it for"},
    {"payscripts", "=<n>,<n>...",
     "The coinbases of the first new blocks, one size each in order, pay to a script of that many OP_1 bytes "
     "instead of the test key (default: none)"},
    {"threads", "=<n>", "Mining threads (default: all cores)"},
    {"version", "=<v>", "Block version, decimal or 0x hex (default: 0x20000000)"},
    {"help", "", "This text"},
};

struct CChaingenSettings {
    std::string strOut;
    std::string strIndex;
    std::string strBase;
    std::string strTag;
    std::string strInvalid;
    int nBlocks = 1;
    int nForkHeight = -1; // -1: the last block of -base
    int64_t nStartTime = -1;
    int64_t nSpacing = DEFAULT_SPACING;
    int nSpendEvery = 0;
    bool fFillSpends = false;
    size_t nFillInputs = FILL_TX_INPUTS;
    unsigned int nGrowOutputs = 0;
    int nSpendRandom = 0;
    uint64_t nSeed = 0;
    std::vector<size_t> vPayScriptSizes;
    unsigned int nThreads = 1;
    int32_t nVersion = DEFAULT_BLOCK_VERSION;
};

// One way to make a block invalid. Each hook may be null; they run at the stage whose data they change, so that
// every earlier check of a node still passes and the block fails for exactly this reason.
struct CBlockDefect {
    const char* pszName;
    void (*AdjustTime)(uint32_t& nTime, uint32_t nParentTime);
    void (*EditCoinbase)(CMutableTransaction& coinbase, int nHeight, const std::string& strTag);
    void (*EditHeader)(CBlockHeader& header);
    bool fFailWork;
};

CScript CoinbaseScript(int nHeight, const std::string& strTag)
{
    return CScript() << int64_t(nHeight) << std::vector<unsigned char>(strTag.begin(), strTag.end());
}

const CBlockDefect DEFECTS[] = {
    {"bad-cb-amount", nullptr, [](CMutableTransaction& cb, int, const std::string&) { cb.vout[0].nValue += 1; },
     nullptr, false},
    {"bad-cb-height", nullptr,
     [](CMutableTransaction& cb, int nHeight, const std::string& strTag) {
         cb.vin[0].scriptSig = CoinbaseScript(nHeight + 1, strTag);
     },
     nullptr, false},
    {"bad-tx-time", nullptr, [](CMutableTransaction& cb, int, const std::string&) { cb.nTime += 1; }, nullptr, false},
    {"bad-txnmrklroot", nullptr, nullptr, [](CBlockHeader& header) { *header.hashMerkleRoot.begin() ^= 1; }, false},
    {"bad-version", nullptr, nullptr, [](CBlockHeader& header) { header.nVersion = 6; }, false},
    {"time-too-old", [](uint32_t& nTime, uint32_t nParentTime) { nTime = nParentTime; }, nullptr, nullptr, false},
    {"high-hash", nullptr, nullptr, nullptr, true},
};

std::string DefectNames()
{
    std::string str;
    for (const CBlockDefect& defect : DEFECTS)
        str += (str.empty() ? "" : ", ") + std::string(defect.pszName);
    return str;
}

const CBlockDefect* FindDefect(const std::string& strName)
{
    if (strName.empty()) return nullptr;
    for (const CBlockDefect& defect : DEFECTS)
        if (strName == defect.pszName) return &defect;
    throw std::runtime_error(strprintf("-invalid=%s: unknown kind (known: %s)", strName, DefectNames()));
}

// --- Options ---

void Print(const std::string& str)
{
    std::fputs(str.c_str(), stdout);
    std::fflush(stdout);
}

std::string HelpText()
{
    std::string str = "Usage: corvane-chaingen -out=<file> [options]\n\n"
                      "Mines regression-test proof-of-work blocks paying the test key.\n\n";
    for (const ChaingenOption& opt : OPTIONS)
        str += HelpMessageOpt(strprintf("-%s%s", opt.pszName, opt.pszValue), opt.pszHelp);
    str += "\nKinds of -invalid: " + DefectNames() + "\n";
    return str;
}

void CheckKnownOptions()
{
    LOCK(cs_args);
    for (const auto& arg : mapArgs) {
        const bool fKnown = std::any_of(std::begin(OPTIONS), std::end(OPTIONS), [&](const ChaingenOption& opt) {
            return arg.first == std::string("-") + opt.pszName;
        });
        if (!fKnown) throw std::runtime_error(strprintf("%s: unknown option (see -help)", arg.first));
    }
}

// The tool has its own options (OPTIONS above), not the node's: they are read from the parsed maps directly.
std::string ToolArg(const std::string& strName, const std::string& strDefault)
{
    LOCK(cs_args);
    const auto it = mapArgs.find(strName);
    return it == mapArgs.end() ? strDefault : it->second;
}

bool ToolArgSet(const std::string& strName)
{
    LOCK(cs_args);
    return mapArgs.count(strName) != 0;
}

int64_t IntOption(const std::string& strName, int64_t nDefault, int64_t nMin, int64_t nMax)
{
    if (!ToolArgSet(strName)) return nDefault;
    const std::string strValue = ToolArg(strName, "");
    int64_t n = 0;
    if (!ParseInt64(strValue, &n) || n < nMin || n > nMax)
        throw std::runtime_error(strprintf("%s=%s: not a number from %d to %d", strName, strValue, nMin, nMax));
    return n;
}

// A comma-separated list of sizes from 0 to nMax; empty when the option is not given.
std::vector<size_t> SizeListOption(const std::string& strName, int64_t nMax)
{
    std::vector<size_t> vSizes;
    if (!ToolArgSet(strName)) return vSizes;
    std::stringstream ss(ToolArg(strName, ""));
    std::string strItem;
    while (std::getline(ss, strItem, ',')) {
        int64_t n = 0;
        if (!ParseInt64(strItem, &n) || n < 0 || n > nMax)
            throw std::runtime_error(
                strprintf("%s=%s: not a list of sizes from 0 to %d", strName, ToolArg(strName, ""), nMax));
        vSizes.push_back(static_cast<size_t>(n));
    }
    return vSizes;
}

int32_t VersionOption()
{
    const std::string strValue = ToolArg("-version", "");
    if (strValue.empty()) return DEFAULT_BLOCK_VERSION;
    char* pEnd = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(strValue.c_str(), &pEnd, 0);
    if (errno != 0 || *pEnd != '\0' || n > 0xffffffffULL)
        throw std::runtime_error(strprintf("-version=%s: not a 32-bit number", strValue));
    return static_cast<int32_t>(static_cast<uint32_t>(n));
}

std::string DefaultIndexPath(const std::string& strOut)
{
    const size_t nSlash = strOut.find_last_of('/');
    const size_t nDot = strOut.find_last_of('.');
    const bool fHasExtension = nDot != std::string::npos && (nSlash == std::string::npos || nDot > nSlash);
    return (fHasExtension ? strOut.substr(0, nDot) : strOut) + ".json";
}

CChaingenSettings ReadSettings()
{
    CheckKnownOptions();
    CChaingenSettings s;
    s.strOut = ToolArg("-out", "");
    if (s.strOut.empty()) throw std::runtime_error("-out: an output file is required (see -help)");
    s.strIndex = ToolArg("-index", DefaultIndexPath(s.strOut));
    s.strBase = ToolArg("-base", "");
    s.strTag = ToolArg("-tag", "chaingen");
    // The coinbase script holds at most 100 bytes; the height takes up to 5 of them.
    if (s.strTag.empty() || s.strTag.size() > 75)
        throw std::runtime_error(strprintf("-tag=%s: must be 1 to 75 bytes", s.strTag));
    s.strInvalid = ToolArg("-invalid", "");
    FindDefect(s.strInvalid);
    s.nBlocks = IntOption("-blocks", 1, 1, 1000000);
    s.nForkHeight = IntOption("-forkheight", -1, 0, 0x7fffffff);
    s.nStartTime = IntOption("-starttime", -1, 0, 0xffffffff);
    s.nSpacing = IntOption("-spacing", DEFAULT_SPACING, 1, 86400);
    s.nSpendEvery = IntOption("-spendevery", 0, 0, 0x7fffffff);
    s.fFillSpends = ToolArgSet("-fillspends");
    s.nFillInputs = static_cast<size_t>(IntOption("-fillinputs", FILL_TX_INPUTS, 1, 10000));
    if (s.fFillSpends && s.nSpendEvery > 0) throw std::runtime_error("-fillspends: not with -spendevery");
    if (s.fFillSpends && !s.strBase.empty()) throw std::runtime_error("-fillspends: not with -base");
    // A growing block's outputs and its share of the fan-out must fit the byte budget of a filled block.
    s.nGrowOutputs = static_cast<unsigned int>(IntOption("-growoutputs", 0, 0, 25000));
    s.nSpendRandom = IntOption("-spendrandom", 0, 0, 0x7fffffff);
    s.nSeed = static_cast<uint64_t>(IntOption("-seed", 0, 0, std::numeric_limits<int64_t>::max()));
    if (s.nGrowOutputs > 0 && (s.fFillSpends || s.nSpendEvery > 0))
        throw std::runtime_error("-growoutputs: not with -fillspends or -spendevery");
    if (s.nSpendRandom > 0 && s.nGrowOutputs == 0) throw std::runtime_error("-spendrandom: needs -growoutputs");
    s.vPayScriptSizes = SizeListOption("-payscripts", 1000000);
    const unsigned int nCores = std::max(1u, std::thread::hardware_concurrency());
    s.nThreads = IntOption("-threads", nCores, 1, 1024);
    s.nVersion = VersionOption();
    if (s.nForkHeight >= 0 && s.strBase.empty()) throw std::runtime_error("-forkheight: needs -base");
    return s;
}

// --- The test key and its coins ---

CKey TestKey()
{
    unsigned char secret[CSHA256::OUTPUT_SIZE];
    CSHA256().Write(reinterpret_cast<const unsigned char*>(TEST_KEY_SEED), std::strlen(TEST_KEY_SEED)).Finalize(secret);
    CKey key;
    key.AssignSecret(secret, secret + sizeof(secret), true);
    if (!key.IsValid()) throw std::runtime_error("the test key's seed gives no valid secret");
    return key;
}

struct CCoinbaseOutput {
    COutPoint outpoint;
    CAmount nValue;
    int nHeight;
};

// The unspent coinbase outputs of the test key along the chain being built, oldest first.
class CTestWallet
{
    CBasicKeyStore keystore;
    CScript scriptPubKey;
    std::deque<CCoinbaseOutput> vCoinbases;

public:
    explicit CTestWallet(const CKey& key) : scriptPubKey(GetScriptForDestination(key.GetPubKey().GetID()))
    {
        keystore.AddKey(key);
    }

    const CScript& Script() const { return scriptPubKey; }

    void Scan(const CBlock& block, int nHeight)
    {
        for (const CTransaction& tx : block.vtx) {
            if (tx.IsCoinBase()) continue;
            for (const CTxIn& txin : tx.vin)
                vCoinbases.erase(std::remove_if(vCoinbases.begin(), vCoinbases.end(),
                                                [&](const CCoinbaseOutput& c) { return c.outpoint == txin.prevout; }),
                                 vCoinbases.end());
        }
        const CTransaction& coinbase = block.vtx.at(0);
        if (coinbase.vout.at(0).scriptPubKey == scriptPubKey)
            vCoinbases.push_back({COutPoint(coinbase.GetHash(), 0), coinbase.vout[0].nValue, nHeight});
    }

    // The oldest coinbase output that a block at nSpendHeight may spend, removed from the wallet.
    bool TakeMature(int nSpendHeight, int nMaturity, CCoinbaseOutput& out)
    {
        if (vCoinbases.empty() || nSpendHeight - vCoinbases.front().nHeight < nMaturity) return false;
        out = vCoinbases.front();
        vCoinbases.pop_front();
        return true;
    }

    // A signed transaction moving nValue at prevout back to the key in nOutputs equal parts, less the fee.
    CTransaction Spend(const COutPoint& prevout, CAmount nValue, uint32_t nTime, unsigned int nOutputs)
    {
        CMutableTransaction tx;
        tx.nVersion = 1;
        tx.nTime = nTime;
        tx.vin.push_back(CTxIn(prevout));
        const CAmount nPart = (nValue - SPEND_FEE) / nOutputs;
        for (unsigned int i = 0; i < nOutputs; i++)
            tx.vout.push_back(CTxOut(nPart, scriptPubKey));
        tx.vout.back().nValue += (nValue - SPEND_FEE) - nPart * nOutputs;
        if (!SignSignature(keystore, scriptPubKey, tx, 0, nValue))
            throw std::runtime_error(strprintf("signing the spend of %s failed", prevout.ToString()));
        return CTransaction(tx);
    }

    // The outputs that filled blocks spend, oldest first; a filled block's own change joins after the block.
    std::deque<CCoinbaseOutput> vFillPool;

    // A transaction of the given inputs (all paying the key) with one output back to the key, unsigned.
    CMutableTransaction Gather(const std::vector<CCoinbaseOutput>& vInputs, uint32_t nTime) const
    {
        CMutableTransaction tx;
        tx.nVersion = 1;
        tx.nTime = nTime;
        CAmount nValue = 0;
        for (const CCoinbaseOutput& in : vInputs) {
            tx.vin.push_back(CTxIn(in.outpoint));
            nValue += in.nValue;
        }
        tx.vout.push_back(CTxOut(nValue - FillFee(FillTxBytes(vInputs.size(), 1)), scriptPubKey));
        return tx;
    }

    // Signs every input of each transaction, the transactions spread over nThreads threads.
    void SignAll(std::vector<CMutableTransaction>& vtx, const std::vector<std::vector<CAmount>>& vAmounts,
                 unsigned int nThreads)
    {
        std::atomic<size_t> nNext{0};
        std::atomic<bool> fFailed{false};
        auto worker = [&]() {
            for (size_t i = nNext++; i < vtx.size(); i = nNext++) {
                for (size_t n = 0; n < vtx[i].vin.size(); n++) {
                    if (!SignSignature(keystore, scriptPubKey, vtx[i], n, vAmounts[i][n])) fFailed = true;
                }
            }
        };
        std::vector<std::thread> vWorkers;
        for (unsigned int i = 0; i < nThreads; i++)
            vWorkers.emplace_back(worker);
        for (std::thread& t : vWorkers)
            t.join();
        if (fFailed) throw std::runtime_error("signing a filled block's spend failed");
    }

    // Bytes of a transaction of nIns key spends and nOuts key outputs, an upper bound: a signature takes at most
    // 73 bytes with its hash type.
    static size_t FillTxBytes(size_t nIns, size_t nOuts) { return 4 + 4 + 3 + nIns * 149 + 3 + nOuts * 34 + 4; }
    // 100 mirells a byte: above the minimum fee before and after the fourth switch.
    static CAmount FillFee(size_t nBytes) { return CAmount(nBytes) * 100; }
};

// --- Block files ---

struct CChainTip {
    uint256 hash;
    uint32_t nTime;
    int nHeight;
};

FILE* OpenOrThrow(const std::string& strPath, const char* pszMode)
{
    FILE* file = std::fopen(strPath.c_str(), pszMode);
    if (file == nullptr) throw std::runtime_error(strprintf("%s: cannot open: %s", strPath, std::strerror(errno)));
    return file;
}

// Every record of a file this tool wrote, which must chain from the genesis block in file order.
std::vector<CBlock> ReadChainFile(const std::string& strPath, const CChainParams& params)
{
    CAutoFile file(OpenOrThrow(strPath, "rb"), SERIALIZE_DISK, CLIENT_VERSION);
    std::vector<CBlock> vBlocks;
    uint256 hashPrev = params.GetConsensus().hashGenesisBlock;
    while (true) {
        const long nOffset = std::ftell(file.Get());
        int c = std::fgetc(file.Get());
        if (c == EOF) break;
        std::ungetc(c, file.Get());
        try {
            unsigned char magic[MESSAGE_START_SIZE];
            uint32_t nSize = 0;
            file.read(reinterpret_cast<char*>(magic), sizeof(magic));
            file >> nSize;
            if (std::memcmp(magic, params.MessageStart(), sizeof(magic)) != 0)
                throw std::runtime_error("not the regression-test message start");
            CBlock block;
            file >> block;
            if (block.hashPrevBlock != hashPrev) throw std::runtime_error("block does not follow the one before");
            hashPrev = block.GetHash();
            vBlocks.push_back(std::move(block));
        } catch (const std::exception& e) {
            throw std::runtime_error(strprintf("%s: record at offset %d: %s", strPath, nOffset, e.what()));
        }
    }
    return vBlocks;
}

void WriteRecord(CAutoFile& file, const CBlock& block, const CChainParams& params)
{
    file.write(reinterpret_cast<const char*>(params.MessageStart()), MESSAGE_START_SIZE);
    file << static_cast<uint32_t>(file.GetSerializeSize(block));
    file << block;
}

// --- Mining ---

// Sets header.nNonce to the lowest nonce whose proof-of-work hash meets nBits; false when no 32-bit nonce does.
// Workers take chunks in increasing order and never stop below the best hit, so the result does not depend on
// how the threads were scheduled.
bool MineNonce(CBlockHeader& header, const Consensus::Params& consensus, unsigned int nThreads, uint64_t& nHashes)
{
    CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    ss << header;
    std::vector<unsigned char> vchHeader(ss.begin(), ss.end());
    const uint64_t NO_NONCE = uint64_t(1) << 32;
    std::atomic<uint64_t> nNextChunk{0};
    std::atomic<uint64_t> nBest{NO_NONCE};
    std::atomic<uint64_t> nCount{0};
    auto worker = [&]() {
        std::vector<unsigned char> vch = vchHeader;
        uint256 hash;
        while (true) {
            const uint64_t nStart = nNextChunk++ * NONCE_CHUNK;
            if (nStart >= nBest.load()) return;
            for (uint64_t n = nStart; n < nStart + NONCE_CHUNK && n < nBest.load(); n++) {
                WriteLE32(&vch[76], static_cast<uint32_t>(n));
                scrypt_1024_1_1_256(vch.data(), hash.begin());
                nCount++;
                if (!CheckProofOfWork(hash, header.nBits, consensus)) continue;
                uint64_t nOld = nBest.load();
                while (n < nOld && !nBest.compare_exchange_weak(nOld, n)) {
                }
                break;
            }
        }
    };
    std::vector<std::thread> vWorkers;
    for (unsigned int i = 0; i < nThreads; i++)
        vWorkers.emplace_back(worker);
    for (std::thread& t : vWorkers)
        t.join();
    nHashes = nCount.load();
    if (nBest.load() == NO_NONCE) return false;
    header.nNonce = static_cast<uint32_t>(nBest.load());
    return true;
}

// The lowest nonce whose hash misses the target, for a block that must fail its proof of work.
void SpoilNonce(CBlockHeader& header, const Consensus::Params& consensus)
{
    for (header.nNonce = 0; CheckProofOfWork(header.GetPoWHash(), header.nBits, consensus); header.nNonce++) {
    }
}

// --- Assembly ---

struct CBlockPlan {
    const CChainTip& parent;
    uint32_t nTime;
    const CBlockDefect* pDefect;
    int nNew; // 0 for the first new block
};

// Fills the block with key spends (see -fillspends) and returns their fees. The change of the gathering spends
// joins the pool after the block, so that the spends can be signed side by side.
CAmount FillBlock(CBlock& block, int nHeight, uint32_t nTime, const CChaingenSettings& settings, CTestWallet& wallet,
                  const Consensus::Params& consensus)
{
    size_t nBudget = FILL_BLOCK_BYTES;
    // Every key output counts one signature operation (key spends' signature scripts count none): the coinbase's,
    // a split's 19,000 and one per spend must stay within the block's limit, which short spends reach before the
    // byte budget in a block that also splits.
    size_t nSigOpsLeft = MAX_BLOCK_SIGOP_COUNT - 1;
    CAmount nFees = 0;
    CCoinbaseOutput split;
    const size_t nFullBlockInputs = FILL_BLOCK_BYTES / 149;
    if (wallet.vFillPool.size() < nFullBlockInputs && wallet.TakeMature(nHeight, consensus.nCoinMaturity, split)) {
        const CAmount nFee = CTestWallet::FillFee(CTestWallet::FillTxBytes(1, FILL_SPLIT_OUTPUTS));
        CMutableTransaction tx = wallet.Gather({split}, nTime);
        const CAmount nPart = (split.nValue - nFee) / FILL_SPLIT_OUTPUTS;
        tx.vout.assign(FILL_SPLIT_OUTPUTS, CTxOut(nPart, wallet.Script()));
        std::vector<CMutableTransaction> vSplit{tx};
        wallet.SignAll(vSplit, {{split.nValue}}, 1);
        const CTransaction txSplit(vSplit[0]);
        for (uint32_t n = 0; n < txSplit.vout.size(); n++)
            wallet.vFillPool.push_back({COutPoint(txSplit.GetHash(), n), nPart, nHeight});
        block.vtx.push_back(txSplit);
        nBudget -= CTestWallet::FillTxBytes(1, FILL_SPLIT_OUTPUTS);
        nSigOpsLeft -= FILL_SPLIT_OUTPUTS;
        nFees += split.nValue - nPart * FILL_SPLIT_OUTPUTS;
    }
    std::vector<CMutableTransaction> vtx;
    std::vector<std::vector<CAmount>> vAmounts;
    while (!wallet.vFillPool.empty()) {
        const size_t nRoom = (nBudget - std::min(nBudget, CTestWallet::FillTxBytes(0, 1))) / 149;
        const size_t nIns = std::min({settings.nFillInputs, wallet.vFillPool.size(), nRoom});
        if (nIns == 0 || nSigOpsLeft == 0) break;
        nSigOpsLeft--;
        std::vector<CCoinbaseOutput> vInputs(wallet.vFillPool.begin(), wallet.vFillPool.begin() + nIns);
        wallet.vFillPool.erase(wallet.vFillPool.begin(), wallet.vFillPool.begin() + nIns);
        vtx.push_back(wallet.Gather(vInputs, nTime));
        std::vector<CAmount> vIn;
        CAmount nIn = 0;
        for (const CCoinbaseOutput& in : vInputs) {
            vIn.push_back(in.nValue);
            nIn += in.nValue;
        }
        vAmounts.push_back(vIn);
        nFees += nIn - vtx.back().vout[0].nValue;
        nBudget -= CTestWallet::FillTxBytes(nIns, 1);
    }
    wallet.SignAll(vtx, vAmounts, settings.nThreads);
    for (const CMutableTransaction& mtx : vtx) {
        block.vtx.push_back(CTransaction(mtx));
        wallet.vFillPool.push_back({COutPoint(block.vtx.back().GetHash(), 0), mtx.vout[0].nValue, nHeight});
    }
    return nFees;
}

// The outputs -growoutputs made that are still unspent, in no order, and the random picks of -spendrandom. The
// generator and the reduction of its numbers are fixed here, so a seed gives the same chain everywhere.
class CGrowPool
{
public:
    explicit CGrowPool(uint64_t nSeed) : rng(nSeed), scriptRedeem(CScript() << OP_1)
    {
        scriptPubKey = GetScriptForDestination(CScriptID(scriptRedeem));
        scriptSig = CScript() << std::vector<unsigned char>(scriptRedeem.begin(), scriptRedeem.end());
    }

    size_t Size() const { return vUnspent.size(); }

    // A transaction spending vInputs into nOutputs equal outputs, all paying the pool's script, less the fee.
    CMutableTransaction Spend(const std::vector<CCoinbaseOutput>& vInputs, unsigned int nOutputs, uint32_t nTime) const
    {
        CMutableTransaction tx;
        tx.nVersion = 1;
        tx.nTime = nTime;
        CAmount nValue = 0;
        for (const CCoinbaseOutput& in : vInputs) {
            tx.vin.push_back(CTxIn(in.outpoint, scriptSig));
            nValue += in.nValue;
        }
        const CAmount nPart = (nValue - CTestWallet::FillFee(TxBytes(vInputs.size(), nOutputs))) / nOutputs;
        tx.vout.assign(nOutputs, CTxOut(nPart, scriptPubKey));
        return tx;
    }

    // nCount outputs picked at random, taken out of the pool.
    std::vector<CCoinbaseOutput> TakeRandom(size_t nCount)
    {
        std::vector<CCoinbaseOutput> vTaken;
        while (vTaken.size() < nCount && !vUnspent.empty()) {
            const size_t i = static_cast<size_t>(rng() % vUnspent.size());
            vTaken.push_back(vUnspent[i]);
            vUnspent[i] = vUnspent.back();
            vUnspent.pop_back();
        }
        return vTaken;
    }

    void Add(const CTransaction& tx, int nHeight)
    {
        for (uint32_t n = 0; n < tx.vout.size(); n++)
            vUnspent.push_back({COutPoint(tx.GetHash(), n), tx.vout[n].nValue, nHeight});
    }

    // Takes up what a block of a base chain left paying the pool's script, and drops what it spent.
    void Scan(const CBlock& block, int nHeight)
    {
        std::set<COutPoint> setSpent;
        for (const CTransaction& tx : block.vtx) {
            for (const CTxIn& txin : tx.vin)
                setSpent.insert(txin.prevout);
        }
        vUnspent.erase(std::remove_if(vUnspent.begin(), vUnspent.end(),
                                      [&](const CCoinbaseOutput& c) { return setSpent.count(c.outpoint) != 0; }),
                       vUnspent.end());
        for (const CTransaction& tx : block.vtx) {
            for (uint32_t n = 0; n < tx.vout.size(); n++) {
                if (tx.vout[n].scriptPubKey == scriptPubKey && !setSpent.count(COutPoint(tx.GetHash(), n)))
                    vUnspent.push_back({COutPoint(tx.GetHash(), n), tx.vout[n].nValue, nHeight});
            }
        }
    }

    const CScript& Script() const { return scriptPubKey; }

    // Bytes of a transaction of nIns spends of the pool and nOuts outputs to it (exact: the signature script is two
    // bytes, and counts of up to 252 take one byte, larger ones three).
    static size_t TxBytes(size_t nIns, size_t nOuts)
    {
        const auto countBytes = [](size_t n) -> size_t { return n < 253 ? 1 : 3; };
        return 4 + 4 + countBytes(nIns) + nIns * 43 + countBytes(nOuts) + nOuts * 32 + 4;
    }

private:
    std::mt19937_64 rng;
    CScript scriptRedeem;
    CScript scriptPubKey;
    CScript scriptSig;
    std::vector<CCoinbaseOutput> vUnspent;
};

// A growing block (see -growoutputs): the oldest mature coinbase fans out into one output per growing transaction,
// spent in the same block, and each growing transaction leaves GROW_TX_OUTPUTS outputs. Returns the fees.
CAmount GrowBlock(CBlock& block, int nHeight, uint32_t nTime, const CChaingenSettings& settings, CTestWallet& wallet,
                  CGrowPool& pool, const Consensus::Params& consensus)
{
    CCoinbaseOutput funds;
    if (!wallet.TakeMature(nHeight, consensus.nCoinMaturity, funds)) return 0;
    const unsigned int nTxs = (settings.nGrowOutputs + GROW_TX_OUTPUTS - 1) / GROW_TX_OUTPUTS;
    CMutableTransaction fan = wallet.Gather({funds}, nTime);
    const CAmount nFanFee = CTestWallet::FillFee(CTestWallet::FillTxBytes(1, nTxs));
    const CAmount nPart = (funds.nValue - nFanFee) / nTxs;
    fan.vout.assign(nTxs, CTxOut(nPart, pool.Script()));
    std::vector<CMutableTransaction> vFan{fan};
    wallet.SignAll(vFan, {{funds.nValue}}, 1);
    const CTransaction txFan(vFan[0]);
    block.vtx.push_back(txFan);
    CAmount nFees = funds.nValue - nPart * nTxs;
    size_t nBytes = CTestWallet::FillTxBytes(1, nTxs);
    std::vector<CTransaction> vGrown;
    for (unsigned int i = 0; i < nTxs; i++) {
        const unsigned int nOutputs = std::min(GROW_TX_OUTPUTS, settings.nGrowOutputs - i * GROW_TX_OUTPUTS);
        const CTransaction tx(pool.Spend({{COutPoint(txFan.GetHash(), i), nPart, nHeight}}, nOutputs, nTime));
        nFees += nPart - tx.GetValueOut();
        nBytes += CGrowPool::TxBytes(1, nOutputs);
        vGrown.push_back(tx);
    }
    if (nBytes > FILL_BLOCK_BYTES)
        throw std::runtime_error(
            strprintf("-growoutputs=%u: a block would take %u bytes", settings.nGrowOutputs, nBytes));
    for (const CTransaction& tx : vGrown) {
        block.vtx.push_back(tx);
        pool.Add(tx, nHeight);
    }
    return nFees;
}

// A block of random spends (see -spendrandom): transactions of up to SPEND_RANDOM_INPUTS picked outputs each, one
// output back to the pool, until the block is full. The new outputs join the pool after the block. Returns the
// fees.
CAmount SpendRandomBlock(CBlock& block, int nHeight, uint32_t nTime, CGrowPool& pool)
{
    size_t nBudget = FILL_BLOCK_BYTES;
    CAmount nFees = 0;
    std::vector<CTransaction> vSpends;
    while (pool.Size() > 0) {
        size_t nIns = std::min(SPEND_RANDOM_INPUTS, pool.Size());
        while (nIns > 0 && CGrowPool::TxBytes(nIns, 1) > nBudget)
            nIns--;
        if (nIns == 0) break;
        const std::vector<CCoinbaseOutput> vInputs = pool.TakeRandom(nIns);
        const CTransaction tx(pool.Spend(vInputs, 1, nTime));
        for (const CCoinbaseOutput& in : vInputs)
            nFees += in.nValue;
        nFees -= tx.GetValueOut();
        nBudget -= CGrowPool::TxBytes(nIns, 1);
        vSpends.push_back(tx);
    }
    for (const CTransaction& tx : vSpends) {
        block.vtx.push_back(tx);
        pool.Add(tx, nHeight);
    }
    return nFees;
}

CBlock AssembleBlock(const CBlockPlan& plan, const CChaingenSettings& settings, CTestWallet& wallet, CGrowPool& pool,
                     const CChainParams& params)
{
    const Consensus::Params& consensus = params.GetConsensus();
    const int nHeight = plan.parent.nHeight + 1;
    CBlock block;
    block.vtx.resize(1);
    CCoinbaseOutput spent;
    CAmount nFees = 0;
    if (settings.nSpendEvery > 0 && nHeight % settings.nSpendEvery == 0 &&
        wallet.TakeMature(nHeight, consensus.nCoinMaturity, spent)) {
        // The second spends the first's output in the same block, so the block depends on its own order.
        const CTransaction txFirst = wallet.Spend(spent.outpoint, spent.nValue, plan.nTime, 2);
        const CTransaction txSecond =
            wallet.Spend(COutPoint(txFirst.GetHash(), 0), txFirst.vout[0].nValue, plan.nTime, 1);
        block.vtx.push_back(txFirst);
        block.vtx.push_back(txSecond);
        nFees = 2 * SPEND_FEE;
    }
    if (settings.fFillSpends) nFees = FillBlock(block, nHeight, plan.nTime, settings, wallet, consensus);
    if (settings.nGrowOutputs > 0) {
        const bool fSpend = settings.nSpendRandom > 0 && nHeight % settings.nSpendRandom == 0;
        nFees = fSpend ? SpendRandomBlock(block, nHeight, plan.nTime, pool)
                       : GrowBlock(block, nHeight, plan.nTime, settings, wallet, pool, consensus);
    }
    CMutableTransaction coinbase;
    coinbase.nVersion = 1;
    coinbase.nTime = plan.nTime;
    coinbase.vin.push_back(CTxIn(COutPoint(), CoinbaseScript(nHeight, settings.strTag)));
    CScript scriptPay = wallet.Script();
    if (plan.nNew < static_cast<int>(settings.vPayScriptSizes.size())) {
        const std::vector<unsigned char> vScript(settings.vPayScriptSizes[plan.nNew], OP_1);
        scriptPay = CScript(vScript.begin(), vScript.end());
    }
    coinbase.vout.push_back(CTxOut(GetProofOfWorkSubsidy() + nFees, scriptPay));
    if (plan.pDefect && plan.pDefect->EditCoinbase) plan.pDefect->EditCoinbase(coinbase, nHeight, settings.strTag);
    block.vtx[0] = CTransaction(coinbase);

    block.nVersion = settings.nVersion;
    block.hashPrevBlock = plan.parent.hash;
    block.hashMerkleRoot = BlockMerkleRoot(block);
    block.nTime = plan.nTime;
    // The target is fixed here: every proof-of-work block carries the genesis block's bits.
    block.nBits = params.GenesisBlock().nBits;
    if (plan.pDefect && plan.pDefect->EditHeader) plan.pDefect->EditHeader(block);
    return block;
}

// --- Index ---

UniValue BlockEntry(const CBlock& block, int nHeight, const CBlockDefect* pDefect)
{
    UniValue entry(UniValue::VOBJ);
    entry.pushKV("height", nHeight);
    entry.pushKV("hash", block.GetHash().GetHex());
    entry.pushKV("prev", block.hashPrevBlock.GetHex());
    entry.pushKV("time", int64_t(block.nTime));
    UniValue txids(UniValue::VARR);
    for (const CTransaction& tx : block.vtx)
        txids.push_back(tx.GetHash().GetHex());
    entry.pushKV("txids", txids);
    if (pDefect) entry.pushKV("invalid", pDefect->pszName);
    return entry;
}

// One key per line and one line per block, so that a change to a fixture shows as a readable diff.
void WriteIndex(const std::string& strPath, const UniValue& index)
{
    std::string str = "{\n";
    for (size_t i = 0; i < index.size(); i++) {
        const UniValue& value = index[i];
        str += strprintf(" \"%s\": ", index.getKeys()[i]);
        if (!value.isArray()) {
            str += value.write() + ",\n";
            continue;
        }
        str += "[\n";
        for (size_t j = 0; j < value.size(); j++)
            str += "  " + value[j].write() + (j + 1 < value.size() ? ",\n" : "\n");
        str += " ]";
        str += i + 1 < index.size() ? ",\n" : "\n";
    }
    str += "}\n";
    std::ofstream out(strPath, std::ios::trunc);
    out << str;
    if (!out.good()) throw std::runtime_error(strprintf("%s: write failed", strPath));
}

// --- The run ---

class CChainBuilder
{
    const CChaingenSettings& settings;
    const CChainParams& params;
    CTestWallet wallet;
    CGrowPool pool;
    CChainTip tip;
    int nBaseHeight = 0; // height of the block the new ones build on
    UniValue vEntries{UniValue::VARR};

public:
    CChainBuilder(const CChaingenSettings& settingsIn, const CChainParams& paramsIn, const CKey& key)
        : settings(settingsIn), params(paramsIn), wallet(key), pool(settingsIn.nSeed)
    {
        const CBlock& genesis = params.GenesisBlock();
        tip = {genesis.GetHash(), genesis.nTime, 0};
    }

    // Takes the blocks of the base chain up to the fork height as the chain to build on.
    void LoadBase()
    {
        if (settings.strBase.empty()) return;
        const std::vector<CBlock> vBase = ReadChainFile(settings.strBase, params);
        const int nForkHeight = settings.nForkHeight < 0 ? int(vBase.size()) : settings.nForkHeight;
        if (nForkHeight > int(vBase.size()))
            throw std::runtime_error(
                strprintf("-forkheight=%d: %s holds only %u blocks", nForkHeight, settings.strBase, vBase.size()));
        for (int nHeight = 1; nHeight <= nForkHeight; nHeight++) {
            const CBlock& block = vBase[nHeight - 1];
            wallet.Scan(block, nHeight);
            pool.Scan(block, nHeight);
            tip = {block.GetHash(), block.nTime, nHeight};
        }
        nBaseHeight = tip.nHeight;
        Print(strprintf("Building on height %d of %s: %s\n", tip.nHeight, settings.strBase, tip.hash.GetHex()));
    }

    uint32_t FirstTime() const
    {
        if (settings.nStartTime >= 0) return uint32_t(settings.nStartTime);
        return tip.nHeight == 0 ? uint32_t(DEFAULT_START_TIME) : uint32_t(tip.nTime + settings.nSpacing);
    }

    void Run(CAutoFile& out)
    {
        uint32_t nTime = FirstTime();
        if (nTime <= tip.nTime)
            throw std::runtime_error(strprintf("-starttime=%u: not after the parent's time %u", nTime, tip.nTime));
        for (int i = 0; i < settings.nBlocks; i++, nTime += settings.nSpacing) {
            const bool fLast = i + 1 == settings.nBlocks;
            const CBlockDefect* pDefect = fLast ? FindDefect(settings.strInvalid) : nullptr;
            uint32_t nBlockTime = nTime;
            if (pDefect && pDefect->AdjustTime) pDefect->AdjustTime(nBlockTime, tip.nTime);
            CBlock block = AssembleBlock({tip, nBlockTime, pDefect, i}, settings, wallet, pool, params);
            MineBlock(block, pDefect, tip.nHeight + 1);
            WriteRecord(out, block, params);
            wallet.Scan(block, tip.nHeight + 1);
            tip = {block.GetHash(), block.nTime, tip.nHeight + 1};
            vEntries.push_back(BlockEntry(block, tip.nHeight, pDefect));
        }
    }

    void MineBlock(CBlock& block, const CBlockDefect* pDefect, int nHeight)
    {
        const auto tStart = std::chrono::steady_clock::now();
        uint64_t nHashes = 0;
        if (pDefect && pDefect->fFailWork)
            SpoilNonce(block, params.GetConsensus());
        else if (!MineNonce(block, params.GetConsensus(), settings.nThreads, nHashes))
            throw std::runtime_error(strprintf("height %d: no nonce meets the target", nHeight));
        const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
        Print(strprintf("height %d  nonce %u  %s  %u txs  %.1f s  %.0f hashes/s%s\n", nHeight, block.nNonce,
                        block.GetHash().GetHex(), block.vtx.size(), dSeconds, nHashes / std::max(dSeconds, 1e-3),
                        pDefect ? strprintf("  (invalid: %s)", pDefect->pszName) : ""));
    }

    size_t GrownUnspent() const { return pool.Size(); }

    UniValue Index(const std::string& strAddress, const std::string& strWif) const
    {
        UniValue index(UniValue::VOBJ);
        index.pushKV("network", params.NetworkId());
        index.pushKV("address", strAddress);
        index.pushKV("wif", strWif);
        index.pushKV("fork_height", nBaseHeight);
        index.pushKV("blocks", vEntries);
        return index;
    }
};

int RunChaingen()
{
    const CChaingenSettings settings = ReadSettings();
    SelectParams("regtest");
    const CChainParams& params = Params();
    const CKey key = TestKey();
    const std::string strAddress = EncodeLegacyAddr(key.GetPubKey().GetID(), params);
    const std::string strWif = CCorvaneSecret(key).ToString();
    Print(strprintf("Test key: %s  address %s\n", strWif, strAddress));

    CChainBuilder builder(settings, params, key);
    builder.LoadBase();
    const auto tStart = std::chrono::steady_clock::now();
    {
        CAutoFile out(OpenOrThrow(settings.strOut, "wb"), SERIALIZE_DISK, CLIENT_VERSION);
        builder.Run(out);
        if (std::fflush(out.Get()) != 0) throw std::runtime_error(strprintf("%s: write failed", settings.strOut));
    }
    WriteIndex(settings.strIndex, builder.Index(strAddress, strWif));
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    Print(strprintf("Wrote %d blocks to %s and %s in %.1f s (%.2f s a block on %u threads)\n", settings.nBlocks,
                    settings.strOut, settings.strIndex, dSeconds, dSeconds / settings.nBlocks, settings.nThreads));
    if (settings.nGrowOutputs > 0) Print(strprintf("Unspent outputs of -growoutputs: %u\n", builder.GrownUnspent()));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    fPrintToDebugLog = false;
    ParseParameters(argc, argv);
    if (ToolArgSet("-help") || ToolArgSet("-h") || ToolArgSet("-?")) {
        Print(HelpText());
        return 0;
    }
    ECC_Start();
    int nResult = 1;
    {
        // Signing checks each new signature.
        const ECCVerifyHandle verifyHandle;
        try {
            nResult = RunChaingen();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "corvane-chaingen: %s\n", e.what());
        }
    }
    ECC_Stop();
    return nResult;
}
