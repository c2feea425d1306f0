// The text helpers of the wallet dump file and the guarded writer that puts a dump on disk. Stateless but for the
// data directory they read; any thread may call them.
#ifndef CORVANE_RPC_RPCDUMP_H
#define CORVANE_RPC_RPCDUMP_H

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>

// A label as dump text: blanks and control bytes, bytes of 128 and above and "%" become "%xx" (lower-case hex).
std::string EncodeDumpString(const std::string& str);
// The reverse; a "%" with fewer than two bytes after it stays as it is.
std::string DecodeDumpString(const std::string& str);
// Seconds since the epoch as "YYYY-MM-DDTHH:MM:SSZ" (UTC).
std::string EncodeDumpTime(int64_t nTime);
// The seconds a dump time names; 0 when the text is not in that form.
int64_t DecodeDumpTime(const std::string& str);

// Whether writing to path (after following symbolic links, and also through a hard link) would land on the wallet
// file or another file the node keeps in its data directory: block files, chain state, the wallet environment,
// the peer and ban lists, the configuration file and so on.
bool IsNodeFile(const boost::filesystem::path& path, const std::string& strWalletFile);

// How a dump write ended.
enum class DumpWriteResult { OK, REFUSED, CANNOT_OPEN, WRITE_FAILED };
// Puts the contents at path readable by the owner only, through a temporary file renamed over it, so that a failed
// write never leaves a half dump, nor truncates what was there. strError describes a failure.
DumpWriteResult WriteDumpFile(const boost::filesystem::path& path, const std::string& strContents,
                              const std::string& strWalletFile, std::string& strError);

#endif // CORVANE_RPC_RPCDUMP_H
