#include "compat/sanity.h"

#include <cstdint>
#include <cstring>

// Kept out of inlining and interprocedural constant propagation, so that the platform's own
// memcpy does the copy with a length it cannot see in advance.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((noipa))
#else
__attribute__((noinline))
#endif
void* memcpy_int(void* dest, const void* src, size_t n)
{
    return std::memcpy(dest, src, n);
}

namespace {

// An odd length, so that the copy ends off any word or vector boundary.
const unsigned int MEMCPY_TEST_ELEMENTS = 1025;

bool sanity_test_memcpy(sanity_detail::CopyFunction copy)
{
    uint32_t memcpy_test[MEMCPY_TEST_ELEMENTS];
    uint32_t memcpy_verify[MEMCPY_TEST_ELEMENTS] = {};
    for (unsigned int i = 0; i != MEMCPY_TEST_ELEMENTS; ++i)
        memcpy_test[i] = i;

    copy(memcpy_verify, memcpy_test, sizeof(memcpy_test));

    for (unsigned int i = 0; i != MEMCPY_TEST_ELEMENTS; ++i) {
        if (memcpy_verify[i] != i) return false;
    }
    return true;
}

} // namespace

bool sanity_detail::glibc_sanity_test(CopyFunction copy) { return sanity_test_memcpy(copy); }

bool glibc_sanity_test() { return sanity_detail::glibc_sanity_test(memcpy_int); }
