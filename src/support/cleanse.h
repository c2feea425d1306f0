// Zeroing of secret memory that the compiler may not optimise away.
#ifndef CORVANE_SUPPORT_CLEANSE_H
#define CORVANE_SUPPORT_CLEANSE_H

#include <cstddef>

void memory_cleanse(void* ptr, size_t len);

#endif // CORVANE_SUPPORT_CLEANSE_H
