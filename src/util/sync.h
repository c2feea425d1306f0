// The lock types of the whole system: CCriticalSection (the recursive mutex behind every
// named lock), its scope guard CMutexLock, the plain waitable mutex, and the counting
// semaphore that bounds outbound connections.
//
// Process-wide lock order (take earlier locks first, never the other way round):
//   cs_main -> wallet (cs_walletData) -> memory pool (mempool.cs) -> block-file bookkeeping
//   (cs_LastBlockFile)
//   a peer's cs_recvQueue -> cs_main -> cs_vNodes -> a peer's cs_invQueues
//   a peer's cs_recvQueue -> its cs_sendQueue -> cs_totalBytesSent; cs_main -> a peer's cs_sendQueue
//   wallet -> key store (cs_KeyStore) -> wallet database environment (bitdb.cs_env)
// The network layer never takes cs_main while it holds cs_vNodes, and the socket thread only
// tries a peer's locks while it holds cs_vNodes. The locked-page pool (support/lockedpool.h),
// the address-manager, ban-list, whitelist, local-address, one-shot, added-node and proxy locks
// and cs_args are leaves: nothing else is taken while one of them is held. The declarations
// carry the order as ACQUIRED_BEFORE/ACQUIRED_AFTER where the other lock is visible, and
// clang's analysis (contrib/check_thread_safety.py) checks those within each function.
//
// A build with CORVANE_DEBUG_LOCKORDER (the Debug build type turns it on) also checks the
// order at run time, across functions and threads: every blocking LOCK records which locks the
// thread already holds, and the first time two locks are seen taken in both orders the process
// stops with both lock stacks, before the deadlock can happen. A try-lock never waits, so it
// adds no order of its own.
#ifndef CORVANE_UTIL_SYNC_H
#define CORVANE_UTIL_SYNC_H

#include "util/threadsafety.h"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/lock_types.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include <string>

// A mutex type that clang's thread-safety analysis knows as a lock.
template <typename PARENT> class LOCKABLE AnnotatedMixin : public PARENT
{
public:
    AnnotatedMixin() = default;
#ifdef CORVANE_DEBUG_LOCKORDER
    ~AnnotatedMixin();
#endif
    void lock() EXCLUSIVE_LOCK_FUNCTION() { PARENT::lock(); }
    void unlock() UNLOCK_FUNCTION() { PARENT::unlock(); }
    bool try_lock() EXCLUSIVE_TRYLOCK_FUNCTION(true) { return PARENT::try_lock(); }
};

// Recursive: a thread holding it may take it again (and must release it as often).
typedef AnnotatedMixin<boost::recursive_mutex> CCriticalSection;
// Plain mutex, for waiting on a condition variable.
typedef AnnotatedMixin<boost::mutex> CWaitableCriticalSection;

namespace sync_detail {
// The run-time lock-order check (compiled in every build, so tests can drive it; the lock
// guards call it only under CORVANE_DEBUG_LOCKORDER). Before a blocking take of cs the calling
// thread's held locks are each recorded as taken before cs; a pair already recorded the other
// way round is a potential deadlock, reported through the handler. Entering a lock the thread
// already holds (recursion) records nothing.
void EnterCritical(const void* cs, const char* pszName, const char* pszFile, int nLine, bool fTry);
void LeaveCritical(const void* cs);
// Forgets every order that names cs: a destroyed lock's address may be reused by a new one.
void DeleteLock(const void* cs);
// Receives the report of a potential deadlock (both lock stacks, one per line). The default
// writes it to standard error and the log and aborts; tests install their own. Null restores
// the default.
typedef void (*PotentialDeadlockHandler)(const std::string& strReport);
void SetPotentialDeadlockHandler(PotentialDeadlockHandler handler);
// The locks the calling thread holds, innermost last, as "name file:line" lines.
std::string LocksHeld();

// Locks or tries once; an error of the platform mutex is a programming error.
void LockOrAbort(boost::recursive_mutex& mutex);
bool TryLockOrAbort(boost::recursive_mutex& mutex);
void LockOrAbort(boost::mutex& mutex);
bool TryLockOrAbort(boost::mutex& mutex);
} // namespace sync_detail

#ifdef CORVANE_DEBUG_LOCKORDER
template <typename PARENT> AnnotatedMixin<PARENT>::~AnnotatedMixin() { sync_detail::DeleteLock(this); }
#endif

