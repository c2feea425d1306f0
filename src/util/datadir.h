// Where the node keeps its files, the small file primitives the storage code builds on, and
// the preparation of the process environment. The data-directory cache is guarded by its own
// lock, so GetDataDir may be called from any thread; ClearDatadirCache and SetupEnvironment
// run only while start-up is single-threaded.
#ifndef CORVANE_UTIL_DATADIR_H
#define CORVANE_UTIL_DATADIR_H

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <cstdio>
#include <sys/types.h>

// Every name the node gives to a file or directory of its own lives here, so that the data
// directory's layout reads in one place. Files lie in the network directory unless noted.
static const char* const DEFAULT_DATADIR_NAME = ".corvane"; // the root, under HOME
static const char* const DEBUG_LOG_FILENAME = "debug.log";
static const char* const LOCK_FILENAME = ".lock";           // held while a node runs on the directory
static const char* const BLOCKS_DIRNAME = "blocks";         // block and undo files
static const char* const BLOCK_INDEX_DIRNAME = "index";     // block-tree database, inside BLOCKS_DIRNAME
static const char* const CHAINSTATE_DIRNAME = "chainstate"; // coin database
// Block file n is BLOCK_FILE_PREFIX with n formatted by BLOCK_FILE_NAME_FORMAT, its undo file UNDO_FILE_PREFIX
// likewise: corv00000.dat and rev00000.dat, both in BLOCKS_DIRNAME.
static const char* const BLOCK_FILE_PREFIX = "corv";
static const char* const UNDO_FILE_PREFIX = "rev";
static const char* const BLOCK_FILE_NAME_FORMAT = "%s%05u.dat";
static const char* const FEE_ESTIMATES_FILENAME = "fee_estimates.dat";
// Present while a rebuild wipes its databases: names what it wipes ("reindex" or "reindex-chainstate").
static const char* const REINDEX_PENDING_FILENAME = "reindex.pending";
// Block files of old clients lay in the network directory itself, numbered from 1 with four digits; start-up links
// them into BLOCKS_DIRNAME.
static const char* const OLD_BLOCK_FILE_NAME_FORMAT = "%s%04u.dat";
// Imported once at start-up, then renamed.
static const char* const BOOTSTRAP_FILENAME = "bootstrap.dat";
static const char* const BOOTSTRAP_OLD_FILENAME = "bootstrap.dat.old";

// HOME joined with DEFAULT_DATADIR_NAME; the file-system root stands in for an unset HOME.
boost::filesystem::path GetDefaultDataDir();
// The root directory, or with fNetSpecific the selected network's directory inside it,
// created on first use and cached. Empty when -datadir names no existing directory; in that
// case nothing is created or cached. Takes csPathCached, then cs_args.
boost::filesystem::path GetDataDir(bool fNetSpecific = true);
// Forgets both cached directories, so that a changed -datadir takes effect.
void ClearDatadirCache();

// -pid, relative to the network directory unless absolute.
boost::filesystem::path GetPidFile();
// Writes the id and a line end; false when the file cannot be opened or written.
bool CreatePidFile(const boost::filesystem::path& path, pid_t pid);

// Moves src onto dest, replacing dest if it exists; atomic on one file system.
bool RenameOver(const boost::filesystem::path& src, const boost::filesystem::path& dest);
// Creates one directory level: true when created, false when a directory was already there.
// Any other failure throws boost::filesystem::filesystem_error.
bool TryCreateDirectory(const boost::filesystem::path& p);
// Flushes the stream and forces its data to the device; false when either step failed.
bool FileCommit(FILE* file);
bool TruncateFile(FILE* file, unsigned int length);
// Reserves disk space from the start of the file up to offset + length (summed in 64 bits).
// Best effort: a failure only means the space is taken later by the writes themselves.
void AllocateFileRange(FILE* file, unsigned int offset, unsigned int length);
// Raises the soft limit on open files towards nMinFD (not above the hard limit) and returns
// the limit then in force, or nMinFD when the limits cannot be read.
int RaiseFileDescriptorLimit(int nMinFD);

// Falls back to the "C" locale when the environment names an unusable one, and sets up the
// path library's locale before other threads exist. First thing in main.
void SetupEnvironment();
// Nothing to prepare on this platform.
bool SetupNetworking();
// GetTime() when the process started.
int64_t GetStartupTime();

#endif // CORVANE_UTIL_DATADIR_H
