// Start-up helpers around the block files: the import thread that rebuilds the index and imports block files, the
// clean-up of the files a pruned reindex cannot use, the -blocknotify command and the wait for the first tip.
// The notification handlers run in whatever thread changes the tip; the genesis wait state has its own lock.
#ifndef CORVANE_INIT_INIT_IMPORT_H
#define CORVANE_INIT_INIT_IMPORT_H

#include <boost/filesystem/path.hpp>

#include <vector>

class CChainParams;

class CBlockIndex;

// The body of the import thread "corvane-loadcorv": reindexes the block files when a reindex was asked for, then
// imports bootstrap.dat and the given files, connects the best chain and, with -stopafterblockimport, asks for
// a shutdown. fImporting is set for exactly as long as it runs.
void ThreadImport(std::vector<boost::filesystem::path> vImportFiles);
// The reindex step of the import thread: indexes the blocks of block files 0, 1, 2, ... where they lie, up to the
// first file that is missing, then clears the reindex flag once the rebuilt index is on disk.
void ReindexBlockFiles(const CChainParams& chainparams);

// Whether the shutdown request came from -stopafterblockimport at the end of a successful import: start-up that
// it cuts short has done what was asked of it.
bool StoppedAfterImport();

// Before a reindex in prune mode: removes every undo file and every block file after the first gap in the
// numbering from 0. Throws on a file-system error.
void CleanupBlockRevFiles();

// Tip-change handlers: the first runs the -blocknotify command with "%s" replaced by the new tip's hash (outside
// initial block download) in a detached thread; the second ends the genesis wait once there is a tip.
// Ends the -blocknotify worker at shutdown: commands still waiting are dropped, a running one is waited for.
void StopBlockNotify();
// Waits until every -blocknotify command pushed so far has run.
void WaitForBlockNotify();
void BlockNotifyCallback(bool fInitialDownload, const CBlockIndex* pindexNew);
void BlockNotifyGenesisWait(bool fInitialDownload, const CBlockIndex* pindexNew);

// The genesis wait: start-up marks the chain as having a tip (when it has one already), then waits until the
// import thread gives it one. The wait ends early, with false, when a shutdown is requested meanwhile.
void SetHaveGenesis();
bool WaitForGenesis();

#endif // CORVANE_INIT_INIT_IMPORT_H
