// CValidationState: the verdict a validation step leaves for its caller when it returns false:
// a broken rule (with a misbehaviour score, a reject code and reason), or a local error.
// Belongs to the thread that made it; it has no lock.
#ifndef CORVANE_NODE_VALIDATIONSTATE_H
#define CORVANE_NODE_VALIDATIONSTATE_H

#include <string>

// Reject codes. Codes below 256 reach peers as one byte in reject messages; the others are
// internal and never sent. Code 0 marks a rejection that sends no reject message of its own.
static const unsigned int REJECT_MALFORMED = 0x01;
static const unsigned int REJECT_CONSENSUS_INVALID = 0x10;
static const unsigned int REJECT_OBSOLETE = 0x11;
static const unsigned int REJECT_DUPLICATE = 0x12;
static const unsigned int REJECT_NONSTANDARD = 0x40;
static const unsigned int REJECT_FEE_TOO_LOW = 0x42;
static const unsigned int REJECT_INTERNAL = 0x100;
static const unsigned int REJECT_FEE_ABSURD = REJECT_INTERNAL;
static const unsigned int REJECT_KNOWN_ALREADY = 0x101;
static const unsigned int REJECT_POOL_CONFLICT = 0x102;

class CValidationState
{
public:
    // Records a rejection and returns fResult (callers pass false and return it). The texts are
    // always overwritten; the score adds up, except in error mode, which nothing leaves.
    bool Reject(int nDoSScoreIn, bool fResult, unsigned int nRejectCodeIn, const std::string& strReasonIn,
                bool fCorruptionPossibleIn = false, const std::string& strDebugTextIn = "");
    // A local failure (disk, database) that says nothing about the object. The reason is taken
    // only by a state that is still valid, so the first verdict's reason stays. Returns false.
    bool MarkError(const std::string& strReasonIn);

    bool IsValid() const { return nMode == VALIDATION_VALID; }
    bool IsRejected() const { return nMode == VALIDATION_INVALID; }
    // Also gives the summed score, when rejected.
    bool IsRejected(int& nDoSScoreOut) const;
    bool IsErrorMode() const { return nMode == VALIDATION_ERROR; }

    unsigned int GetRejectCode() const { return nRejectCode; }
    const std::string& GetReason() const { return strReason; }
    const std::string& GetDebugText() const { return strDebugText; }
    // The object may have been damaged in transit, so its hash must not be marked bad for good.
    bool IsCorruptionPossible() const { return fCorruptionPossible; }

private:
    enum ValidationMode {
        VALIDATION_VALID = 0,
        VALIDATION_INVALID = 1,
        VALIDATION_ERROR = 2,
    };

    ValidationMode nMode = VALIDATION_VALID;
    int nDoSScore = 0;
    std::string strReason;
    unsigned int nRejectCode = 0;
    bool fCorruptionPossible = false;
    std::string strDebugText;
};

// The log text of a state: "<reason>[, <debug text>] (code <n>)".
std::string FormatStateMessage(const CValidationState& state);

#endif // CORVANE_NODE_VALIDATIONSTATE_H
