// The fuzz program's entry points: picks the target named by the program's name or FUZZ and hands it each input.
#include "test/fuzz/fuzz.h"

#include <cstring>
#include <map>

namespace {

struct CTarget {
    fuzz::TestOneInputFn pTestOneInput;
    fuzz::InitializeFn pInit;
};

std::map<std::string, CTarget>& Targets()
{
    static std::map<std::string, CTarget> mapTargets;
    return mapTargets;
}

fuzz::TestOneInputFn g_pTestOneInput = nullptr;

} // namespace

fuzz::CTargetRegistration::CTargetRegistration(const char* pszName, TestOneInputFn pTestOneInput, InitializeFn pInit)
{
    Targets()[pszName] = CTarget{pTestOneInput, pInit};
}

// Read by the leak checker at start-up. The genesis blocks of the three networks live in the static chain parameters,
// the test chain's blocks of the node targets in the harness; the checker misses the pointers to their longer
// scripts (a script keeps its heap pointer unaligned), so it reports those as leaked, at exit or after any input that
// keeps memory. Neither is a leak of any reader.
extern "C" const char* __lsan_default_suppressions() { return "leak:CreateGenesisBlock\nleak:ReadFixtureChain\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const char* pszEnv = std::getenv("FUZZ");
    const char* pszProgram = std::strrchr((*argv)[0], '/');
    const std::string strName = pszEnv != nullptr ? pszEnv : pszProgram != nullptr ? pszProgram + 1 : (*argv)[0];
    const auto it = Targets().find(strName);
    if (it == Targets().end()) {
        std::fprintf(stderr, "no fuzz target \"%s\"; start the program under a target's name or set FUZZ to one of:\n",
                     strName.c_str());
        for (const auto& entry : Targets())
            std::fprintf(stderr, "  %s\n", entry.first.c_str());
        std::exit(2);
    }
    g_pTestOneInput = it->second.pTestOneInput;
    if (it->second.pInit != nullptr) it->second.pInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_pTestOneInput(data, size);
    return 0;
}
