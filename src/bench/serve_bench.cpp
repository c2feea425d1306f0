// Reading a stored block for a peer: the checked read of its record from a block file (in place, the hash against
// its index entry, the Merkle root from the txids the decoding computed, the block signature verified), next to
// the checks that the header's hash leaves to it alone, for a staked block of a coinbase and a coinstake (what
// most served blocks are) and one of 900 kB of payments. The file is in the page cache, as a block
// asked for again and again is.
#include "bench/bench_chain.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/blockcheck.h"
#include "node/blockstorage.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/block.h"
#include "primitives/key.h"
#include "primitives/merkle.h"
#include "script/standard.h"
#include "util/clientversion.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// A payment of the common shape: two inputs with signature-sized scripts, a payment and its change.
CTransaction Payment(uint32_t n)
{
    CMutableTransaction tx;
    tx.nVersion = 1;
    tx.nTime = 1600000000;
    for (uint32_t i = 0; i < 2; i++)
        tx.vin.emplace_back(Hash(&n, &n + 1), i,
                            CScript() << std::vector<unsigned char>(72, 0x30) << std::vector<unsigned char>(33, 2));
    for (uint32_t i = 0; i < 2; i++)
        tx.vout.emplace_back(100000 * (n + i + 1), CScript()
                                                       << OP_DUP << OP_HASH160
                                                       << std::vector<unsigned char>(20, static_cast<unsigned char>(n))
                                                       << OP_EQUALVERIFY << OP_CHECKSIG);
    return CTransaction(tx);
}

// A signed staked block of at least nBytes, stored in a scratch data directory, and its index entry.
struct CStoredBlock {
    CBenchDataDir datadir;
    std::unique_ptr<ECCVerifyHandle> handle;
    CBlock block;
    uint256 hash;
    CBlockIndex index;

    explicit CStoredBlock(size_t nBytes)
    {
        // Other benchmarks start and keep the signing context too: it runs here only while the block is signed.
        ECC_Stop();
        ECC_Start();
        handle = std::make_unique<ECCVerifyHandle>();
        CKey key;
        key.MakeNewKey(true);
        block.nVersion = 7;
        block.nTime = 1600000000;
        block.nBits = 0x1f00ffff;
        CMutableTransaction coinbase;
        coinbase.nTime = block.nTime;
        coinbase.vin.emplace_back(COutPoint(), CScript() << 1);
        coinbase.vout.emplace_back(0, CScript());
        block.vtx.emplace_back(coinbase);
        CMutableTransaction coinstake;
        coinstake.nTime = block.nTime;
        coinstake.vin.emplace_back(COutPoint(Hash(&nBytes, &nBytes + 1), 0), CScript());
        coinstake.vout.emplace_back(0, CScript());
        coinstake.vout.emplace_back(100 * ONE_COIN, GetScriptForRawPubKey(key.GetPubKey()));
        block.vtx.emplace_back(coinstake);
        for (uint32_t n = 0; GetSerializeSize(block, SERIALIZE_DISK, CLIENT_VERSION) < nBytes; n++)
            block.vtx.push_back(Payment(n));
        block.hashMerkleRoot = BlockMerkleRoot(block);
        key.Sign(block.GetHash(), block.vchBlockSig);
        ECC_Stop();

        CValidationState state;
        CDiskBlockPos pos;
        const CDataStream ssRecord = SerializeBlockRecord(block, Params().MessageStart());
        FindBlockPos(state, pos, ssRecord.size(), 1, block.nTime);
        WriteBlockToDisk(ssRecord, pos);
        hash = block.GetHash();
        index = CBlockIndex(block);
        index.pBlockHash = &hash;
        index.nFile = pos.nFile;
        index.nBlockDataPos = pos.nPos;
        index.nStatus = BLOCK_HAVE_DATA;
    }
};

void ReadChecked(benchmark::State& state, size_t nBytes)
{
    CStoredBlock stored(nBytes);
    std::vector<char> vchBlock;
    CBlock block;
    for (auto _ : state) {
        if (!ReadRawBlockFromDisk(vchBlock, block, &stored.index, Params().MessageStart()))
            state.SkipWithError("the stored block does not read");
        benchmark::DoNotOptimize(vchBlock.data());
    }
    state.SetBytesProcessed(state.iterations() * vchBlock.size());
}

// What the checked read spends beyond reading and decoding the record and hashing its header.
void ChecksOnly(benchmark::State& state, size_t nBytes)
{
    CStoredBlock stored(nBytes);
    for (auto _ : state) {
        bool fMutated = false;
        const bool fOk = BlockMerkleRoot(stored.block, &fMutated) == stored.block.hashMerkleRoot && !fMutated &&
                         CheckBlockSignature(stored.block) && HasPeerBlockSignatureEncoding(stored.block, true);
        if (!fOk) state.SkipWithError("the stored block does not pass");
    }
}

const size_t SMALL_BLOCK = 0;
const size_t LARGE_BLOCK = 900000;

} // namespace

BENCHMARK_CAPTURE(ReadChecked, small, SMALL_BLOCK)->Name("ServeBlock_Staked/ReadChecked");
BENCHMARK_CAPTURE(ChecksOnly, small, SMALL_BLOCK)->Name("ServeBlock_Staked/ChecksOnly");
BENCHMARK_CAPTURE(ReadChecked, large, LARGE_BLOCK)->Name("ServeBlock_900KB/ReadChecked");
BENCHMARK_CAPTURE(ChecksOnly, large, LARGE_BLOCK)->Name("ServeBlock_900KB/ChecksOnly");
