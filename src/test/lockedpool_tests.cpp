/*
 * Checks that page locks are counted per page and that secret storage is wiped before it is given
 * back. The manager tests drive a locker that records its calls, so the exact page addresses
 * locked and unlocked can be compared with the ranges passed in. The allocator tests work on the
 * process-wide manager instead, so they compare its page count with the value read at their start
 * and not with zero. An upstream allocator with static counters looks at each returned buffer and
 * notes any byte that is still set.
 */
#include "support/allocators/secure.h"
#include "support/lockedpool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr size_t TEST_PAGE = 4096;

// Records what the manager asks of the operating system; addresses are never dereferenced.
struct CLockLog {
    std::vector<uintptr_t> vLocked;
    std::vector<uintptr_t> vUnlocked;
};

// The log is held by pointer, so a test can still read the records after the locker has been
// handed to the manager.
struct CRecordingLocker {
    CLockLog* pLog;
    bool fSucceed;
    bool Lock(const void* addr, size_t len)
    {
        // The manager has to ask page by page: a range over two pages means two calls of 4096
        // bytes, not one of 8192.
        EXPECT_EQ(len, TEST_PAGE);
        pLog->vLocked.push_back(reinterpret_cast<uintptr_t>(addr));
        return fSucceed;
    }
    bool Unlock(const void* addr, size_t len)
    {
        EXPECT_EQ(len, TEST_PAGE);
        pLog->vUnlocked.push_back(reinterpret_cast<uintptr_t>(addr));
        return fSucceed;
    }
};

const void* At(uintptr_t address) { return reinterpret_cast<const void*>(address); }

class LockedPageManagerTest : public ::testing::TestWithParam<bool>
{
protected:
    // Must stay declared before the manager, which is given its address; members are destroyed in
    // reverse order, so the log outlives it.
    CLockLog log;
    LockedPageManagerBase<CRecordingLocker> manager{TEST_PAGE, CRecordingLocker{&log, GetParam()}};
};

// Whether the system grants the lock or refuses it, the counts behave the same.
INSTANTIATE_TEST_SUITE_P(LockerAnswers, LockedPageManagerTest, ::testing::Bool());

TEST_P(LockedPageManagerTest, SecretsOnOnePageShareOneLock)
{
    const uintptr_t page = 0x40000;
    manager.LockRange(At(page + 64), 32);
    manager.LockRange(At(page + 128), 32);
    EXPECT_EQ(log.vLocked, std::vector<uintptr_t>{page});
    EXPECT_EQ(manager.GetLockedPageCount(), 1u);

    manager.UnlockRange(At(page + 64), 32);
    EXPECT_TRUE(log.vUnlocked.empty()) << "the second secret still lies on the page";
    manager.UnlockRange(At(page + 128), 32);
    EXPECT_EQ(log.vUnlocked, std::vector<uintptr_t>{page});
    EXPECT_EQ(manager.GetLockedPageCount(), 0u);
}

TEST_P(LockedPageManagerTest, RangeCountsOnEveryPageItTouches)
{
    const uintptr_t page = 0x40000;
    // Bytes 0x40ff0 to 0x4100f, so 16 of them lie on each page.
    manager.LockRange(At(page + TEST_PAGE - 16), 32);   // straddles two pages
    // The range ends right at 0x42000, and that page must not be counted; an end taken as
    // inclusive would log a third address.
    manager.LockRange(At(page + TEST_PAGE), TEST_PAGE); // exactly the second page
    EXPECT_EQ(log.vLocked, (std::vector<uintptr_t>{page, page + TEST_PAGE}));

    manager.UnlockRange(At(page + TEST_PAGE - 16), 32);
    // The second page was counted twice and drops to one here, so only the first page is released.
    EXPECT_EQ(log.vUnlocked, std::vector<uintptr_t>{page});
    manager.UnlockRange(At(page + TEST_PAGE), TEST_PAGE);
    EXPECT_EQ(log.vUnlocked, (std::vector<uintptr_t>{page, page + TEST_PAGE}));
}

TEST_P(LockedPageManagerTest, EmptyRangeChangesNothing)
{
    manager.LockRange(At(0x40000), 0);
    // Nothing was locked at this address, so an empty range has to return before any page is
    // looked up.
    manager.UnlockRange(At(0x50000), 0);
    EXPECT_TRUE(log.vLocked.empty());
    EXPECT_TRUE(log.vUnlocked.empty());
    EXPECT_EQ(manager.GetLockedPageCount(), 0u);
}

