#include "util/timedata.h"

#include "util/sync.h"
#include "util/threadsafety.h"
#include "util/utiltime.h"

namespace {

struct CTimeOffsetState {
    CCriticalSection cs_nTimeOffset;
    int64_t nTimeOffset GUARDED_BY(cs_nTimeOffset) = 0;
};

// Built on first use rather than as a global, so that objects built during static
// initialisation in other files may already read the clock.
CTimeOffsetState& TimeOffsetState()
{
    static CTimeOffsetState state;
    return state;
}

} // namespace

int64_t GetTimeOffset()
{
    CTimeOffsetState& state = TimeOffsetState();
    LOCK(state.cs_nTimeOffset);
    return state.nTimeOffset;
}

int64_t GetAdjustedTime() { return GetTime() + GetTimeOffset(); }

void SetTimeOffset(int64_t nOffset)
{
    CTimeOffsetState& state = TimeOffsetState();
    LOCK(state.cs_nTimeOffset);
    state.nTimeOffset = nOffset;
}
