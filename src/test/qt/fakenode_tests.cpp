// The fake node's handlers behave as the core's signals do: each connected function is called in order, and a
// destroyed handler is never called again, also when it outlives the fake.
#include "test/qt/fakenode.h"
#include "test/qt/qttest_registry.h"

#include <QTest>

#include <string>
#include <vector>

// Drives qttest::FakeNode by hand: tests connect lambdas through its handle* calls, trigger them
// with fire* and compare what arrived, while the last slot queries the RPC table. Each slot builds
// its own node, so no state passes between them. The pointer a handle* call returns keeps the
// connection, so a test holds it for as long as it wants calls.
class FakeNodeTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void handlersFireInOrderAndDisconnect()
    {
        qttest::FakeNode node;
        std::vector<std::string> vSeen;
        auto first = node.handleInitMessage([&](const std::string& s) { vSeen.push_back("1:" + s); });
        auto second = node.handleInitMessage([&](const std::string& s) { vSeen.push_back("2:" + s); });
        auto tip = node.handleNotifyBlockTip(
            [&](bool, const interfaces::BlockTip& t) { vSeen.push_back("tip:" + std::to_string(t.nHeight)); });
        QCOMPARE(node.handlerCount(), size_t{3});

        node.fireInitMessage("a");
        // Destroying the handler disconnects it, so "b" reaches the second function alone and adds
        // just "2:b".
        first.reset();
        node.fireInitMessage("b");
        second->disconnect();
        // Repeating the disconnect must do no harm, nor may the handler's destruction at the end
        // of the slot.
        second->disconnect();
        node.fireInitMessage("c");
        interfaces::BlockTip t;
        t.nHeight = 7;
        node.fireBlockTip(false, t);
        QCOMPARE(vSeen, (std::vector<std::string>{"1:a", "2:a", "2:b", "tip:7"}));
        // Only tip still counts; second's object exists but is disconnected.
        QCOMPARE(node.handlerCount(), size_t{1});
    }

    void questionsAnswerWithTheLastHandler()
    {
        qttest::FakeNode node;
        QVERIFY(!node.fireMessageBox("m", "c", 0));
        auto no = node.handleMessageBox([](const std::string&, const std::string&, unsigned int) { return false; });
        auto yes = node.handleMessageBox([](const std::string&, const std::string&, unsigned int) { return true; });
        QVERIFY(node.fireMessageBox("m", "c", 0));
        // With yes gone, no is the last handler again and its false is the answer.
        yes.reset();
        QVERIFY(!node.fireMessageBox("m", "c", 0));
    }

    void handlerOutlivesTheFake()
    {
        // Declared outside the inner block so that it is destroyed after the node.
        std::unique_ptr<interfaces::Handler> handler;
        {
            qttest::FakeNode node;
            handler = node.handleNotifyAlertChanged([] {});
        }
        handler.reset(); // must not touch the freed fake
    }

    void rpcAnswersFromTheTableOrThrows()
    {
        qttest::FakeNode node;
        node.mapRpcResults["getblockcount"] = UniValue(5);
        QCOMPARE(node.executeRpc("getblockcount", UniValue(UniValue::VARR)).get_int(), 5);
        try {
            node.executeRpc("nosuch", UniValue(UniValue::VARR));
            QFAIL("no error thrown");
        } catch (const UniValue& error) {
            QCOMPARE(error["code"].get_int(), -32601);
        }
        // The call that threw is recorded too.
        QCOMPARE(node.vRpcCalls.size(), size_t{2});
    }
};

CORVANE_QT_TEST(FakeNodeTests)

#include "fakenode_tests.moc"
