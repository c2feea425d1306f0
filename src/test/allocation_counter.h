// Counts the heap allocations of the calling thread, for tests of code that must not allocate. The test
// binary's global operator new does the counting; under AddressSanitizer, whose allocator must stay in
// place, nothing is counted and HeapAllocationsCounted() says so.
#ifndef CORVANE_TEST_ALLOCATION_COUNTER_H
#define CORVANE_TEST_ALLOCATION_COUNTER_H

#include <cstdint>

bool HeapAllocationsCounted();
// Allocations through operator new made by this thread so far.
uint64_t HeapAllocationCount();

#endif // CORVANE_TEST_ALLOCATION_COUNTER_H
