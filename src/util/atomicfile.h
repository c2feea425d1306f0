// Crash-safe replacement of a whole file: the new contents go to a temporary file beside the
// target, are forced to disk, and are renamed over the target, whose directory is then
// synced. After a crash the file holds either the old or the new contents, never a mix.
#ifndef CORVANE_UTIL_ATOMICFILE_H
#define CORVANE_UTIL_ATOMICFILE_H

#include <boost/filesystem/path.hpp>

#include <string>

#include <sys/types.h>

// Writes all nLen bytes to the open file descriptor, writing again after an interruption by a signal. Returns false,
// with errno set, on the first failed write.
bool WriteAll(int fd, const void* pData, size_t nLen);

// Replaces the file at path with the bytes given. On failure returns false and, when pstrError
// is given, stores a message naming the file or directory and the system error. A failure
// before the rename leaves the old file untouched and removes the temporary file; when the
// directory cannot be synced after it, the file holds the new contents, but a crash may
// still bring the old ones back. With fOwnerOnly the new file is readable and writable by its owner only,
// whatever the file-creation mask: for secrets that must stay private even under -sysperms.
bool ReplaceFileAtomic(const boost::filesystem::path& path, const void* pData, size_t nLen,
                       std::string* pstrError = nullptr, bool fOwnerOnly = false);

// Removes the file (a missing file is no error) and syncs its directory, so that after a crash the file stays
// gone. On failure returns false with a message as above.
bool RemoveFileDurably(const boost::filesystem::path& path, std::string* pstrError = nullptr);

// Forces a directory's entries to disk: the names created, renamed or removed in it so far survive a crash. For
// files made or moved by code that does not sync on its own (a library's renames, its new log files). On failure
// returns false with a message as above.
bool SyncDirectory(const boost::filesystem::path& dir, std::string* pstrError = nullptr);

// Puts a finished file in the place of another in the same directory: forces the source's contents to disk, renames
// it over the target (which, until then, keeps its old contents) and syncs the directory. On failure returns false
// with a message as above; the source then stays where it was.
bool RenameFileDurably(const boost::filesystem::path& pathFrom, const boost::filesystem::path& pathTo,
                       std::string* pstrError = nullptr);

// Gives an existing file a second name in its directory, which must not exist yet, and syncs the directory: a hard
// link, or a copy forced to disk where the file system has no links. On failure returns false with a message as
// above.
bool LinkFileDurably(const boost::filesystem::path& pathExisting, const boost::filesystem::path& pathNew,
                     std::string* pstrError = nullptr);

// Creates the directory and each missing parent with nMode (less the file-creation mask), syncing the directory
// each new one was created in, so that a new directory is not lost by name either. An existing directory is success
// and costs no sync. On failure returns false with a message as above; the directories made up to then stay.
bool CreateDirectoriesDurably(const boost::filesystem::path& path, std::string* pstrError = nullptr,
                              mode_t nMode = 0777);

// Copies a file to a new name, which must not exist yet, forces the copy to disk and syncs its directory: a copy
// that stays as it is when the original is changed in place afterwards. On failure returns false with a message as
// above; no part of the copy is left.
bool CopyFileDurably(const boost::filesystem::path& pathFrom, const boost::filesystem::path& pathTo,
                     std::string* pstrError = nullptr);

// Where a directory is forced to disk (by the helpers above and SyncDirectory): called with the open directory,
// 0 on success, -1 with errno set on failure, as fsync. Tests replace it to make the sync
// fail; null restores fsync.
typedef int (*DirectorySync)(int fdDir);
void SetDirectorySync(DirectorySync sync);

#endif // CORVANE_UTIL_ATOMICFILE_H
