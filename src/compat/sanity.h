// Start-up self-tests of the platform's C and C++ standard libraries: each returns true when
// the library behaves as the program expects, and start-up refuses to run on false. Stateless;
// callable from any thread.
#ifndef CORVANE_COMPAT_SANITY_H
#define CORVANE_COMPAT_SANITY_H

#include <cstddef>
#include <string>

// memcpy of a 4,100-byte block through memcpy_int.
bool glibc_sanity_test();
// Character widening and narrowing, the list container, and out-of-range reporting.
bool glibcxx_sanity_test();

// The platform's memcpy behind a call of its own, so that the compiler cannot put inline code
// of its own in place of the copy under test.
void* memcpy_int(void* dest, const void* src, size_t n);
// True only when reading past the end of a string raises std::out_of_range.
bool sanity_test_range_fmt();

// The same tests with the primitive under test passed in, so that a faulty one can be tried.
namespace sanity_detail {
typedef void* (*CopyFunction)(void* dest, const void* src, size_t n);
typedef char (*CharAtFunction)(const std::string& str, size_t pos);

bool glibc_sanity_test(CopyFunction copy);
bool glibcxx_sanity_test(CharAtFunction at);
bool sanity_test_range_fmt(CharAtFunction at);
} // namespace sanity_detail

#endif // CORVANE_COMPAT_SANITY_H
