#include "compat/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ConfigureAllocator()
{
#if defined(__GLIBC__)
    // Setting the threshold also ends the allocator's own adjustment of it and of the trim threshold.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(ALLOCATOR_MAP_SIZE));
#endif
}

void ReleaseFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
