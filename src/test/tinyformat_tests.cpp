/*
 * Checks the text strprintf returns for printf-style formats and the exception it throws when
 * format and arguments disagree. One test compares a table of results with the expected strings;
 * the other makes bad calls one at a time. The two share no state, so their order does not matter.
 */
#include "util/tinyformat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

enum class Colour { RED = 3 };
enum Plain { PLAIN_SEVEN = 7 };

TEST(TinyformatTest, PrintfConventions)
{
    struct Case {
        std::string strGot;
        std::string strWant;
    };
    // The lowest 64-bit value has no positive counterpart, so printing it by negating it first
    // would overflow.
    const int64_t nMin = std::numeric_limits<int64_t>::min();
    // A star takes its width or precision from the argument before the value: 4, 1 gives three
    // spaces and a 1, and precision 1 turns 2.25, an exact tie in binary, into 2.2.
    const Case cases[] = {
        {strprintf("%d", 42), "42"},
        {strprintf("%5d|%-5d|%05d", 42, 42, -42), "   42|42   |-0042"},
        {strprintf("%+d % d % d", 5, 5, -5), "+5  5 -5"},
        {strprintf("%x %X %#x %08x", 255, 255, 255, 0xabcU), "ff FF 0xff 00000abc"},
        {strprintf("%o", 8), "10"},
        {strprintf("%.3f %e %g", 3.14159, 1500.0, 0.0001), "3.142 1.500000e+03 0.0001"},
        {strprintf("%s %s %s", std::string("str"), "cstr", 17), "str cstr 17"},
        {strprintf("%.2s|%10s|%-4s|", "abcdef", "right", "l"), "ab|     right|l   |"},
        {strprintf("%c%c", 'A', 66), "AB"},
        {strprintf("%d %s", (unsigned char)200, 'z'), "200 z"},
        {strprintf("%d", nMin), "-9223372036854775808"},
        {strprintf("%u %lu %llu %zu", 1u, 2ul, 3ull, (size_t)4), "1 2 3 4"},
        {strprintf("%d %s", Colour::RED, PLAIN_SEVEN), "3 7"},
        {strprintf("%*d|%-*d|%.*f", 4, 1, 3, 2, 1, 2.25), "   1|2  |2.2"},
        {strprintf("100%% done"), "100% done"},
        {strprintf("%s", true), "1"},
        {strprintf("%s", (const char*)nullptr), "(null)"},
        {strprintf(std::string("%s-%s"), "a", "b"), "a-b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.strGot, c.strWant);
}

TEST(TinyformatTest, MismatchThrowsRuntimeError)
{
    EXPECT_THROW(strprintf("%d %d", 1), tinyformat::format_error);
    EXPECT_THROW(strprintf("%d", 1, 2), tinyformat::format_error);
    EXPECT_THROW(strprintf("%", 1), tinyformat::format_error);
    EXPECT_THROW(strprintf("%y", 1), tinyformat::format_error);
    // The star needs an integer width, which a string cannot supply.
    EXPECT_THROW(strprintf("%*d", "x", 1), tinyformat::format_error);
    try {
        strprintf("%s %s", "one");
        FAIL() << "no exception";
    } catch (const std::runtime_error&) {
        // format_error must be catchable as a runtime error
    }
}

} // namespace