// Scope guard over one mutex: holds it until the end of the scope, or, with fTry, makes a
// single attempt and tells through operator bool whether it got the lock.
template <typename Mutex> class SCOPED_LOCKABLE CMutexLock
{
public:
    CMutexLock(Mutex& mutexIn, const char* pszName, const char* pszFile, int nLine, bool fTry = false)
        EXCLUSIVE_LOCK_FUNCTION(mutexIn)
        : m_mutex(mutexIn), m_fOwns(false)
    {
        (void)pszName;
        (void)pszFile;
        (void)nLine;
        if (fTry) {
            m_fOwns = sync_detail::TryLockOrAbort(m_mutex);
#ifdef CORVANE_DEBUG_LOCKORDER
            if (m_fOwns) sync_detail::EnterCritical(&m_mutex, pszName, pszFile, nLine, true);
#endif
        } else {
#ifdef CORVANE_DEBUG_LOCKORDER
            sync_detail::EnterCritical(&m_mutex, pszName, pszFile, nLine, false);
#endif
            sync_detail::LockOrAbort(m_mutex);
            m_fOwns = true;
        }
    }
    ~CMutexLock() UNLOCK_FUNCTION()
    {
        if (!m_fOwns) return;
        m_mutex.unlock();
#ifdef CORVANE_DEBUG_LOCKORDER
        sync_detail::LeaveCritical(&m_mutex);
#endif
    }
    CMutexLock(const CMutexLock&) = delete;
    CMutexLock& operator=(const CMutexLock&) = delete;

    explicit operator bool() const { return m_fOwns; }

private:
    Mutex& m_mutex;
    bool m_fOwns;
};

typedef CMutexLock<CCriticalSection> CCriticalBlock;

// Scope guard over a waitable mutex that a condition variable can wait on. The analysis counts
// the mutex as held for the whole scope: a wait gives it up and takes it back inside the call,
// so guarded data may have changed across a wait but is never touched without the mutex.
// unlock and lock give it up and take it back within the scope.
class SCOPED_LOCKABLE CWaitLock : public boost::unique_lock<boost::mutex>
{
public:
    explicit CWaitLock(CWaitableCriticalSection& mutexIn) EXCLUSIVE_LOCK_FUNCTION(mutexIn)
        : boost::unique_lock<boost::mutex>(mutexIn)
    {
    }
    ~CWaitLock() UNLOCK_FUNCTION() {}
    CWaitLock(const CWaitLock&) = delete;
    CWaitLock& operator=(const CWaitLock&) = delete;

    void lock() EXCLUSIVE_LOCK_FUNCTION() { boost::unique_lock<boost::mutex>::lock(); }
    void unlock() UNLOCK_FUNCTION() { boost::unique_lock<boost::mutex>::unlock(); }
};

#define CORVANE_PASTE(x, y) x##y
#define CORVANE_PASTE2(x, y) CORVANE_PASTE(x, y)
#define CORVANE_UNIQUE_NAME(name) CORVANE_PASTE2(name, __COUNTER__)

#define LOCK(cs)                                                                                                       \
    CMutexLock<typename std::decay<decltype(cs)>::type> CORVANE_UNIQUE_NAME(criticalblock)(cs, #cs, __FILE__, __LINE__)
#define LOCK2(cs1, cs2)                                                                                                \
    CMutexLock<typename std::decay<decltype(cs1)>::type> CORVANE_UNIQUE_NAME(criticalblock1)(cs1, #cs1, __FILE__,      \
                                                                                             __LINE__);                \
    CMutexLock<typename std::decay<decltype(cs2)>::type> CORVANE_UNIQUE_NAME(criticalblock2)(cs2, #cs2, __FILE__,      \
                                                                                             __LINE__)
#define TRY_LOCK(cs, name) CMutexLock<typename std::decay<decltype(cs)>::type> name(cs, #cs, __FILE__, __LINE__, true)

// Counting semaphore without an upper bound. Waiting is an interruption point.
class CSemaphore
{
public:
    explicit CSemaphore(int nInit) : m_nValue(nInit) {}
    CSemaphore(const CSemaphore&) = delete;
    CSemaphore& operator=(const CSemaphore&) = delete;

    void wait();
    bool try_wait();
    void post();

private:
    boost::condition_variable m_condition;
    boost::mutex m_mutex;
    int m_nValue;
};

// Holds at most one unit of a semaphore and gives it back when destroyed.
class CSemaphoreGrant
{
public:
    CSemaphoreGrant() : m_sem(nullptr), m_fHaveGrant(false) {}
    explicit CSemaphoreGrant(CSemaphore& sema, bool fTry = false);
    ~CSemaphoreGrant() { Release(); }
    CSemaphoreGrant(const CSemaphoreGrant&) = delete;
    CSemaphoreGrant& operator=(const CSemaphoreGrant&) = delete;

    void Acquire();
    void Release();
    bool TryAcquire();
    // Moves this holder's unit (if any) into grant, after grant gives back its own.
    void MoveTo(CSemaphoreGrant& grant);

    explicit operator bool() const { return m_fHaveGrant; }

private:
    CSemaphore* m_sem;
    bool m_fHaveGrant;
};

#endif // CORVANE_UTIL_SYNC_H
