#include "zmq/zmqnotificationinterface.h"
#include "zmq/zmqpublishnotifier.h"

#include "crypto/sha256.h"
#include "node/blockaccept.h"
#include "node/mempoolaccept.h"
#include "node/txmempool.h"
#include "policy/policy.h"
#include "script/keystore.h"
#include "script/sign.h"
#include "util/util.h"

#include "test/args_test_util.h"
#include "test/import_fixture.h"
#include "test/log_capture.h"
#include "test/net_test_util.h"

#include <gtest/gtest.h>
#include <univalue.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback TCP port free at the time of asking, and a socket that keeps one busy.
class CLoopbackPort
{
public:
    explicit CLoopbackPort(bool fKeepBusy = false)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof(addr);
        if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0 && listen(m_fd, 1) == 0)
            m_nPort = ntohs(addr.sin_port);
        if (!fKeepBusy) Release();
    }
    ~CLoopbackPort() { Release(); }
    CLoopbackPort(const CLoopbackPort&) = delete;
    CLoopbackPort& operator=(const CLoopbackPort&) = delete;

    std::string Endpoint() const { return "tcp://127.0.0.1:" + std::to_string(m_nPort); }

private:
    void Release()
    {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }
    int m_fd = -1;
    int m_nPort = 0;
};

// Records what reaches it; fails (returns false) from the given notification on, as a broken socket would.
class CRecordingNotifier : public CZMQAbstractNotifier
{
public:
    struct CRecord {
        int nBlocks = 0;
        int nTransactions = 0;
        int nShutdowns = 0;
    };

    CRecordingNotifier(const std::string& strType, std::shared_ptr<CRecord> record, int nFailFrom = -1)
        : m_record(std::move(record)), m_nFailFrom(nFailFrom)
    {
        SetType(strType);
        SetAddress("test://" + strType);
    }
    bool Initialize(void*) override { return true; }
    void Shutdown() override { m_record->nShutdowns++; }
    bool NotifyBlock(const CBlockIndex*) override { return Count(m_record->nBlocks); }
    bool NotifyTransaction(const CTransaction&) override { return Count(m_record->nTransactions); }

private:
    bool Count(int& n)
    {
        const int nCall = m_record->nBlocks + m_record->nTransactions;
        n++;
        return m_nFailFrom < 0 || nCall < m_nFailFrom;
    }
    std::shared_ptr<CRecord> m_record;
    int m_nFailFrom;
};

class ZMQTest : public ConsoleLogFixture
{
protected:
    void SetUp() override
    {
        ConsoleLogFixture::SetUp();
        fDebug = false;
    }
    void TearDown() override
    {
        fDebug = false;
        ConsoleLogFixture::TearDown();
    }
    // Turns on the "zmq" log category for the rest of the test.
    void DebugZMQ()
    {
        ForceSetArg("-debug", "zmq");
        fDebug = true;
    }
    static int Count(const std::string& strLog, const std::string& strText)
    {
        int n = 0;
        for (size_t pos = strLog.find(strText); pos != std::string::npos; pos = strLog.find(strText, pos + 1))
            n++;
        return n;
    }
    CEmptyArgsScope m_args;
};

TEST_F(ZMQTest, NotifiersFollowTheTypeOrderWhateverOptionsAreGiven)
{
    const std::string strA = CLoopbackPort().Endpoint();
    const std::string strB = CLoopbackPort().Endpoint();
    const struct {
        std::map<std::string, std::string> mapArgs;
        std::vector<std::string> vTypes;
    } cases[] = {
        {{}, {}},
        {{{"-zmqpubrawtx", strA}}, {"pubrawtx"}},
        {{{"-zmqpubrawtx", strA}, {"-zmqpubhashblock", strB}}, {"pubhashblock", "pubrawtx"}},
        {{{"-zmqpubrawblock", strA}, {"-zmqpubhashtx", strA}, {"-zmqpubrawtx", strA}, {"-zmqpubhashblock", strA}},
         {"pubhashblock", "pubhashtx", "pubrawblock", "pubrawtx"}},
        // Names the listener does not know are not its business.
        {{{"-zmqpubsequence", strA}, {"-blocknotify", strA}}, {}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CZMQNotificationInterface> interface =
            CZMQNotificationInterface::CreateWithArguments(c.mapArgs);
        if (c.vTypes.empty()) {
            EXPECT_EQ(interface, nullptr);
            continue;
        }
        ASSERT_NE(interface, nullptr) << c.vTypes.front();
        EXPECT_EQ(interface->GetNotifierTypes(), c.vTypes);
    }
}

// Several topics on one address share one socket, which closes only when its last user goes; the socket is free
// for a new listener afterwards.
TEST_F(ZMQTest, OneAddressSharesOneSocketUntilTheLastNotifierGoes)
{
    DebugZMQ();
    const std::string strAddress = CLoopbackPort().Endpoint();
    const std::map<std::string, std::string> mapArgs = {
        {"-zmqpubhashblock", strAddress}, {"-zmqpubhashtx", strAddress}, {"-zmqpubrawtx", strAddress}};
    testing::internal::CaptureStdout();
    std::unique_ptr<CZMQNotificationInterface> interface = CZMQNotificationInterface::CreateWithArguments(mapArgs);
    ASSERT_NE(interface, nullptr);
    interface.reset();
    const std::string strLog = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(strLog, "zmq: Reusing socket for address " + strAddress + "\n"), 2) << strLog;
    EXPECT_EQ(Count(strLog, "Close socket at address " + strAddress + "\n"), 1) << strLog;
    EXPECT_EQ(Count(strLog, "  Notifier pubhashtx ready (address = " + strAddress + ")\n"), 1) << strLog;
    EXPECT_EQ(Count(strLog, "   Shutdown notifier pubrawtx at " + strAddress + "\n"), 1) << strLog;
    // Closed with the last user: the address binds again at once.
    EXPECT_NE(CZMQNotificationInterface::CreateWithArguments(mapArgs), nullptr);
}

