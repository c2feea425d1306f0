// The system's clocks: wall-clock seconds (replaceable by a mock time for tests and the
// regression-test network), milliseconds and microseconds, an interruptible sleep and UTC
// formatting. Every function may be called from any thread.
#ifndef CORVANE_UTIL_UTILTIME_H
#define CORVANE_UTIL_UTILTIME_H

#include <cstdint>
#include <string>

// Seconds since 1970-01-01 00:00:00 UTC, or the mock time when one is set.
int64_t GetTime();
// The latest mock time whose microseconds still fit in 64 bits.
static const int64_t MAX_MOCK_TIME = INT64_MAX / 1000000;
// Makes GetTime return nMockTimeIn (0 to MAX_MOCK_TIME) from now on; 0 returns to the real clock.
void SetMockTime(int64_t nMockTimeIn);
// Wall-clock milliseconds and microseconds since 1970; never mocked and not monotonic, so an
// interval measured across a clock step can be negative.
int64_t GetTimeMillis();
int64_t GetTimeMicros();
// Microseconds for log stamps: the mock time when one is set, else GetTimeMicros.
int64_t GetLogTimeMicros();
// Sleeps on the monotonic clock. An interruption point: throws boost::thread_interrupted when
// the thread is interrupted before or during the sleep, even for n <= 0.
void MilliSleep(int64_t n);
// nTime as UTC text in the strftime-style format, in the classic locale whatever the
// process's locale settings; empty when the time has no calendar form.
std::string DateTimeStrFormat(const char* pszFormat, int64_t nTime);

#endif // CORVANE_UTIL_UTILTIME_H
