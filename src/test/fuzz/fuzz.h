// Shared pieces of the fuzz targets. Each target is one libFuzzer entry point that hands the fuzzer's bytes to one
// of the node's readers and checks what must hold for any input: the reader either produces a value or fails with
// its own error, and a value it produced reads back the same once written.
#ifndef CORVANE_TEST_FUZZ_FUZZ_H
#define CORVANE_TEST_FUZZ_FUZZ_H

#include "primitives/serialize.h"
#include "primitives/streams.h"
#include "util/logging.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// A broken invariant is a finding: report it and abort, so that libFuzzer keeps the input.
#define FUZZ_ASSERT(cond)                                                                                              \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond);                          \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

namespace fuzz {

typedef void (*TestOneInputFn)(const uint8_t* data, size_t size);
typedef void (*InitializeFn)();

// Every target is linked into one fuzz program and registers itself under its name (its file's name); the program
// runs the target named by the name it was started under (a link named after the target, as the build makes) or
// by the FUZZ environment variable. pInit runs once before the first input.
struct CTargetRegistration {
    CTargetRegistration(const char* pszName, TestOneInputFn pTestOneInput, InitializeFn pInit);
};

// No debug.log is opened, and what the node logs before one is would pile up in memory over millions of inputs.
static const bool fLogOff = (fPrintToDebugLog = false, true);

typedef std::vector<unsigned char> Bytes;

inline Bytes ToBytes(const uint8_t* data, size_t size) { return Bytes(data, data + size); }

inline std::string ToString(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

template <typename T> Bytes Serialized(const T& obj, int nType, int nVersion)
{
    CDataStream ss(nType, nVersion);
    ss << obj;
    return Bytes(ss.begin(), ss.end());
}

// Reads one T from the front of the stream; false when the reader reports malformed or short input.
template <typename T> bool TryRead(CDataStream& ss, T& obj)
{
    try {
        ss >> obj;
    } catch (const std::ios_base::failure&) {
        return false;
    }
    return true;
}

// What is read, written and read again must write the same bytes: a reader and writer that disagree corrupt
// records that pass through the node (a relayed transaction, a rewritten database entry).
template <typename T> void CheckRewriteStable(const T& obj, int nType, int nVersion)
{
    const Bytes vchFirst = Serialized(obj, nType, nVersion);
    CDataStream ss(vchFirst, nType, nVersion);
    T objAgain;
    ss >> objAgain; // what we wrote ourselves must read
    FUZZ_ASSERT(ss.empty());
    FUZZ_ASSERT(Serialized(objAgain, nType, nVersion) == vchFirst);
}

// The compressed output form keeps amounts below this bound exactly; the node never stores larger ones, and a
// damaged record that decodes to one does not write back to the same bytes.
static const uint64_t COMPRESSIBLE_AMOUNT_END = 2049638230412172403ULL;

template <typename TxOut> bool AmountsCompressible(const std::vector<TxOut>& vout)
{
    for (const TxOut& txout : vout)
        if (!txout.IsNull() && (txout.nValue < 0 || static_cast<uint64_t>(txout.nValue) >= COMPRESSIBLE_AMOUNT_END))
            return false;
    return true;
}

// The common target body for a record type: read it from the bytes and check the rewrite.
template <typename T> bool ReadAndRewrite(const uint8_t* data, size_t size, int nType, int nVersion, T& obj)
{
    CDataStream ss(data, data + size, nType, nVersion);
    if (!TryRead(ss, obj)) return false;
    CheckRewriteStable(obj, nType, nVersion);
    return true;
}

} // namespace fuzz

// Defines a target; its body reads the input from data and size.
#define FUZZ_TARGET_INIT(name, init)                                                                                   \
    static void FuzzTarget_##name(const uint8_t* data, size_t size);                                                   \
    static const fuzz::CTargetRegistration registration_##name(#name, FuzzTarget_##name, init);                        \
    static void FuzzTarget_##name(const uint8_t* data, size_t size)
#define FUZZ_TARGET(name) FUZZ_TARGET_INIT(name, nullptr)

#endif // CORVANE_TEST_FUZZ_FUZZ_H