// An address that cannot be bound leaves no listener and no socket open behind it, and says why without any debug
// category.
TEST_F(ZMQTest, AnAddressInUseLeavesNoListenerAndSaysSo)
{
    CLoopbackPort busy(true);
    const std::string strFree = CLoopbackPort().Endpoint();
    const struct {
        std::map<std::string, std::string> mapArgs;
        const char* pszFailed;
    } cases[] = {
        {{{"-zmqpubhashblock", busy.Endpoint()}}, "pubhashblock"},
        // The first notifier binds, the second fails: the first's socket is closed again.
        {{{"-zmqpubhashblock", strFree}, {"-zmqpubrawtx", busy.Endpoint()}}, "pubrawtx"},
        {{{"-zmqpubhashtx", "not-an-endpoint"}}, "pubhashtx"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(CZMQNotificationInterface::CreateWithArguments(c.mapArgs), nullptr) << c.pszFailed;
        const std::string strLog = testing::internal::GetCapturedStdout();
        EXPECT_NE(strLog.find("zmq: Error: Failed to bind address, errno="), std::string::npos) << strLog;
        EXPECT_NE(strLog.find(std::string("  Notifier ") + c.pszFailed + " failed (address = "), std::string::npos)
            << strLog;
    }
    std::unique_ptr<CZMQNotificationInterface> again =
        CZMQNotificationInterface::CreateWithArguments({{"-zmqpubhashblock", strFree}});
    EXPECT_NE(again, nullptr) << "the socket of the torn-down listener still holds " << strFree;
}

// A notifier that fails is dropped and shut down once; the ones before and after it keep receiving everything.
TEST_F(ZMQTest, AFailingNotifierIsDroppedAndTheOthersGoOn)
{
    auto first = std::make_shared<CRecordingNotifier::CRecord>();
    auto middle = std::make_shared<CRecordingNotifier::CRecord>();
    auto last = std::make_shared<CRecordingNotifier::CRecord>();
    std::vector<std::unique_ptr<CZMQAbstractNotifier>> vNotifiers;
    vNotifiers.push_back(std::make_unique<CRecordingNotifier>("first", first));
    vNotifiers.push_back(std::make_unique<CRecordingNotifier>("middle", middle, 1));
    vNotifiers.push_back(std::make_unique<CRecordingNotifier>("last", last));
    std::unique_ptr<CZMQNotificationInterface> interface =
        CZMQNotificationInterface::CreateWithNotifiers(std::move(vNotifiers));
    ASSERT_NE(interface, nullptr);

    const CTransaction tx;
    interface->UpdatedBlockTip(nullptr);
    interface->SyncTransaction(tx, nullptr, nullptr);
    interface->UpdatedBlockTip(nullptr);
    interface->SyncTransaction(tx, nullptr, nullptr);

    EXPECT_EQ(interface->GetNotifierTypes(), (std::vector<std::string>{"first", "last"}));
    for (const auto& record : {first, last}) {
        EXPECT_EQ(record->nBlocks, 2);
        EXPECT_EQ(record->nTransactions, 2);
        EXPECT_EQ(record->nShutdowns, 0);
    }
    EXPECT_EQ(middle->nBlocks, 1);
    EXPECT_EQ(middle->nTransactions, 1);
    EXPECT_EQ(middle->nShutdowns, 1);
    interface.reset();
    EXPECT_EQ(middle->nShutdowns, 1) << "a dropped notifier is not shut down again";
    EXPECT_EQ(first->nShutdowns, 1);
}

// A notifier dropped in one thread may still be in another thread's round: without its socket it sends nothing,
// fails, and its counter stays.
TEST_F(ZMQTest, ANotifierWithoutASocketSendsNothing)
{
    CZMQPublishHashBlockNotifier notifier;
    EXPECT_FALSE(notifier.SendMessage("hashblock", "", 0));
    EXPECT_EQ(notifier.GetMessageSequence(), 0u);
    notifier.Shutdown();
}

// Tips and transactions reach the listener from different threads at once; on a shared socket each message still
// leaves whole, with each topic's counter in order.
TEST_F(ZMQTest, TwoThreadsOnOneSocketKeepMessagesWhole)
{
    const std::string strAddress = CLoopbackPort().Endpoint();
    std::unique_ptr<CZMQNotificationInterface> interface = CZMQNotificationInterface::CreateWithArguments(
        {{"-zmqpubhashblock", strAddress}, {"-zmqpubhashtx", strAddress}});
    ASSERT_NE(interface, nullptr);
    // Each round stays below the socket's queue limit, so that a slow subscriber loses nothing; the rounds give a
    // race more than one chance to show.
    const int nEach = 300;
    const int nRounds = 10;
    CChildProcess subscriber({CORVANE_TEST_PYTHON,
                              std::string(CORVANE_SOURCE_DIR) + "/test/functional/test_framework/zmqsub.py", strAddress,
                              std::to_string(2 * nEach * nRounds), "60"});
    ASSERT_TRUE(subscriber.Started());
    ASSERT_EQ(subscriber.ReadLine(), "ready");

    const uint256 hashBlock = uint256S("00000000000000000000000000000000000000000000000000000000000000ab");
    CBlockIndex index;
    index.pBlockHash = &hashBlock;
    CMutableTransaction mtx;
    mtx.vout.resize(1);
    const CTransaction tx(mtx);
    std::map<std::string, std::vector<int64_t>> mapSeqs;
    for (int nRound = 0; nRound < nRounds; nRound++) {
        std::thread blocks([&] {
            for (int i = 0; i < nEach; i++)
                interface->UpdatedBlockTip(&index);
        });
        for (int i = 0; i < nEach; i++)
            interface->SyncTransaction(tx, nullptr, nullptr);
        blocks.join();

        for (int i = 0; i < 2 * nEach; i++) {
            const std::string strLine = subscriber.ReadLine();
            UniValue msg;
            ASSERT_TRUE(msg.read(strLine)) << "round " << nRound << ", message " << i << ": '" << strLine << "'";
            ASSERT_EQ(msg["frames"].get_int(), 3) << strLine;
            const std::string strTopic = msg["topic"].get_str();
            // Bodies are hashes as shown in hexadecimal: the block hash's leading zero digits come first.
            ASSERT_EQ(msg["hash"].get_str(), strTopic == "hashblock" ? hashBlock.GetHex() : tx.GetHash().GetHex());
            mapSeqs[strTopic].push_back(msg["seq"].get_int64());
        }
    }
    ASSERT_EQ(mapSeqs.size(), 2u);
    for (const auto& item : mapSeqs) {
        ASSERT_EQ(item.second.size(), static_cast<size_t>(nEach * nRounds)) << item.first;
        for (int i = 0; i < nEach * nRounds; i++)
            ASSERT_EQ(item.second[i], i) << item.first;
    }
    EXPECT_EQ(interface->GetNotifierTypes(), (std::vector<std::string>{"pubhashblock", "pubhashtx"}));
}

// The node's chain code feeds the listener: three new tips (the main test chain's last three blocks) and the
// transactions they and the memory pool take, seen by an outside subscriber in python3-zmq on the loopback
// interface, which works out every hash on its own.
class ZMQChainTest : public ImportFixture
{
protected:
    static CKey TestKey()
    {
        static const char* const SEED = "corvane chaingen test key";
        unsigned char secret[CSHA256::OUTPUT_SIZE];
        CSHA256().Write(reinterpret_cast<const unsigned char*>(SEED), strlen(SEED)).Finalize(secret);
        CKey key;
        key.AssignSecret(secret, secret + sizeof(secret), true);
        return key;
    }

    static void Process(const CBlock& block)
    {
        CValidationState state;
        EXPECT_TRUE(ProcessNewBlock(state, Params(), nullptr, &block, true, nullptr, false))
            << FormatStateMessage(state);
    }

    static std::string Hex(const uint256& hash) { return hash.GetHex(); }

    CEmptyArgsScope m_args;
};

TEST_F(ZMQChainTest, ASubscriberSeesNewTipsAndTransactionsInThreeFrames)
{
    const std::vector<CBlock> vBlocks = ReadBlockRecords(FixturePath("chain-main.dat"));
    ASSERT_EQ(vBlocks.size(), 120u);
    for (size_t i = 0; i + 3 < vBlocks.size(); i++)
        Process(vBlocks[i]);
    ASSERT_EQ(TipHeight(), 117);

    const std::string strAddress = CLoopbackPort().Endpoint();
    std::unique_ptr<CZMQNotificationInterface> interface =
        CZMQNotificationInterface::CreateWithArguments({{"-zmqpubhashblock", strAddress},
                                                        {"-zmqpubhashtx", strAddress},
                                                        {"-zmqpubrawblock", strAddress},
                                                        {"-zmqpubrawtx", strAddress}});
    ASSERT_NE(interface, nullptr);
    RegisterValidationInterface(interface.get());

    // Expected, in publishing order per topic: the three tips, the transactions of their blocks, then a spend
    // of the height-50 coinbase that enters the memory pool.
    std::vector<std::string> vTips, vTxids;
    for (size_t i = 117; i < 120; i++) {
        vTips.push_back(Hex(vBlocks[i].GetHash()));
        for (const CTransaction& tx : vBlocks[i].vtx)
            vTxids.push_back(Hex(tx.GetHash()));
    }
    const CTransaction& coinbase = vBlocks[49].vtx[0];
    CBasicKeyStore keystore;
    ASSERT_TRUE(keystore.AddKey(TestKey()));
    CMutableTransaction spend;
    spend.nVersion = 1;
    spend.nTime = FIXTURE_CHAIN_NOW - 60;
    spend.vin.emplace_back(COutPoint(coinbase.GetHash(), 0));
    spend.vout.emplace_back(coinbase.vout[0].nValue - 1000000, coinbase.vout[0].scriptPubKey);
    ASSERT_TRUE(SignSignature(keystore, coinbase, spend, 0));
    vTxids.push_back(Hex(spend.GetHash()));
    const size_t nExpected = 2 * vTips.size() + 2 * vTxids.size();

    CChildProcess subscriber({CORVANE_TEST_PYTHON,
                              std::string(CORVANE_SOURCE_DIR) + "/test/functional/test_framework/zmqsub.py", strAddress,
                              std::to_string(nExpected), "60"});
    ASSERT_TRUE(subscriber.Started());
    ASSERT_EQ(subscriber.ReadLine(), "ready");

    for (size_t i = 117; i < 120; i++)
        Process(vBlocks[i]);
    ASSERT_EQ(TipHeight(), 120);
    CTxMemPool pool{CFeeRate(10000)};
    {
        LOCK(cs_main);
        CValidationState state;
        ASSERT_TRUE(AcceptToMemoryPool(pool, state, CTransaction(spend), false, nullptr)) << FormatStateMessage(state);
    }

    std::map<std::string, std::vector<UniValue>> mapByTopic;
    for (size_t i = 0; i < nExpected; i++) {
        const std::string strLine = subscriber.ReadLine();
        UniValue msg;
        ASSERT_TRUE(msg.read(strLine)) << "message " << i << " of " << nExpected << ": '" << strLine << "'";
        ASSERT_EQ(msg["frames"].get_int(), 3) << strLine;
        ASSERT_EQ(msg["seqlen"].get_int(), 4) << strLine;
        mapByTopic[msg["topic"].get_str()].push_back(msg);
    }
    UnregisterValidationInterface(interface.get());

    const struct {
        const char* pszTopic;
        const std::vector<std::string>& vHashes;
    } topics[] = {{"hashblock", vTips}, {"rawblock", vTips}, {"hashtx", vTxids}, {"rawtx", vTxids}};
    for (const auto& t : topics) {
        const std::vector<UniValue>& vMsgs = mapByTopic[t.pszTopic];
        ASSERT_EQ(vMsgs.size(), t.vHashes.size()) << t.pszTopic;
        for (size_t i = 0; i < vMsgs.size(); i++) {
            EXPECT_EQ(vMsgs[i]["seq"].get_int64(), static_cast<int64_t>(i)) << t.pszTopic;
            EXPECT_EQ(vMsgs[i]["hash"].get_str(), t.vHashes[i]) << t.pszTopic << " " << i;
        }
    }
    // The raw block is the block as stored, whole: header, transactions and block signature.
    for (size_t i = 0; i < 3; i++) {
        CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
        ss << vBlocks[117 + i];
        EXPECT_EQ(mapByTopic["rawblock"][i]["body"].get_str(), HexStr(ss.begin(), ss.end()));
    }
    // Hash bodies are the hashes as shown in hexadecimal: a block hash starting with zero digits has zero
    // bytes first.
    for (const UniValue& msg : mapByTopic["hashblock"])
        EXPECT_EQ(msg["body"].get_str(), msg["hash"].get_str());
}

} // namespace
