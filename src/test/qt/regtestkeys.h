// The signing context and the regtest network for the life of one test class of the graphical wallet, held as a
// member of the class: its tests make keys and addresses, which need both. The runner makes each test class just
// before it runs and destroys it after (test_main.cpp), so only one holds the context at a time. A class that also
// verifies signatures declares its ECCVerifyHandle after this member, so that the handle goes first.
#ifndef CORVANE_TEST_QT_REGTESTKEYS_H
#define CORVANE_TEST_QT_REGTESTKEYS_H

#include "consensus/chainparams.h"
#include "primitives/key.h"

namespace qttest {

class RegtestKeys
{
public:
    RegtestKeys()
    {
        ECC_Start();
        SelectParams("regtest");
    }
    ~RegtestKeys() { ECC_Stop(); }
    RegtestKeys(const RegtestKeys&) = delete;
    RegtestKeys& operator=(const RegtestKeys&) = delete;
};

} // namespace qttest

#endif // CORVANE_TEST_QT_REGTESTKEYS_H
