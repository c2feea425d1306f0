// The lock types of the whole system: CCriticalSection (the recursive mutex behind every
// named lock), its scope guard CMutexLock, the plain waitable mutex, and the counting
// semaphore that bounds outbound connections.
//
// Process-wide lock order (take earlier locks first, never the other way round):
//   cs_main -> wallet (cs_wallet) -> memory pool (mempool.cs) -> block-file bookkeeping
//   (cs_LastBlockFile)
//   cs_main -> cs_vNodes
//   wallet -> key store (cs_KeyStore) -> wallet database environment (bitdb.cs_env)
// The locked-page pool (support/lockedpool.h), the address-manager, ban-list and proxy locks
// and cs_args are leaves: nothing else is taken while one of them is held. Nothing checks the
// order at run time; the declarations carry it as ACQUIRED_BEFORE/ACQUIRED_AFTER where the
// other lock is visible, and clang's analysis (contrib/check_thread_safety.py) checks those
// within each function.
#ifndef CORVANE_SYNC_H
#define CORVANE_SYNC_H

#include "util/threadsafety.h"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/lock_types.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/recursive_mutex.hpp>

// A mutex type that clang's thread-safety analysis knows as a lock.
template <typename PARENT> class LOCKABLE AnnotatedMixin : public PARENT
{
public:
    void lock() EXCLUSIVE_LOCK_FUNCTION() { PARENT::lock(); }
    void unlock() UNLOCK_FUNCTION() { PARENT::unlock(); }
    bool try_lock() EXCLUSIVE_TRYLOCK_FUNCTION(true) { return PARENT::try_lock(); }
};

// Recursive: a thread holding it may take it again (and must release it as often).
typedef AnnotatedMixin<boost::recursive_mutex> CCriticalSection;
// Plain mutex, for waiting on a condition variable.
typedef AnnotatedMixin<boost::mutex> CWaitableCriticalSection;

namespace sync_detail {
// Locks or tries once; an error of the platform mutex is a programming error.
void LockOrAbort(boost::recursive_mutex& mutex);
bool TryLockOrAbort(boost::recursive_mutex& mutex);
void LockOrAbort(boost::mutex& mutex);
bool TryLockOrAbort(boost::mutex& mutex);
} // namespace sync_detail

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
        } else {
            sync_detail::LockOrAbort(m_mutex);
            m_fOwns = true;
        }
    }
    ~CMutexLock() UNLOCK_FUNCTION()
    {
        if (m_fOwns) m_mutex.unlock();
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

#endif // CORVANE_SYNC_H
