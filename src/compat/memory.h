// The C library's allocator, where the program steers it: which blocks it maps on their own, and giving free
// memory back to the system. Stateless; callable from any thread.
#ifndef CORVANE_COMPAT_MEMORY_H
#define CORVANE_COMPAT_MEMORY_H

#include <cstddef>

// Blocks of at least this size get a mapping of their own, returned to the system when they are freed.
static const size_t ALLOCATOR_MAP_SIZE = 1 << 20;

// Called once at the start of the program, before its threads. By default the allocator raises the size from which
// it maps blocks to that of every mapped block freed, up to 32 MiB, and with it the free space it keeps at the top
// of each thread's arena, up to 64 MiB: after one large request every HTTP worker that serves one would keep as much
// for good. A fixed size keeps both where they start. A no-op where the C library has no such setting.
void ConfigureAllocator();

// Returns the allocator's free pages inside every thread's arena to the system: memory freed in the middle of a
// heap stays resident otherwise. Costs a walk over the free lists; a no-op where the C library has no such call.
void ReleaseFreeMemory();

#endif // CORVANE_COMPAT_MEMORY_H
