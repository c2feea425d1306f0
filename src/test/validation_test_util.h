// What a test expects of a check that answers true or false and fills a validation state, and the one comparison
// of the two, for the tests of transaction, script, header and admission checks. Plain values; any thread.
#ifndef CORVANE_TEST_VALIDATION_TEST_UTIL_H
#define CORVANE_TEST_VALIDATION_TEST_UTIL_H

#include "node/validationstate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

// Passed, or refused with a misbehaviour score, a reject code and a reason; the debug text is compared only where
// a test names one.
struct CVerdict {
    bool fValid;
    int nScore;
    unsigned int nCode;
    std::string strReason;
    std::optional<std::string> strDebugText = std::nullopt;
};

inline const CVerdict VALID{true, 0, 0, ""};

inline CVerdict Invalid(int nScore, unsigned int nCode, const std::string& strReason)
{
    return CVerdict{false, nScore, nCode, strReason};
}

// A pass leaves a valid state with no score, code or reason; a refusal leaves all three as expected.
inline void ExpectVerdict(bool fResult, const CValidationState& state, const CVerdict& expected)
{
    EXPECT_EQ(fResult, expected.fValid);
    EXPECT_EQ(state.IsValid(), expected.fValid);
    int nScore = 0;
    EXPECT_EQ(state.IsRejected(nScore), !expected.fValid);
    EXPECT_EQ(nScore, expected.nScore);
    EXPECT_EQ(state.GetRejectCode(), expected.nCode);
    EXPECT_EQ(state.GetReason(), expected.strReason);
    if (expected.strDebugText) {
        EXPECT_EQ(state.GetDebugText(), *expected.strDebugText);
    }
}

#endif // CORVANE_TEST_VALIDATION_TEST_UTIL_H
