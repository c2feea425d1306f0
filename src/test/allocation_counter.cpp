#include "test/allocation_counter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local uint64_t nAllocations = 0;
} // namespace

uint64_t HeapAllocationCount() { return nAllocations; }

#if defined(__SANITIZE_ADDRESS__)

bool HeapAllocationsCounted() { return false; }

#else

bool HeapAllocationsCounted() { return true; }

// The other forms of new and delete in libstdc++ forward to these two; the array and nothrow forms are
// therefore counted as well, and every block is released by free, which matches malloc.
void* operator new(std::size_t nSize)
{
    ++nAllocations;
    for (;;) {
        if (void* p = std::malloc(nSize == 0 ? 1 : nSize)) return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

#endif
