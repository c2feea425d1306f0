/*
 * Pins how CValidationState combines several outcomes. Scores of successive rejections are summed,
 * while code, reason, debug text and corruption flag come from the latest one. An error overrides
 * the rejected state before or after it. A table then fixes the text FormatStateMessage builds
 * from such a state.
 */
#include "node/validationstate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ValidationStateTest, RejectionsAddUpAndTheLastTextsWin)
{
    CValidationState state;
    // A value no sum here gives, so it shows that IsRejected leaves its argument alone when it
    // returns false.
    int nDoS = -1;
    EXPECT_TRUE(state.IsValid());
    EXPECT_FALSE(state.IsRejected(nDoS));
    EXPECT_EQ(nDoS, -1);

    // Reject returns its second argument, false here and true in the next call, whatever the
    // score.
    EXPECT_FALSE(state.Reject(10, false, REJECT_NONSTANDARD, "first", true, "first debug"));
    EXPECT_TRUE(state.IsCorruptionPossible());
    // Re-labelling an inner failure with score 0 keeps the inner score.
    EXPECT_TRUE(state.Reject(0, true, REJECT_CONSENSUS_INVALID, "relabelled"));
    EXPECT_FALSE(state.Reject(100, false, REJECT_DUPLICATE, "bad-txns-inputs-spent"));

    EXPECT_TRUE(state.IsRejected());
    EXPECT_TRUE(state.IsRejected(nDoS));
    // 10 + 0 + 100.
    EXPECT_EQ(nDoS, 110);
    EXPECT_FALSE(state.IsValid());
    EXPECT_FALSE(state.IsErrorMode());
    EXPECT_EQ(state.GetRejectCode(), REJECT_DUPLICATE);
    EXPECT_EQ(state.GetReason(), "bad-txns-inputs-spent");
    // The last call gave no debug text or corruption flag, so the defaults replace "first debug"
    // and true.
    EXPECT_EQ(state.GetDebugText(), "");
    EXPECT_FALSE(state.IsCorruptionPossible());
}

// Error mode is sticky: rejections after it still replace the texts but neither score nor
// leave it; an error after a rejection keeps the rejection's reason.
TEST(ValidationStateTest, ErrorModeIsSticky)
{
    struct Case {
        bool fRejectFirst;
        std::string strExpectedReason;
    };
    const Case cases[] = {{false, "out of disk space"}, {true, "bad-version"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strExpectedReason);
        CValidationState state;
        // With a rejection first, its reason must survive both errors; without one, the first
        // error's text becomes the reason and the second does not replace it.
        if (c.fRejectFirst) state.Reject(50, false, REJECT_OBSOLETE, "bad-version");
        EXPECT_FALSE(state.MarkError("out of disk space"));
        EXPECT_FALSE(state.MarkError("second error"));
        EXPECT_TRUE(state.IsErrorMode());
        EXPECT_FALSE(state.IsRejected());
        EXPECT_EQ(state.GetReason(), c.strExpectedReason);

        state.Reject(100, false, REJECT_CONSENSUS_INVALID, "bad-blk-sigops", true, "late");
        int nDoS = -1;
        EXPECT_TRUE(state.IsErrorMode());
        EXPECT_FALSE(state.IsValid());
        EXPECT_FALSE(state.IsRejected(nDoS));
        // Neither the earlier 50 nor this 100 is reported in error mode.
        EXPECT_EQ(nDoS, -1);
        EXPECT_EQ(state.GetRejectCode(), REJECT_CONSENSUS_INVALID);
        EXPECT_EQ(state.GetReason(), "bad-blk-sigops");
        EXPECT_EQ(state.GetDebugText(), "late");
        EXPECT_TRUE(state.IsCorruptionPossible());
    }
}

TEST(ValidationStateTest, FormatStateMessage)
{
    struct Case {
        unsigned int nCode;
        std::string strReason;
        std::string strDebug;
        std::string strExpected;
    };
    // The debug text follows a comma, which stays even when the reason is empty. Code 256 does not
    // fit in one byte, so a narrowed code would print as 0.
    const Case cases[] = {
        {REJECT_CONSENSUS_INVALID, "bad-txns-vin-empty", "", "bad-txns-vin-empty (code 16)"},
        {REJECT_CONSENSUS_INVALID, "bad-txnmrklroot", "hashMerkleRoot mismatch",
         "bad-txnmrklroot, hashMerkleRoot mismatch (code 16)"},
        {0, "", "Inputs unavailable", ", Inputs unavailable (code 0)"},
        {REJECT_FEE_ABSURD, "absurdly-high-fee", "", "absurdly-high-fee (code 256)"},
    };
    for (const Case& c : cases) {
        CValidationState state;
        state.Reject(0, false, c.nCode, c.strReason, false, c.strDebug);
        EXPECT_EQ(FormatStateMessage(state), c.strExpected);
    }
    // A fresh state has no texts and code 0, which leaves the leading space.
    EXPECT_EQ(FormatStateMessage(CValidationState()), " (code 0)");
}

} // namespace
