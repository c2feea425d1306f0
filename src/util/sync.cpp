#include "util/sync.h"

#include <boost/thread/exceptions.hpp>

#include <cassert>
#include <cerrno>

namespace sync_detail {

namespace {
template <typename M> void Lock(M& mutex)
{
    for (;;) {
        try {
            mutex.lock();
            return;
        } catch (const boost::lock_error& e) {
            if (e.code().value() == EINTR) continue;
            assert(!"mutex lock failed");
        }
    }
}

template <typename M> bool TryLock(M& mutex)
{
    for (;;) {
        try {
            return mutex.try_lock();
        } catch (const boost::lock_error& e) {
            if (e.code().value() == EINTR) continue;
            assert(!"mutex try_lock failed");
            return false;
        }
    }
}
} // namespace

void LockOrAbort(boost::recursive_mutex& mutex) { Lock(mutex); }
bool TryLockOrAbort(boost::recursive_mutex& mutex) { return TryLock(mutex); }
void LockOrAbort(boost::mutex& mutex) { Lock(mutex); }
bool TryLockOrAbort(boost::mutex& mutex) { return TryLock(mutex); }

} // namespace sync_detail

void CSemaphore::wait()
{
    boost::unique_lock<boost::mutex> lock(m_mutex);
    while (m_nValue < 1)
        m_condition.wait(lock);
    m_nValue--;
}

bool CSemaphore::try_wait()
{
    boost::unique_lock<boost::mutex> lock(m_mutex);
    if (m_nValue < 1) return false;
    m_nValue--;
    return true;
}

void CSemaphore::post()
{
    {
        boost::unique_lock<boost::mutex> lock(m_mutex);
        m_nValue++;
    }
    m_condition.notify_one();
}

CSemaphoreGrant::CSemaphoreGrant(CSemaphore& sema, bool fTry) : m_sem(&sema), m_fHaveGrant(false)
{
    if (fTry)
        TryAcquire();
    else
        Acquire();
}

void CSemaphoreGrant::Acquire()
{
    if (m_fHaveGrant) return;
    m_sem->wait();
    m_fHaveGrant = true;
}

void CSemaphoreGrant::Release()
{
    if (!m_fHaveGrant) return;
    m_sem->post();
    m_fHaveGrant = false;
}

bool CSemaphoreGrant::TryAcquire()
{
    if (!m_fHaveGrant && m_sem->try_wait()) m_fHaveGrant = true;
    return m_fHaveGrant;
}

void CSemaphoreGrant::MoveTo(CSemaphoreGrant& grant)
{
    grant.Release();
    grant.m_sem = m_sem;
    grant.m_fHaveGrant = m_fHaveGrant;
    m_sem = nullptr;
    m_fHaveGrant = false;
}
