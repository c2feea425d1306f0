// Crash safety of the wallet: a writer process that hands out keys, receives payments and spends them is killed
// with SIGKILL at random moments, again and again on the same wallet file. After every kill the wallet must load,
// hold every key and transaction the writer reported done, and never offer a key it handed out again.
//
// A hundred kills by default; CORVANE_WALLET_CRASH_KILLS=<n> in the environment runs n instead.
#include "ecc_suite.h"
#include "util/tinyformat.h"
#include "util/utilstrencodings.h"
#include "wallet/db.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"
#include "wallet_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <string>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct WalletWriterRun {
    bool fKilled = false; // by us, as planned
    int nStatus = 0;
    std::vector<std::string> vKeys; // public keys in hex
    std::vector<std::string> vTxids;
    std::string strError;
};

// Starts the writer, waits until it has reported nSteps keys and transactions, lets it run nExtraMicros more and
// kills it. A writer that ends by itself has failed; its standard error says why.
WalletWriterRun RunAndKill(const std::string& strDataDir, uint64_t nSeed, int nSteps, int nExtraMicros)
{
    WalletWriterRun run;
    int fdsOut[2], fdsErr[2];
    if (pipe(fdsOut) != 0 || pipe(fdsErr) != 0) return run;
    const std::string strSeed = std::to_string(nSeed);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fdsOut[1], STDOUT_FILENO);
        dup2(fdsErr[1], STDERR_FILENO);
        close(fdsOut[0]);
        close(fdsOut[1]);
        close(fdsErr[0]);
        close(fdsErr[1]);
        execl(CORVANE_WALLET_CRASH_WRITER, "wallet_crash_writer", strDataDir.c_str(), strSeed.c_str(), nullptr);
        _exit(127);
    }
    close(fdsOut[1]);
    close(fdsErr[1]);
    std::string strOut;
    int nSeen = 0;
    pollfd pfd{fdsOut[0], POLLIN, 0};
    bool fEnded = false;
    auto readLines = [&]() {
        char buf[4096];
        const ssize_t n = read(fdsOut[0], buf, sizeof(buf));
        if (n <= 0) return false;
        strOut.append(buf, n);
        size_t nLine;
        while ((nLine = strOut.find('\n')) != std::string::npos) {
            const std::string strLine = strOut.substr(0, nLine);
            strOut.erase(0, nLine + 1);
            if (strLine.compare(0, 4, "key ") == 0)
                run.vKeys.push_back(strLine.substr(4));
            else if (strLine.compare(0, 3, "tx ") == 0)
                run.vTxids.push_back(strLine.substr(3));
            nSeen++;
        }
        return true;
    };
    while (nSeen < nSteps && poll(&pfd, 1, 120000) == 1) {
        if (!readLines()) {
            fEnded = true;
            break;
        }
    }
    usleep(nExtraMicros);
    run.fKilled = !fEnded && nSeen >= nSteps && kill(pid, SIGKILL) == 0;
    if (!run.fKilled) kill(pid, SIGKILL);
    waitpid(pid, &run.nStatus, 0);
    // What it reported between the planned moment and its death counts too.
    while (poll(&pfd, 1, 0) == 1 && readLines()) {
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(fdsErr[0], buf, sizeof(buf))) > 0)
        run.strError.append(buf, n);
    close(fdsOut[0]);
    close(fdsErr[0]);
    return run;
}

int KillsToRun()
{
    const char* psz = getenv("CORVANE_WALLET_CRASH_KILLS");
    const int n = psz ? atoi(psz) : 0;
    return n > 0 ? n : 100;
}

class WalletCrashTest : public WithECC<WalletDbFixture>
{
protected:
    // What a restarted wallet misses of what the writers reported, and any reported key back in its pool.
    std::vector<std::string> CheckWallet(const std::set<std::string>& setKeys, const std::set<std::string>& setTxids)
    {
        std::vector<std::string> vProblems;
        {
            CWallet wallet("wallet.dat");
            bool fFirstRun = true;
            const int nLoad = wallet.LoadWallet(fFirstRun);
            if (nLoad != WALLET_LOAD_OK) vProblems.push_back(strprintf("load result %d", nLoad));
            std::set<CKeyID> setPool;
            wallet.GetAllReserveKeys(setPool);
            for (const std::string& strKey : setKeys) {
                const std::vector<unsigned char> vch = ParseHex(strKey);
                const CPubKey pubkey(vch.begin(), vch.end());
                if (!wallet.HaveKey(pubkey.GetID())) vProblems.push_back("key missing: " + strKey);
                if (setPool.count(pubkey.GetID()))
                    vProblems.push_back("key handed out is in the pool again: " + strKey);
            }
            for (const std::string& strTxid : setTxids)
                if (wallet.GetWalletTx(uint256S(strTxid)) == nullptr)
                    vProblems.push_back("transaction missing: " + strTxid);
        }
        ShutdownEnvironment();
        return vProblems;
    }
};

TEST_F(WalletCrashTest, KilledWalletKeepsEveryReportedKeyAndTransaction)
{
    ShutdownEnvironment();
    std::mt19937_64 rng(std::random_device{}());
    std::set<std::string> setKeys, setTxids;
    const int nKills = KillsToRun();
    for (int nRound = 0; nRound < nKills; nRound++) {
        const uint64_t nSeed = rng();
        SCOPED_TRACE(testing::Message() << "round " << nRound << ", writer seed " << nSeed);
        const WalletWriterRun run = RunAndKill(m_pathRoot.string(), nSeed, 1 + rng() % 60, rng() % 20000);
        ASSERT_TRUE(run.fKilled) << "the writer ended by itself with status " << run.nStatus << ": " << run.strError;
        ASSERT_TRUE(WIFSIGNALED(run.nStatus) && WTERMSIG(run.nStatus) == SIGKILL);
        setKeys.insert(run.vKeys.begin(), run.vKeys.end());
        setTxids.insert(run.vTxids.begin(), run.vTxids.end());
        ASSERT_EQ(CheckWallet(setKeys, setTxids), std::vector<std::string>{});
    }
    EXPECT_FALSE(setKeys.empty());
    EXPECT_FALSE(setTxids.empty());
}

} // namespace
