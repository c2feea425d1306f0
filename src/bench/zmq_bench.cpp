// The cost of the ZeroMQ publishers to the node, on the committed 120-block regtest chain with a subscriber on the
// loopback interface:
//   BM_ZMQPublishBlock/<topics>: time the thread that moved the tip spends publishing one tip (1 = hashblock,
//     2 = hashblock and rawblock, which reads the block back from the block files); the subscriber drains in a
//     thread of its own.
//   BM_ZMQTipToSubscriber: from the hub's tip notification, fired as the chain code fires it once the new tip is
//     in place, to the hashblock message in the subscriber's hands.
// The subscriber is the outside program's side, so this file talks to libzmq directly.
#include "consensus/chainparams.h"
#include "key/pubkey.h"
#include "node/blockimport.h"
#include "node/blockindexload.h"
#include "node/chainselect.h"
#include "node/flush.h"
#include "node/txdb.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/chain.h"
#include "util/chainparamsbase.h"
#include "util/datadir.h"
#include "util/logging.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "util/validationinterface.h"
#include "zmq/zmqnotificationinterface.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <zmq.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A day after the chain's last block, so that no block is from the future.
const int64_t CHAIN_NOW = 1704153600;
// A loopback endpoint on a port that was free when asked for.
std::string FreeEndpoint()
{
    int nPort = 0;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        nPort = ntohs(addr.sin_port);
    if (fd >= 0) close(fd);
    return "tcp://127.0.0.1:" + std::to_string(nPort);
}

// A scratch regtest data directory holding the imported chain, for the life of one benchmark run.
class CChainSetup
{
public:
    CChainSetup()
    {
        fPrintToDebugLog = false;
        pathRoot = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("corvane-bench-%%%%%%%%");
        boost::filesystem::create_directories(pathRoot);
        ForceSetArg("-datadir", pathRoot.string());
        SelectParams(CBaseChainParams::REGTEST);
        ClearDatadirCache();
        SetMockTime(CHAIN_NOW);
        handle = std::make_unique<ECCVerifyHandle>();
        UnloadBlockIndex();
        {
            LOCK(cs_main);
            pblocktree = std::make_unique<CBlockTreeDB>(1 << 20);
            coinsdb = std::make_unique<CCoinsViewDB>(8 << 20, false, true);
            pcoinsTip = std::make_unique<CCoinsViewCache>(coinsdb.get());
        }
        InitBlockIndex(Params());
        const std::string strPath = std::string(CORVANE_SOURCE_DIR) + "/test/functional/data/chain-main.dat";
        LoadExternalBlockFile(Params(), fopen(strPath.c_str(), "rb"));
        CValidationState state;
        ActivateBestChain(state, Params());
        LOCK(cs_main);
        pindexTip = chainActive.Tip();
        fOk = pindexTip != nullptr && pindexTip->nHeight == 120;
    }

    ~CChainSetup()
    {
        UnloadBlockIndex();
        {
            LOCK(cs_main);
            pcoinsTip.reset();
            coinsdb.reset();
            pblocktree.reset();
        }
        handle.reset();
        SetMockTime(0);
        ClearDatadirCache();
        boost::system::error_code ec;
        boost::filesystem::remove_all(pathRoot, ec);
    }

    const CBlockIndex* pindexTip = nullptr;
    bool fOk = false;

private:
    boost::filesystem::path pathRoot;
    std::unique_ptr<ECCVerifyHandle> handle;
    std::unique_ptr<CCoinsViewDB> coinsdb;
};

// A subscriber to every topic at an endpoint.
class CSubscriber
{
public:
    explicit CSubscriber(const std::string& strEndpoint)
    {
        pcontext = zmq_ctx_new();
        psocket = zmq_socket(pcontext, ZMQ_SUB);
        const int nLinger = 0;
        zmq_setsockopt(psocket, ZMQ_LINGER, &nLinger, sizeof(nLinger));
        zmq_setsockopt(psocket, ZMQ_SUBSCRIBE, "", 0);
        zmq_connect(psocket, strEndpoint.c_str());
    }
    ~CSubscriber()
    {
        zmq_close(psocket);
        zmq_ctx_destroy(pcontext);
    }
    CSubscriber(const CSubscriber&) = delete;
    CSubscriber& operator=(const CSubscriber&) = delete;

    // Receives one whole message; false when none comes within nTimeoutMs.
    bool Receive(int nTimeoutMs)
    {
        zmq_pollitem_t item = {psocket, 0, ZMQ_POLLIN, 0};
        if (zmq_poll(&item, 1, nTimeoutMs) <= 0) return false;
        int nMore = 1;
        while (nMore) {
            zmq_msg_t msg;
            zmq_msg_init(&msg);
            if (zmq_msg_recv(&msg, psocket, 0) < 0) {
                zmq_msg_close(&msg);
                return false;
            }
            nMore = zmq_msg_more(&msg);
            zmq_msg_close(&msg);
        }
        return true;
    }

private:
    void* pcontext;
    void* psocket;
};

std::unique_ptr<CZMQNotificationInterface> MakePublishers(int nTopics, const std::string& strEndpoint)
{
    std::map<std::string, std::string> mapArgs = {{"-zmqpubhashblock", strEndpoint}};
    if (nTopics > 1) mapArgs["-zmqpubrawblock"] = strEndpoint;
    return CZMQNotificationInterface::CreateWithArguments(mapArgs);
}

// Publishes until the subscriber hears it: its subscription has reached the publisher then.
bool WaitForSubscription(CZMQNotificationInterface& publishers, CSubscriber& subscriber, const CBlockIndex* pindex)
{
    for (int i = 0; i < 500; i++) {
        publishers.UpdatedBlockTip(pindex);
        if (subscriber.Receive(10)) return true;
    }
    return false;
}

void BM_ZMQPublishBlock(benchmark::State& state)
{
    CChainSetup setup;
    const std::string strEndpoint = FreeEndpoint();
    std::unique_ptr<CZMQNotificationInterface> publishers = MakePublishers(state.range(0), strEndpoint);
    CSubscriber subscriber(strEndpoint);
    if (!setup.fOk || !publishers || !WaitForSubscription(*publishers, subscriber, setup.pindexTip)) {
        state.SkipWithError(!setup.fOk ? "no chain" : !publishers ? "no publisher" : "no subscriber");
        return;
    }
    std::atomic<bool> fStop{false};
    std::thread drain([&] {
        while (!fStop)
            subscriber.Receive(10);
    });
    for (auto _ : state)
        publishers->UpdatedBlockTip(setup.pindexTip);
    fStop = true;
    drain.join();
    state.counters["blocks/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ZMQPublishBlock)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_ZMQTipToSubscriber(benchmark::State& state)
{
    CChainSetup setup;
    const std::string strEndpoint = FreeEndpoint();
    std::unique_ptr<CZMQNotificationInterface> publishers = MakePublishers(1, strEndpoint);
    CSubscriber subscriber(strEndpoint);
    if (!setup.fOk || !publishers || !WaitForSubscription(*publishers, subscriber, setup.pindexTip)) {
        state.SkipWithError(!setup.fOk ? "no chain" : !publishers ? "no publisher" : "no subscriber");
        return;
    }
    RegisterValidationInterface(publishers.get());
    bool fLost = false;
    for (auto _ : state) {
        GetMainSignals().UpdatedBlockTip(setup.pindexTip);
        fLost |= !subscriber.Receive(1000);
    }
    UnregisterValidationInterface(publishers.get());
    if (fLost) state.SkipWithError("a message did not arrive");
}
BENCHMARK(BM_ZMQTipToSubscriber)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
