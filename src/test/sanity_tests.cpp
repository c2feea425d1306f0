/*
 * Runs the platform sanity checks against the real library functions, which must pass, then feeds
 * the injectable versions in sanity_detail broken copy and character-access functions, each of
 * which must make its check return false.
 */
#include "compat/sanity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace {

TEST(SanityTest, ConformingPlatformPasses)
{
    EXPECT_TRUE(glibc_sanity_test());
    EXPECT_TRUE(glibcxx_sanity_test());
    EXPECT_TRUE(sanity_test_range_fmt());
}

// Leaves the last four bytes of dest unwritten.
void* CopyAllButLastElement(void* dest, const void* src, size_t n) { return std::memcpy(dest, src, n - 4); }
// Writes from the fifth byte of dest on, so its first four bytes are never set.
void* CopyOneElementLate(void* dest, const void* src, size_t n)
{
    return std::memcpy(static_cast<char*>(dest) + 4, src, n - 4);
}
void* CopySwappingFirstTwo(void* dest, const void* src, size_t n)
{
    std::memcpy(dest, src, n);
    char* p = static_cast<char*>(dest);
    char tmp[4];
    std::memcpy(tmp, p, 4);
    std::memcpy(p, p + 4, 4);
    std::memcpy(p + 4, tmp, 4);
    return dest;
}

TEST(SanityTest, FaultyMemcpyIsCaught)
{
    for (sanity_detail::CopyFunction copy : {CopyAllButLastElement, CopyOneElementLate, CopySwappingFirstTwo})
        EXPECT_FALSE(sanity_detail::glibc_sanity_test(copy));
}

char AtThrowsLogicError(const std::string&, size_t) { throw std::logic_error("bad index"); }
char AtThrowsInt(const std::string&, size_t) { throw 1; }
char AtReturnsGarbage(const std::string&, size_t) { return 'x'; }

TEST(SanityTest, StringAccessorThatMisreportsIsCaught)
{
    // AtThrowsInt throws something not derived from std::exception, so a check catching only that
    // type would let it escape here.
    for (sanity_detail::CharAtFunction at : {AtThrowsLogicError, AtThrowsInt, AtReturnsGarbage}) {
        EXPECT_FALSE(sanity_detail::sanity_test_range_fmt(at));
        EXPECT_FALSE(sanity_detail::glibcxx_sanity_test(at));
    }
}

} // namespace
