// The elliptic-curve contexts for one test suite: a fixture that signs or verifies derives from WithECC<Base>,
// which starts the signing context and a verification handle before the suite's first test and stops them after
// its last, so that suites of other files start from none.
#ifndef CORVANE_TEST_ECC_SUITE_H
#define CORVANE_TEST_ECC_SUITE_H

#include "primitives/key.h"
#include "primitives/pubkey.h"

#include <memory>

template <class Base> class WithECC : public Base
{
    static std::unique_ptr<ECCVerifyHandle>& Handle()
    {
        static std::unique_ptr<ECCVerifyHandle> handle;
        return handle;
    }

protected:
    static void SetUpTestSuite()
    {
        ECC_Start();
        Handle() = std::make_unique<ECCVerifyHandle>();
    }
    static void TearDownTestSuite()
    {
        Handle().reset();
        ECC_Stop();
    }
};

#endif // CORVANE_TEST_ECC_SUITE_H
