// The cost of the ZeroMQ publishers to the node, on the committed 120-block regtest chain with a subscriber on the
// loopback interface:
//   BM_ZMQPublishBlock/<topics>: time the thread that moved the tip spends publishing one tip (1 = hashblock,
//     2 = hashblock and rawblock, which reads the block back from the block files); the subscriber drains in a
//     thread of its own.
//   BM_ZMQTipToSubscriber: from the hub's tip notification, fired as the chain code fires it once the new tip is
//     in place, to the hashblock message in the subscriber's hands.
// The subscriber is the outside program's side, so this file talks to libzmq directly.
#include "bench/bench_chain.h"
#include "consensus/chain.h"
#include "node/validation.h"
#include "util/validationinterface.h"
#include "zmq/zmqnotificationinterface.h"

#include <benchmark/benchmark.h>

#include <zmq.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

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

const CBlockIndex* ActiveTip()
{
    LOCK(cs_main);
    return chainActive.Tip();
}

// The imported chain in a scratch regtest data directory, for the life of one benchmark run.
struct CChainSetup {
    CBenchDataDir dir;
    CBenchChain chain;
    const CBlockIndex* pindexTip = ActiveTip();
    bool fOk = chain.fOk && pindexTip != nullptr;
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
    // The subscriber outlives the publishers: libzmq 4.3.4 can abort ("Resource temporarily unavailable" in
    // session_base.cpp) or hang in zmq_ctx_term when a publishing socket closes while its I/O thread still handles
    // the loss of a peer that was sent a stream of messages.
    CSubscriber subscriber(strEndpoint);
    std::unique_ptr<CZMQNotificationInterface> publishers = MakePublishers(state.range(0), strEndpoint);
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
    CSubscriber subscriber(strEndpoint); // outlives the publishers, as above
    std::unique_ptr<CZMQNotificationInterface> publishers = MakePublishers(1, strEndpoint);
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
