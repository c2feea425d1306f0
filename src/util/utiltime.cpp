#include "util/utiltime.h"

#include <boost/thread/thread.hpp>

#include <atomic>
#include <cassert>
#include <chrono>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

namespace {

// Set by start-up and by an RPC call while other threads read it; 0 means "not mocked".
std::atomic<int64_t> nMockTime{0};

int64_t WallClockMicros()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

} // namespace

int64_t GetTime()
{
    const int64_t nMock = nMockTime.load();
    if (nMock != 0) return nMock;
    const int64_t now = static_cast<int64_t>(time(nullptr));
    assert(now > 0);
    return now;
}

void SetMockTime(int64_t nMockTimeIn) { nMockTime.store(nMockTimeIn); }

int64_t GetTimeMillis()
{
    const int64_t now = WallClockMicros() / 1000;
    assert(now > 0);
    return now;
}

int64_t GetTimeMicros()
{
    const int64_t now = WallClockMicros();
    assert(now > 0);
    return now;
}

int64_t GetLogTimeMicros()
{
    const int64_t nMock = nMockTime.load();
    if (nMock != 0) return nMock * 1000000;
    return GetTimeMicros();
}

void MilliSleep(int64_t n)
{
    // sleep_for may return at once for a non-positive duration without looking at a pending
    // interruption, so look first.
    boost::this_thread::interruption_point();
    if (n > 0) boost::this_thread::sleep_for(boost::chrono::milliseconds(n));
}

std::string DateTimeStrFormat(const char* pszFormat, int64_t nTime)
{
    const time_t t = static_cast<time_t>(nTime);
    struct tm tmUtc;
    if (gmtime_r(&t, &tmUtc) == nullptr) return std::string();
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << std::put_time(&tmUtc, pszFormat);
    return stream.str();
}
