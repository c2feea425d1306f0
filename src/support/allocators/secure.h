// Allocator for containers that hold secrets: their storage is locked in RAM while allocated
// and wiped before it is given back (also the old storage a growing container leaves behind).
// Stateless; usable from any thread, since the page manager it calls is thread-safe.
#ifndef CORVANE_SUPPORT_ALLOCATORS_SECURE_H
#define CORVANE_SUPPORT_ALLOCATORS_SECURE_H

#include "support/cleanse.h"
#include "support/lockedpool.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Upstream is the allocator that provides the raw storage; only tests choose another one.
template <typename T, typename Upstream = std::allocator<T>> struct secure_allocator {
    typedef T value_type;
    template <typename U> struct rebind {
        typedef secure_allocator<U, typename std::allocator_traits<Upstream>::template rebind_alloc<U>> other;
    };

    secure_allocator() noexcept = default;
    template <typename U, typename UpstreamU> secure_allocator(const secure_allocator<U, UpstreamU>&) noexcept {}

    T* allocate(std::size_t n)
    {
        T* p = Upstream().allocate(n);
        LockedPageManager::Instance().LockRange(p, n * sizeof(T));
        return p;
    }

    void deallocate(T* p, std::size_t n) noexcept
    {
        if (p != nullptr) {
            memory_cleanse(p, n * sizeof(T));
            LockedPageManager::Instance().UnlockRange(p, n * sizeof(T));
        }
        Upstream().deallocate(p, n);
    }

    template <typename U, typename UpstreamU> bool operator==(const secure_allocator<U, UpstreamU>&) const noexcept
    {
        return true;
    }
    template <typename U, typename UpstreamU> bool operator!=(const secure_allocator<U, UpstreamU>&) const noexcept
    {
        return false;
    }
};

// A text (a passphrase) whose heap storage is locked and wiped. Text short enough to live
// inside the string object itself is not on the heap and is neither locked nor wiped: reserve
// capacity before filling one to keep a passphrase on the heap.
typedef std::basic_string<char, std::char_traits<char>, secure_allocator<char>> SecureString;

// Bytes of a secret: a master key, a decrypted private key, a wallet record that may hold one.
typedef std::vector<unsigned char, secure_allocator<unsigned char>> CKeyingMaterial;

#endif // CORVANE_SUPPORT_ALLOCATORS_SECURE_H
