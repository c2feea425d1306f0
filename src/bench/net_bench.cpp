// The peer layer's two hot paths beside plain hashing of the same bytes.
//
// Receiving: 2 MiB payloads arriving in 64 KiB reads, cut into a message by CNode::ReceiveMsgBytes, beside
// SHA-256d over the same payload (what message processing then spends to check it). Target: receiving at least
// 0.8 times as fast as the hash, a ratio of at most 1.25.
//
// Adding addresses: 100,000 new addresses into an empty CAddrMan, beside the three SHA-256d a new address costs
// for its bucket and slot, over exactly the bytes the placement hashes. Target: a ratio of at most 2.5.
#include "bench/bench_ratio.h"
#include "bench/bench_smoke.h"

#include "consensus/chainparams.h"
#include "net/addrman.h"
#include "net/node.h"
#include "primitives/hash.h"
#include "primitives/streams.h"
#include "util/tinyformat.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const size_t PAYLOAD_SIZE = 2 * 1024 * 1024;
const size_t READ_SIZE = 64 * 1024;
// The addresses of one "addr" message at most.
const size_t ADDRESSES_PER_ANSWER = 1000;

// The bytes of one whole message as a peer sends it.
std::vector<char> WholeMessage(size_t nPayload)
{
    std::vector<char> vch;
    CDataStream ss(SERIALIZE_NETWORK, INITIAL_STREAM_VERSION);
    ss << CMessageHeader(Params().MessageStart(), "block", nPayload);
    vch.assign(ss.begin(), ss.end());
    for (size_t n = 0; n < nPayload; n++)
        vch.push_back(static_cast<char>(n * 31));
    const uint256 hash = Hash(vch.begin() + CMessageHeader::HEADER_SIZE, vch.end());
    std::memcpy(&vch[CMessageHeader::CHECKSUM_OFFSET], hash.begin(), 4);
    return vch;
}

void BM_ReceivePayloadRatio(benchmark::State& state)
{
    SelectParams("regtest");
    const size_t nPayload = SmokeRun() ? 256 * 1024 : PAYLOAD_SIZE;
    const std::vector<char> vchMessage = WholeMessage(nPayload);
    CNode node(INVALID_SOCKET, CAddress(), "", true);
    uint256 hashSink;
    RunRatio(
        state, SmokeRun() ? 1 : 4,
        [&] {
            LOCK(node.cs_recvWire);
            node.vRecvWire.clear();
        },
        [&] {
            LOCK(node.cs_recvWire);
            node.vRecvWire.clear();
            for (size_t nPos = 0; nPos < vchMessage.size(); nPos += READ_SIZE)
                node.ReceiveMsgBytes(&vchMessage[nPos], std::min(READ_SIZE, vchMessage.size() - nPos));
            benchmark::DoNotOptimize(node.vRecvWire.back().complete());
        },
        [&] { hashSink = Hash(vchMessage.begin() + CMessageHeader::HEADER_SIZE, vchMessage.end()); });
    benchmark::DoNotOptimize(hashSink);
    state.counters["payload_bytes"] = nPayload;
}

// Distinct routable addresses, each its own network group, told by a source of its own group.
std::vector<CAddress> BenchAddresses(int nCount)
{
    std::vector<CAddress> vAddr;
    for (int n = 0; n < nCount; n++) {
        struct in_addr ip;
        ip.s_addr = htonl((uint32_t(20 + n % 80) << 24) | (uint32_t(n / 80 % 256) << 16) |
                          (uint32_t(n / 20480 % 256) << 8) | 1);
        CAddress addr(CService(ip, 35714), NODE_NETWORK);
        addr.nLastSeenTime = 1700000000;
        vAddr.push_back(addr);
    }
    return vAddr;
}

// The three inputs a new address's placement hashes: bucket (key, group, source group), then (key, source group,
// first hash mod 64), then the slot (key, 'N', bucket, address key).
std::vector<std::vector<unsigned char>> PlacementInputs(const uint256& key, const std::vector<CAddress>& vAddr)
{
    std::vector<std::vector<unsigned char>> vInputs;
    for (size_t n = 0; n < vAddr.size(); n++) {
        const std::vector<unsigned char> vchSourceGroup = vAddr[n - n % ADDRESSES_PER_ANSWER].GetGroup();
        CDataStream ss1(SERIALIZE_HASH, 0);
        ss1 << key << vAddr[n].GetGroup() << vchSourceGroup;
        CDataStream ss2(SERIALIZE_HASH, 0);
        ss2 << key << vchSourceGroup << uint64_t(0);
        CDataStream ss3(SERIALIZE_HASH, 0);
        ss3 << key << 'N' << int32_t(0) << vAddr[n].GetKey();
        for (const CDataStream* ss : {&ss1, &ss2, &ss3})
            vInputs.emplace_back(ss->begin(), ss->end());
    }
    return vInputs;
}

void BM_AddAddressesRatio(benchmark::State& state)
{
    SelectParams("regtest");
    const int nCount = SmokeRun() ? 1000 : 100000;
    const std::vector<CAddress> vAddr = BenchAddresses(nCount);
    std::unique_ptr<CAddrMan> addrman(new CAddrMan());
    const std::vector<std::vector<unsigned char>> vInputs = PlacementInputs(addrman->GetBucketKey(), vAddr);
    size_t nKept = 0;
    uint256 hashSink;
    RunRatio(
        state, 1, [&] { addrman.reset(new CAddrMan()); },
        [&] {
            // As a seed's or a peer's answer arrives: many addresses, one source each.
            for (size_t nStart = 0; nStart < vAddr.size(); nStart += ADDRESSES_PER_ANSWER) {
                const std::vector<CAddress> vAnswer(
                    vAddr.begin() + nStart, vAddr.begin() + std::min(vAddr.size(), nStart + ADDRESSES_PER_ANSWER));
                addrman->Add(vAnswer, vAnswer[0]);
            }
            nKept = addrman->Count();
        },
        [&] {
            for (const std::vector<unsigned char>& vch : vInputs)
                hashSink = Hash(vch.begin(), vch.end());
        });
    benchmark::DoNotOptimize(hashSink);
    state.counters["addresses"] = nCount;
    state.counters["kept"] = nKept;
}

} // namespace

BENCHMARK(BM_ReceivePayloadRatio)
    ->Name("ReceiveMessage_2MiB_64KiBReads/RatioToSha256d")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(SmokeRun() ? 0.001 : 2.0);
BENCHMARK(BM_AddAddressesRatio)
    ->Name("AddrManAdd_100000/RatioToThreeSha256dEach")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(SmokeRun() ? 0.001 : 3.0);
