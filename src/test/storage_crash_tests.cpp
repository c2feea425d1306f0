// Crash safety of the chain-state storage: a writer process that connects blocks and flushes in random modes is
// killed with SIGKILL at random moments, again and again on the same data directory. After every kill the block
// index, the coin database and the block and undo files must agree, and nothing a complete flush reported may
// be lost.
#include "consensus/chainparams.h"
#include "node/blockstorage.h"
#include "node/validation.h"
#include "storage_test_util.h"
#include "util/clientversion.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct WriterRun {
    bool fKilled = false; // by us, as planned
    int nStatus = 0;
    int nDurable = -1; // highest height of a complete flush it reported
};

// Starts the writer, waits until it has reported nFlushes complete flushes, lets it run nExtraMicros more and
// kills it. A writer that ends by itself has failed.
WriterRun RunAndKill(const std::string& strDataDir, uint64_t nSeed, int nFlushes, int nExtraMicros)
{
    WriterRun run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    const std::string strSeed = std::to_string(nSeed);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl(CORVANE_CRASH_WRITER, "storage_crash_writer", strDataDir.c_str(), strSeed.c_str(), nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string strOut;
    int nSeen = 0;
    pollfd pfd{fds[0], POLLIN, 0};
    while (nSeen < nFlushes && poll(&pfd, 1, 120000) == 1) {
        char buf[256];
        const ssize_t n = read(fds[0], buf, sizeof(buf));
        if (n <= 0) break;
        strOut.append(buf, n);
        size_t nLine;
        while ((nLine = strOut.find('\n')) != std::string::npos) {
            run.nDurable = std::stoi(strOut.substr(strlen("durable ")));
            strOut.erase(0, nLine + 1);
            nSeen++;
        }
    }
    usleep(nExtraMicros);
    run.fKilled = nSeen >= nFlushes && kill(pid, SIGKILL) == 0;
    if (!run.fKilled) kill(pid, SIGKILL);
    waitpid(pid, &run.nStatus, 0);
    close(fds[0]);
    return run;
}

class StorageCrashTest : public ChainStateFixture
{
protected:
    // Everything the node would find on restart must agree; returns what does not.
    std::vector<std::string> CheckAgreement(int nDurable);

private:
    void CheckStoredData(std::vector<std::string>& vProblems) EXCLUSIVE_LOCKS_REQUIRED(cs_main, cs_LastBlockFile);
    void CheckCoins(const CBlockIndex* pindexTip, std::vector<std::string>& vProblems)
        EXCLUSIVE_LOCKS_REQUIRED(cs_main);
};

// Every stored block and undo record reads back whole, inside the used size its file statistics record.
void StorageCrashTest::CheckStoredData(std::vector<std::string>& vProblems)
{
    for (const BlockMap::value_type& entry : mapBlockIndex) {
        const CBlockIndex* pindex = entry.second;
        if (!(pindex->nStatus & BLOCK_HAVE_DATA)) continue;
        if (pindex->nFile < 0 || static_cast<size_t>(pindex->nFile) >= vinfoBlockFile.size()) {
            vProblems.push_back("no statistics for the file of " + pindex->ToString());
            continue;
        }
        CBlock block;
        if (!ReadBlockFromDisk(block, pindex, Params().GetConsensus())) {
            vProblems.push_back("block does not read back: " + pindex->ToString());
            continue;
        }
        if (pindex->nBlockDataPos + GetSerializeSize(block, SERIALIZE_DISK, CLIENT_VERSION) >
            vinfoBlockFile[pindex->nFile].nSize)
            vProblems.push_back("block beyond its file's used size: " + pindex->ToString());
        if (!(pindex->nStatus & BLOCK_HAVE_UNDO_DATA)) continue;
        CBlockUndo blockundo;
        if (!UndoReadFromDisk(blockundo, CDiskBlockPos(pindex->nFile, pindex->nUndoDataPos),
                              pindex->pprev->GetBlockHash()))
            vProblems.push_back("undo data does not read back: " + pindex->ToString());
        else if (pindex->nUndoDataPos + GetSerializeSize(blockundo, SERIALIZE_DISK, CLIENT_VERSION) + 32 >
                 vinfoBlockFile[pindex->nFile].nUndoSize)
            vProblems.push_back("undo data beyond its file's used size: " + pindex->ToString());
    }
}

// The coin database holds exactly the coins of the chain up to its best block, replayed from the block files.
void StorageCrashTest::CheckCoins(const CBlockIndex* pindexTip, std::vector<std::string>& vProblems)
{
    std::vector<const CBlockIndex*> vChain;
    for (const CBlockIndex* pindex = pindexTip; pindex; pindex = pindex->pprev)
        vChain.insert(vChain.begin(), pindex);
    std::map<uint256, CCoins> mapModel;
    for (size_t nHeight = 1; nHeight < vChain.size(); nHeight++) {
        CBlock block;
        if (!ReadBlockFromDisk(block, vChain[nHeight], Params().GetConsensus())) return; // reported already
        const COutPoint& prevout = block.vtx[1].vin[0].prevout;
        auto it = mapModel.find(prevout.hash);
        if (it != mapModel.end()) {
            it->second.Spend(prevout.n);
            if (it->second.IsPruned()) mapModel.erase(it);
        }
        for (const CTransaction& tx : block.vtx) {
            CCoins coins(tx, nHeight);
            if (!coins.IsPruned()) mapModel[tx.GetHash()] = coins;
        }
    }
    size_t nRecords = 0;
    for (std::unique_ptr<CCoinsViewCursor> pcursor = m_pcoinsdb->Cursor(); pcursor->Valid(); pcursor->Next()) {
        uint256 txid;
        CCoins coins;
        nRecords++;
        if (!pcursor->GetKey(txid) || !pcursor->GetValue(coins) || mapModel.count(txid) == 0 ||
            !(mapModel[txid] == coins))
            vProblems.push_back("coin record differs from the chain: " + txid.GetHex());
    }
    if (nRecords != mapModel.size())
        vProblems.push_back(strprintf("%u coin records for %u of the chain", nRecords, mapModel.size()));
}

std::vector<std::string> StorageCrashTest::CheckAgreement(int nDurable)
{
    std::vector<std::string> vProblems;
    OpenDatabases();
    {
        LOCK2(cs_main, cs_LastBlockFile);
        if (!pblocktree->LoadBlockIndexGuts(InsertBlockIndex)) vProblems.push_back("the block index does not load");
        LoadBlockFileInfo(*pblocktree);
        CheckStoredData(vProblems);
        const uint256 hashBest = m_pcoinsdb->GetBestBlock();
        const CBlockIndex* pindexTip = LookupBlockIndex(hashBest);
        if (pindexTip == nullptr) {
            if (!hashBest.IsNull() || nDurable >= 0) vProblems.push_back("coins name a block the index lacks");
        } else {
            if (pindexTip->nHeight < nDurable)
                vProblems.push_back(strprintf("coins at %d below the flushed %d", pindexTip->nHeight, nDurable));
            if (!(pindexTip->nStatus & BLOCK_HAVE_DATA)) vProblems.push_back("the coins' best block has no data");
            CheckCoins(pindexTip, vProblems);
        }
    }
    CloseDatabases();
    ResetChainState();
    return vProblems;
}

TEST_F(StorageCrashTest, KilledWritersLeaveAgreeingState)
{
    std::mt19937_64 rng(std::random_device{}());
    int nDurable = -1;
    for (int nRound = 0; nRound < 10; nRound++) {
        const uint64_t nSeed = rng();
        SCOPED_TRACE(testing::Message() << "round " << nRound << ", writer seed " << nSeed);
        const WriterRun run = RunAndKill(m_pathRoot.string(), nSeed, 1 + rng() % 3, rng() % 30000);
        ASSERT_TRUE(run.fKilled) << "the writer ended by itself with status " << run.nStatus;
        ASSERT_TRUE(WIFSIGNALED(run.nStatus) && WTERMSIG(run.nStatus) == SIGKILL);
        nDurable = std::max(nDurable, run.nDurable);
        EXPECT_EQ(CheckAgreement(nDurable), std::vector<std::string>{});
    }
    EXPECT_GT(nDurable, 0);
}

} // namespace
