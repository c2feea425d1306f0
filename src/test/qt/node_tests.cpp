// The real node's chain reads never wait for cs_main: while another thread holds it they answer with the figure
// read last (or brought by a tip notification), and read afresh once it is free.
#include "interfaces/handler.h"
#include "interfaces/node.h"
#include "test/qt/qttest_registry.h"

#include "consensus/chainparams.h"
#include "node/validation.h"
#include "primitives/chain.h"
#include "util/chainparamsbase.h"
#include "util/sync.h"
#include "util/ui_interface.h"

#include <QTest>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

// Holds cs_main on a thread of its own, running a step there first, until released. It gives up after a while, so a
// read that waits on the lock fails its comparison instead of hanging the test.
class CMainHolder
{
public:
    template <typename Step> explicit CMainHolder(Step step)
    {
        std::promise<void> held;
        std::future<void> fHeld = held.get_future();
        m_thread = std::thread([this, step, &held]() {
            LOCK(cs_main);
            step();
            held.set_value();
            m_release.get_future().wait_for(std::chrono::seconds(10));
        });
        fHeld.wait();
    }
    ~CMainHolder() { release(); }
    void release()
    {
        if (!m_thread.joinable()) return;
        m_release.set_value();
        m_thread.join();
    }

private:
    std::promise<void> m_release;
    std::thread m_thread;
};

void SetTip(CBlockIndex* pindex)
{
    LOCK(cs_main);
    chainActive.SetTip(pindex);
}

} // namespace

class NodeTests : public QObject
{
    Q_OBJECT

    CBlockIndex m_genesis;
    CBlockIndex m_next;

private Q_SLOTS:
    void initTestCase()
    {
        SelectParams(CBaseChainParams::REGTEST);
        m_genesis.nHeight = 0;
        m_genesis.nTime = 1000;
        m_next.pprev = &m_genesis;
        m_next.nHeight = 1;
        m_next.nTime = 2000;
    }
    void cleanup() { SetTip(nullptr); }

    void readsAnswerFromTheCacheWhileCsMainIsHeld()
    {
        std::unique_ptr<interfaces::Node> node = interfaces::MakeNode();
        QCOMPARE(node->getNumBlocks(), -1);
        QCOMPARE(node->getLastBlockTime(), int64_t{Params().GenesisBlock().nTime});

        SetTip(&m_genesis);
        QCOMPARE(node->getNumBlocks(), 0);
        QCOMPARE(node->getLastBlockTime(), int64_t{1000});

        CMainHolder holder([this]() EXCLUSIVE_LOCKS_REQUIRED(cs_main) { chainActive.SetTip(&m_next); });
        QCOMPARE(node->getNumBlocks(), 0);
        QCOMPARE(node->getLastBlockTime(), int64_t{1000});
        holder.release();

        QCOMPARE(node->getNumBlocks(), 1);
        QCOMPARE(node->getLastBlockTime(), int64_t{2000});
    }

    void tipNotificationsRefreshTheCacheAndReachHandlers()
    {
        std::unique_ptr<interfaces::Node> node = interfaces::MakeNode();
        SetTip(&m_genesis);
        QCOMPARE(node->getNumBlocks(), 0);

        interfaces::BlockTip seen;
        std::unique_ptr<interfaces::Handler> handler =
            node->handleNotifyBlockTip([&seen](bool, const interfaces::BlockTip& tip) { seen = tip; });
        CMainHolder holder([this]() EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
            chainActive.SetTip(&m_next);
            uiInterface.NotifyBlockTip(false, &m_next);
        });
        QCOMPARE(node->getNumBlocks(), 1);
        QCOMPARE(node->getLastBlockTime(), int64_t{2000});
        QCOMPARE(seen.nHeight, 1);
        QCOMPARE(seen.nTime, int64_t{2000});
        holder.release();

        handler.reset();
        seen = interfaces::BlockTip();
        uiInterface.NotifyBlockTip(false, &m_genesis);
        QCOMPARE(seen.nHeight, -1);
    }
};

CORVANE_QT_TEST(NodeTests)

#include "node_tests.moc"
