/*
 * Moves a verdict between valid, rejected and error, with error as the final mode, and turns it
 * into text for the log.
 */
#include "node/validationstate.h"

#include "util/tinyformat.h"

bool CValidationState::Reject(int nDoSScoreIn, bool fResult, unsigned int nRejectCodeIn, const std::string& strReasonIn,
                              bool fCorruptionPossibleIn, const std::string& strDebugTextIn)
{
    nRejectCode = nRejectCodeIn;
    strReason = strReasonIn;
    fCorruptionPossible = fCorruptionPossibleIn;
    strDebugText = strDebugTextIn;
    if (nMode == VALIDATION_ERROR) return fResult;
    // Two rejections scoring 10 and 50 leave 60.
    nDoSScore += nDoSScoreIn;
    nMode = VALIDATION_INVALID;
    return fResult;
}

bool CValidationState::MarkError(const std::string& strReasonIn)
{
    if (nMode == VALIDATION_VALID) strReason = strReasonIn;
    nMode = VALIDATION_ERROR;
    return false;
}

bool CValidationState::IsRejected(int& nDoSScoreOut) const
{
    // The output stays untouched unless the state is rejected, so test the result before reading
    // it.
    if (!IsRejected()) return false;
    nDoSScoreOut = nDoSScore;
    return true;
}

std::string FormatStateMessage(const CValidationState& state)
{
    const std::string& strDebug = state.GetDebugText();
    // The code prints in decimal: REJECT_CONSENSUS_INVALID (0x10) shows as "code 16".
    return strprintf("%s%s (code %i)", state.GetReason(), strDebug.empty() ? "" : ", " + strDebug,
                     state.GetRejectCode());
}
