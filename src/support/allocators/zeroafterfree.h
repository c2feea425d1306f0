// Allocator of in-memory streams: every block is wiped before it goes back to the heap, so no stale message, key or
// wallet record stays in freed memory. Stateless; any thread may use any instance.
#ifndef CORVANE_SUPPORT_ALLOCATORS_ZEROAFTERFREE_H
#define CORVANE_SUPPORT_ALLOCATORS_ZEROAFTERFREE_H

#include "support/cleanse.h"

#include <cstddef>
#include <memory>

template <typename T> struct zero_after_free_allocator {
    typedef T value_type;

    zero_after_free_allocator() noexcept = default;
    template <typename U> zero_after_free_allocator(const zero_after_free_allocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (p != nullptr) memory_cleanse(p, sizeof(T) * n);
        std::allocator<T>().deallocate(p, n);
    }
};

template <typename T, typename U>
bool operator==(const zero_after_free_allocator<T>&, const zero_after_free_allocator<U>&) noexcept
{
    return true;
}

template <typename T, typename U>
bool operator!=(const zero_after_free_allocator<T>&, const zero_after_free_allocator<U>&) noexcept
{
    return false;
}

#endif // CORVANE_SUPPORT_ALLOCATORS_ZEROAFTERFREE_H
