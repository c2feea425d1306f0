// The option store of the process: the command line and the configuration file parsed into
// two maps, read through typed accessors that supply defaults. The accessors take cs_args and
// may be called from any thread.
#ifndef CORVANE_UTIL_UTIL_H
#define CORVANE_UTIL_UTIL_H

#include "util/sync.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Guards the option maps. A leaf: take no other lock while holding it.
extern CCriticalSection cs_args;
// Option name, with its leading dash -> the value in force (empty for a bare "-name").
// Direct access is for start-up parsing and tests, which hold cs_args; everything else uses
// the accessors below.
extern std::map<std::string, std::string> mapArgs GUARDED_BY(cs_args);
// Option name -> every value given, command line first, then the configuration file.
extern std::map<std::string, std::vector<std::string>> mapMultiArgs GUARDED_BY(cs_args);

// Whether the RPC server runs; set by start-up before other threads read it.
extern bool fServer;

// A warning for the user that validation or the clock check raised; shown among the node's
// warnings. Written and read by several threads, so only through the accessors.
extern CCriticalSection cs_misc_warning;
extern std::string strMiscWarning GUARDED_BY(cs_misc_warning);
void SetMiscWarning(const std::string& strWarning);
std::string GetMiscWarning();

// Replaces both maps with the options of argv[1..], stopping at the first argument that is
// not an option.
void ParseParameters(int argc, const char* const argv[]);
// Turns "-nofoo" with value v into "-foo" with the opposite of v ("-nofoo" alone means "0").
void InterpretNegativeSetting(std::string& strKey, std::string& strValue);

// The readers. Every option they name must have a row in the option table (util/options.h), which gives its
// kind and default; naming an unknown option, reading it as the wrong kind or passing a default where the table
// has one (or none where it has none) is a programming error that stops the process with a message.
bool IsArgSet(const std::string& strArg);
// A copy of every value given for the option, empty when it was not given.
std::vector<std::string> GetArgs(const std::string& strArg);
// The value in force as text, or the table's default text.
std::string GetArg(const std::string& strArg);
// The value's leading decimal number (0 for text without one), saturated to 64 bits.
int64_t GetIntArg(const std::string& strArg);
// True for a bare option and for any value whose leading number is not 0.
bool GetBoolArg(const std::string& strArg);
// The same for options whose default depends on the network or on other options: the caller computes it.
int64_t GetIntArg(const std::string& strArg, int64_t nContextDefault);
bool GetBoolArg(const std::string& strArg, bool fContextDefault);
// Sets the value only when the user gave none; true when it was set. The multi-value map is
// left alone.
bool SoftSetArg(const std::string& strArg, const std::string& strValue);
bool SoftSetBoolArg(const std::string& strArg, bool fValue);
// Makes the option read as if given once with this value (tests and run-time overrides).
void ForceSetArg(const std::string& strArg, const std::string& strValue);

#endif // CORVANE_UTIL_UTIL_H
