#include "init/init_import.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/blockfile.h"
#include "node/blockimport.h"
#include "node/blockindexload.h"
#include "node/blockstorage.h"
#include "node/chainselect.h"
#include "node/flush.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "util/commandqueue.h"
#include "util/datadir.h"
#include "util/logging.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "util/threadutil.h"
#include "util/util.h"

#include <boost/algorithm/string/replace.hpp>
#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

namespace fs = boost::filesystem;

namespace {

// Whether the chain has a tip yet; set by start-up or by the first tip change, read by the waiting start-up.
CWaitableCriticalSection cs_GenesisWait;
bool fHaveGenesis GUARDED_BY(cs_GenesisWait) = false;
boost::condition_variable condvar_GenesisWait;

// How often the genesis wait looks for a shutdown request.
const int GENESIS_WAIT_POLL_MS = 200;

// Names of the form <prefix><five digits>.dat. Only digits count: "corv+0000.dat" would read as file 0 and make
// the real corv00000.dat look like a gap.
bool IsNumberedFile(const std::string& strName, const std::string& strPrefix)
{
    if (strName.size() != strPrefix.size() + 9 || strName.compare(0, strPrefix.size(), strPrefix) != 0 ||
        strName.compare(strName.size() - 4, 4, ".dat") != 0)
        return false;
    return std::all_of(strName.begin() + strPrefix.size(), strName.end() - 4,
                       [](char c) { return c >= '0' && c <= '9'; });
}

// fImporting is true for exactly the life of one of these, however the import thread ends.
class CImportingNow
{
public:
    CImportingNow()
    {
        assert(!fImporting);
        fImporting = true;
    }
    ~CImportingNow()
    {
        assert(fImporting);
        fImporting = false;
    }
    CImportingNow(const CImportingNow&) = delete;
    CImportingNow& operator=(const CImportingNow&) = delete;
};

// Imports bootstrap.dat once: a file imported to the end is renamed, so a cut-short import repeats at the next
// start.
void ImportBootstrapFile(const CChainParams& chainparams)
{
    const fs::path pathBootstrap = GetDataDir() / BOOTSTRAP_FILENAME;
    if (!fs::exists(pathBootstrap)) return;
    FILE* file = fopen(pathBootstrap.string().c_str(), "rb");
    if (file == nullptr) {
        LogPrintf("Warning: Could not open bootstrap file %s\n", pathBootstrap.string());
        return;
    }
    LogPrintf("Importing bootstrap.dat...\n");
    LoadExternalBlockFile(chainparams, file);
    RenameOver(pathBootstrap, GetDataDir() / BOOTSTRAP_OLD_FILENAME);
}

std::atomic<bool> fStoppedAfterImport{false};

// Commands of -blocknotify waiting to run; more than this many waiting means the command cannot keep up.
const size_t MAX_PENDING_BLOCK_NOTIFY = 1000;
CCommandQueue blockNotifyQueue("blocknotify", MAX_PENDING_BLOCK_NOTIFY);

} // namespace

bool StoppedAfterImport() { return fStoppedAfterImport; }

void ReindexBlockFiles(const CChainParams& chainparams)
{
    for (int nFile = 0;; nFile++) {
        CDiskBlockPos pos(nFile, 0);
        if (!fs::exists(GetBlockPosFilename(pos, BLOCK_FILE_PREFIX))) break;
        FILE* file = OpenBlockFile(pos, true);
        if (file == nullptr) break;
        LogPrintf("Reindexing block file corv%05u.dat...\n", static_cast<unsigned int>(nFile));
        LoadExternalBlockFile(chainparams, file, &pos);
    }
    {
        LOCK(cs_main);
        // The rebuilt index reaches the disk before the flag that would rebuild it again goes: a stop in between
        // repeats the reindex, never leaves the blocks unindexed. A failed flush has aborted the node.
        CValidationState state;
        if (!FlushStateToDisk(state, FLUSH_ALWAYS)) return;
        pblocktree->WriteReindexing(false);
    }
    fReindex = false;
    LogPrintf("Reindexing finished\n");
    // Block files without the genesis block leave the chain empty; it is stored now.
    InitBlockIndex(chainparams);
}

