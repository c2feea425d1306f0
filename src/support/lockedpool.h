// Keeps memory pages that hold secrets locked in RAM, so that no secret is written to swap.
// Pages are reference counted: many small secrets share one locked page. One process-wide
// manager serves every thread; its mutex serialises each lock and unlock, system calls included.
#ifndef CORVANE_SUPPORT_LOCKEDPOOL_H
#define CORVANE_SUPPORT_LOCKEDPOOL_H

#include "support/cleanse.h"
#include "util/sync.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

// Counts, per page, the live locked ranges that touch it, and asks the back end to lock a
// page when its count leaves zero and to unlock it when the count returns to zero.
// Locker offers bool Lock(const void*, size_t) and bool Unlock(const void*, size_t).
template <class Locker> class LockedPageManagerBase
{
public:
    explicit LockedPageManagerBase(size_t page_sizeIn, Locker lockerIn = Locker())
        : locker(lockerIn), page_size(page_sizeIn), page_mask(~(page_sizeIn - 1))
    {
        assert(!(page_size & (page_size - 1)));
    }
    LockedPageManagerBase(const LockedPageManagerBase&) = delete;
    LockedPageManagerBase& operator=(const LockedPageManagerBase&) = delete;

    void LockRange(const void* p, size_t size)
    {
        LOCK(mutex);
        if (size == 0) return;
        ForEachPage(p, size, [this](uintptr_t page) EXCLUSIVE_LOCKS_REQUIRED(mutex) {
            auto it = histogram.find(page);
            if (it != histogram.end()) {
                ++it->second;
                return;
            }
            // A refusal (say, above the locked-memory limit) leaves the secret usable in
            // ordinary memory; the page is counted all the same so the unlock stays balanced.
            locker.Lock(reinterpret_cast<const void*>(page), page_size);
            histogram.emplace(page, 1);
        });
    }

    void UnlockRange(const void* p, size_t size)
    {
        LOCK(mutex);
        if (size == 0) return;
        ForEachPage(p, size, [this](uintptr_t page) EXCLUSIVE_LOCKS_REQUIRED(mutex) {
            auto it = histogram.find(page);
            assert(it != histogram.end()); // unlocking a range that was never locked
            if (--it->second > 0) return;
            locker.Unlock(reinterpret_cast<const void*>(page), page_size);
            histogram.erase(it);
        });
    }

    // Number of pages currently held locked (counted, whatever the back end answered).
    size_t GetLockedPageCount()
    {
        LOCK(mutex);
        return histogram.size();
    }

private:
    template <typename Fn> void ForEachPage(const void* p, size_t size, Fn fn) EXCLUSIVE_LOCKS_REQUIRED(mutex)
    {
        const uintptr_t base = reinterpret_cast<uintptr_t>(p);
        const uintptr_t last_page = (base + size - 1) & page_mask;
        // Compared for equality, not order, so a range ending in the top page cannot wrap.
        for (uintptr_t page = base & page_mask;; page += page_size) {
            fn(page);
            if (page == last_page) break;
        }
    }

    Locker locker GUARDED_BY(mutex);
    CWaitableCriticalSection mutex;
    const size_t page_size; // constant after construction
    const size_t page_mask; // constant after construction
    std::map<uintptr_t, int32_t> histogram GUARDED_BY(mutex);
};

// The operating system's page locking. Stateless.
class MemoryPageLocker
{
public:
    bool Lock(const void* addr, size_t len);
    bool Unlock(const void* addr, size_t len);
};

// The one process-wide manager, built on first use. It is never destroyed: secrets held by
// static objects are released during exit, possibly after every other static is gone.
class LockedPageManager : public LockedPageManagerBase<MemoryPageLocker>
{
public:
    static LockedPageManager& Instance()
    {
        std::call_once(LockedPageManager::init_flag, LockedPageManager::CreateInstance);
        return *LockedPageManager::_instance;
    }

private:
    LockedPageManager();
    static void CreateInstance();

    static LockedPageManager* _instance;
    static std::once_flag init_flag;
};

// Locks the pages under a fixed-size secret held inside an object.
template <typename T> void LockObject(const T& t) { LockedPageManager::Instance().LockRange(&t, sizeof(T)); }

// Wipes the secret, then releases its pages. Call once for every LockObject of t.
template <typename T> void UnlockObject(T& t)
{
    memory_cleanse(&t, sizeof(T));
    LockedPageManager::Instance().UnlockRange(&t, sizeof(T));
}

#endif // CORVANE_SUPPORT_LOCKEDPOOL_H
