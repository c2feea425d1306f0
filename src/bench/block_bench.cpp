// Reading a block and hashing its transactions, next to bare double SHA-256 of the same work: the *Ratio
// benchmarks alternate blocks of ours and the reference's and report ours / reference as the counter "ratio",
// which cancels the drift of a shared or frequency-scaling machine.
#include "bench/bench_ratio.h"
#include "primitives/block.h"
#include "primitives/hash.h"
#include "primitives/merkle.h"
#include "primitives/streams.h"
#include "util/arith_uint256.h"
#include "util/version.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

constexpr size_t BLOCK_BYTES = 1000000;
constexpr size_t MERKLE_LEAVES = 4096;

// A transaction of the common shape: two signed inputs, a payment and its change.
CMutableTransaction PaymentTx(uint32_t n)
{
    CMutableTransaction tx;
    tx.nVersion = 1;
    tx.nTime = 1500000000 + n;
    for (uint32_t i = 0; i < 2; i++) {
        const std::vector<unsigned char> vchSig(72, static_cast<unsigned char>(n + i));
        const std::vector<unsigned char> vchKey(33, static_cast<unsigned char>(n * 3 + i));
        tx.vin.emplace_back(ArithToUint256(arith_uint256(n * 2 + i)), i, CScript() << vchSig << vchKey);
    }
    for (uint32_t i = 0; i < 2; i++) {
        const std::vector<unsigned char> vchHash(20, static_cast<unsigned char>(n * 5 + i));
        tx.vout.emplace_back(100000 * (n + i + 1),
                             CScript() << OP_DUP << OP_HASH160 << vchHash << OP_EQUALVERIFY << OP_CHECKSIG);
    }
    return tx;
}

// The bytes of a block of about BLOCK_BYTES filled with payments.
const std::vector<unsigned char>& BlockBytes()
{
    static const std::vector<unsigned char> vch = [] {
        CBlock block;
        block.nVersion = 7;
        size_t nSize = 80;
        for (uint32_t n = 0; nSize < BLOCK_BYTES; n++) {
            block.vtx.emplace_back(PaymentTx(n));
            nSize += block.vtx.back().GetTotalSize();
        }
        block.vchBlockSig.assign(71, 0x30);
        CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
        ss << block;
        return std::vector<unsigned char>(ss.begin(), ss.end());
    }();
    return vch;
}

std::vector<uint256> Leaves()
{
    std::vector<uint256> vLeaves;
    for (size_t i = 0; i < MERKLE_LEAVES; i++) {
        const uint64_t n = i;
        vLeaves.push_back(Hash(&n, &n + 1));
    }
    return vLeaves;
}

// A stream holding the block's bytes, as a received message or a block read from disk holds them.
CDataStream BlockStream() { return CDataStream(BlockBytes(), SERIALIZE_NETWORK, PROTOCOL_VERSION); }

// Reading the block computes every txid; the block is freed again within the time.
void ReadBlock(CDataStream& ss)
{
    CBlock block;
    ss >> block;
    benchmark::DoNotOptimize(block.vtx.back().GetHash());
}

void HashBytes(const std::vector<unsigned char>& vch) { benchmark::DoNotOptimize(Hash(vch.begin(), vch.end())); }

void BM_ReadBlock(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        CDataStream ss = BlockStream();
        state.ResumeTiming();
        ReadBlock(ss);
    }
    state.SetBytesProcessed(state.iterations() * BlockBytes().size());
}

// The same bytes read in place, as the block decoders and block-file reads do: the txids are hashed where the
// transactions lie rather than from a copy made as they are read.
void BM_ReadBlockInPlace(benchmark::State& state)
{
    const std::vector<unsigned char>& vch = BlockBytes();
    const char* pch = reinterpret_cast<const char*>(vch.data());
    for (auto _ : state) {
        CSpanReader reader(pch, pch + vch.size(), SERIALIZE_NETWORK, PROTOCOL_VERSION);
        CBlock block;
        reader >> block;
        benchmark::DoNotOptimize(block.vtx.back().GetHash());
    }
    state.SetBytesProcessed(state.iterations() * vch.size());
}

void BM_ReadBlockRatio(benchmark::State& state)
{
    const std::vector<unsigned char>& vch = BlockBytes();
    CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    RunRatio(
        state, 1, [&] { ss = BlockStream(); }, [&] { ReadBlock(ss); }, [&] { HashBytes(vch); });
}

// The 4,095 inner nodes of a full tree of 4,096 leaves, as bare double SHA-256 of 64-byte pairs.
void HashPairs(const std::vector<uint256>& vLeaves)
{
    unsigned char pair[64];
    uint256 h = vLeaves[0];
    for (size_t i = 1; i < vLeaves.size(); i++) {
        std::copy(h.begin(), h.end(), pair);
        std::copy(vLeaves[i].begin(), vLeaves[i].end(), pair + 32);
        CHash256().Write(pair, sizeof(pair)).Finalize(h.begin());
    }
    benchmark::DoNotOptimize(h);
}

void BM_MerkleRoot(benchmark::State& state)
{
    const std::vector<uint256> vLeaves = Leaves();
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeMerkleRoot(vLeaves));
}

void BM_MerkleRootRatio(benchmark::State& state)
{
    const std::vector<uint256> vLeaves = Leaves();
    RunRatio(
        state, 1, [] {}, [&] { benchmark::DoNotOptimize(ComputeMerkleRoot(vLeaves)); }, [&] { HashPairs(vLeaves); });
}

} // namespace

BENCHMARK(BM_ReadBlock)->Name("ReadBlock_1MB/Corvane");
BENCHMARK(BM_ReadBlockInPlace)->Name("ReadBlock_1MB/CorvaneInPlace");
BENCHMARK(BM_ReadBlockRatio)->Name("ReadBlock_1MB/RatioToSHA256d");
BENCHMARK(BM_MerkleRoot)->Name("MerkleRoot_4096/Corvane");
BENCHMARK(BM_MerkleRootRatio)->Name("MerkleRoot_4096/RatioToSHA256dPairs");