void ThreadImport(std::vector<fs::path> vImportFiles)
{
    const CChainParams& chainparams = Params();
    RenameThread("corvane-loadcorv");
    CImportingNow imp;

    if (fReindex) ReindexBlockFiles(chainparams);
    ImportBootstrapFile(chainparams);
    for (const fs::path& path : vImportFiles) {
        FILE* file = fopen(path.string().c_str(), "rb");
        if (file == nullptr) {
            LogPrintf("Warning: Could not open blocks file %s\n", path.string());
            continue;
        }
        LogPrintf("Importing blocks file %s...\n", path.string());
        LoadExternalBlockFile(chainparams, file);
    }

    CValidationState state;
    const bool fConnected = ActivateBestChain(state, chainparams);
    if (!fConnected) {
        LogPrintf("Failed to connect best block");
        StartShutdown();
    }
    if (GetBoolArg("-stopafterblockimport")) {
        LogPrintf("Stopping after block import\n");
        fStoppedAfterImport = fConnected && !ShutdownRequested();
        StartShutdown();
    }
}

void CleanupBlockRevFiles()
{
    LogPrintf("Removing unusable corv?????.dat and rev?????.dat files for -reindex with -prune\n");
    const std::string strBlockPrefix = BLOCK_FILE_PREFIX;
    std::map<std::string, fs::path> mapBlockFiles;
    for (fs::directory_iterator it(GetDataDir() / BLOCKS_DIRNAME); it != fs::directory_iterator(); ++it) {
        if (!fs::is_regular_file(*it)) continue;
        const std::string strName = it->path().filename().string();
        if (IsNumberedFile(strName, strBlockPrefix)) {
            mapBlockFiles[strName.substr(strBlockPrefix.size(), 5)] = it->path();
        } else if (IsNumberedFile(strName, UNDO_FILE_PREFIX)) {
            fs::remove(it->path());
        }
    }
    // Only the run of block files from number 0 up to the first gap can be reindexed in order; the files after a
    // gap would never be read, yet pruning would count them.
    int nContiguousCounter = 0;
    for (const auto& item : mapBlockFiles) {
        if (atoi(item.first.c_str()) == nContiguousCounter) {
            nContiguousCounter++;
            continue;
        }
        fs::remove(item.second);
    }
}

void BlockNotifyCallback(bool fInitialDownload, const CBlockIndex* pindexNew)
{
    if (fInitialDownload || pindexNew == nullptr) return;
    std::string strCmd = GetArg("-blocknotify");
    boost::replace_all(strCmd, "%s", pindexNew->GetBlockHash().GetHex());
    // Nobody waits for the command: a slow one must not hold up the thread that moved the tip, and the commands
    // run one after another in the order of the tips.
    blockNotifyQueue.Push(strCmd);
}

void StopBlockNotify() { blockNotifyQueue.Stop(); }

void WaitForBlockNotify() { blockNotifyQueue.WaitIdle(); }

void BlockNotifyGenesisWait(bool /* fInitialDownload */, const CBlockIndex* pindexNew)
{
    if (pindexNew == nullptr) return;
    SetHaveGenesis();
}

void SetHaveGenesis()
{
    {
        CWaitLock lock(cs_GenesisWait);
        fHaveGenesis = true;
    }
    condvar_GenesisWait.notify_all();
}

bool WaitForGenesis()
{
    CWaitLock lock(cs_GenesisWait);
    // A shutdown asked for while the import thread works (or after it failed) must not leave start-up waiting for
    // a tip that will never come.
    while (!fHaveGenesis && !ShutdownRequested())
        condvar_GenesisWait.wait_for(lock, boost::chrono::milliseconds(GENESIS_WAIT_POLL_MS));
    return fHaveGenesis;
}
