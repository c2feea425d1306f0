// Crash-safe replacement of a whole file: the new contents go to a temporary file beside the
// target, are forced to disk, and are renamed over the target, whose directory is then
// synced. After a crash the file holds either the old or the new contents, never a mix.
#ifndef CORVANE_ATOMICFILE_H
#define CORVANE_ATOMICFILE_H

#include <boost/filesystem/path.hpp>

#include <string>

// Replaces the file at path with the bytes given. On failure returns false, leaves the old
// file untouched, removes the temporary file and, when pstrError is given, stores a message
// naming the file and the system error.
bool ReplaceFileAtomic(const boost::filesystem::path& path, const void* pData, size_t nLen,
                       std::string* pstrError = nullptr);

#endif // CORVANE_ATOMICFILE_H
