#include "support/cleanse.h"

#include <cstring>

void memory_cleanse(void* ptr, size_t len)
{
    if (len == 0) return;
    std::memset(ptr, 0, len);
    // The barrier makes the compiler assume the zeroed memory is read afterwards, so the
    // memset above is never removed as a dead store.
    __asm__ __volatile__("" : : "r"(ptr) : "memory");
}