TEST(LockedPageManagerDeathTest, UnlockingWhatWasNeverLockedStops)
{
    CLockLog log;
    LockedPageManagerBase<CRecordingLocker> manager(TEST_PAGE, CRecordingLocker{&log, true});
    // The statement runs in a child process, and the pattern is matched against what that child
    // writes to standard error.
    EXPECT_DEATH(manager.UnlockRange(At(0x40000), 1), "histogram.end");
}

// Upstream allocator that checks, whenever storage comes back, that it was wiped first.
struct CWipeAudit {
    static size_t nReleased;
    static size_t nReleasedDirty;
};
size_t CWipeAudit::nReleased = 0;
size_t CWipeAudit::nReleasedDirty = 0;

template <typename T> struct CAuditingAllocator {
    typedef T value_type;
    CAuditingAllocator() = default;
    template <typename U> CAuditingAllocator(const CAuditingAllocator<U>&) {}
    T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, size_t n)
    {
        const auto* pBytes = reinterpret_cast<const unsigned char*>(p);
        ++CWipeAudit::nReleased;
        // Covers the whole allocation, including spare capacity that never held an element, and
        // has to run before the memory is freed.
        if (std::any_of(pBytes, pBytes + n * sizeof(T), [](unsigned char c) { return c != 0; })) {
            ++CWipeAudit::nReleasedDirty;
        }
        std::allocator<T>().deallocate(p, n);
    }
    // Instances hold no state, so storage from one can be freed through another.
    bool operator==(const CAuditingAllocator&) const { return true; }
    bool operator!=(const CAuditingAllocator&) const { return false; }
};

template <typename T> using CAuditedSecureVector = std::vector<T, secure_allocator<T, CAuditingAllocator<T>>>;

TEST(SecureAllocatorTest, StorageIsLockedWhileHeldAndWipedBeforeRelease)
{
    LockedPageManager& pages = LockedPageManager::Instance();
    const size_t nPagesBefore = pages.GetLockedPageCount();
    CWipeAudit::nReleased = CWipeAudit::nReleasedDirty = 0;
    {
        CAuditedSecureVector<unsigned char> vchSecret;
        for (int i = 0; i < 5000; ++i)
            vchSecret.push_back(0xa5); // grows through several buffers
        // At least 5000 bytes span two or more pages, but a page that was already locked does not
        // raise the count, so only one more is required.
        EXPECT_GE(pages.GetLockedPageCount(), nPagesBefore + 1);
    }
    EXPECT_GT(CWipeAudit::nReleased, 1u) << "growing released old buffers";
    EXPECT_EQ(CWipeAudit::nReleasedDirty, 0u);
    EXPECT_EQ(pages.GetLockedPageCount(), nPagesBefore);
}

TEST(SecureAllocatorTest, RebindKeepsTheUpstreamOfTheNewType)
{
    typedef std::allocator_traits<secure_allocator<char, CAuditingAllocator<char>>>::rebind_alloc<long> Rebound;
    // The default rebind of allocator_traits replaces just the first template argument, which
    // would leave an upstream for char beneath an allocator for long.
    static_assert(std::is_same<Rebound, secure_allocator<long, CAuditingAllocator<long>>>::value, "");
    SecureString strPass;
    strPass.reserve(64);
    strPass.assign(40, 'p');
    EXPECT_EQ(strPass, SecureString(40, 'p'));
}

TEST(SecureAllocatorTest, LockedObjectIsWipedWhenUnlocked)
{
    LockedPageManager& pages = LockedPageManager::Instance();
    const size_t nPagesBefore = pages.GetLockedPageCount();
    std::array<unsigned char, 32> keydata;
    keydata.fill(0x5a);
    LockObject(keydata);
    EXPECT_GE(pages.GetLockedPageCount(), nPagesBefore + 1);
    UnlockObject(keydata);
    EXPECT_EQ(keydata, (std::array<unsigned char, 32>{}));
    EXPECT_EQ(pages.GetLockedPageCount(), nPagesBefore);
}

// Made before the page manager exists, so destroyed after any ordinary static made later.
std::vector<unsigned char, secure_allocator<unsigned char>> g_vchStaticSecret;

TEST(SecureAllocatorDeathTest, StaticSecretIsReleasedCleanlyAtExit)
{
    // std::exit runs the static destructors in the child, so the buffer is released there; exit
    // code 0 shows that this did not abort.
    EXPECT_EXIT(
        {
            g_vchStaticSecret.assign(100, 0x77);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
