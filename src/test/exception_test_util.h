// The text of the error a call throws, for the tests that hold an error's message to the one the code promises.
// A plain function; any thread.
#ifndef CORVANE_TEST_EXCEPTION_TEST_UTIL_H
#define CORVANE_TEST_EXCEPTION_TEST_UTIL_H

#include <string>

// What ThrownMessage gives for a call that returns: no message an error of the code could carry.
inline const std::string NOTHING_THROWN = "(nothing thrown)";

// The message of the Error that f throws, or NOTHING_THROWN when it returns; an error of another type goes on up,
// so that the test fails on it.
template <typename Error, typename F> std::string ThrownMessage(F&& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return NOTHING_THROWN;
}

#endif // CORVANE_TEST_EXCEPTION_TEST_UTIL_H
