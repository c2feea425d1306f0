/*
 * Checks at run time that threads take locks in a consistent order, and wraps the boost mutexes
 * and a counting semaphore. EnterCritical compares each blocking lock with those in the thread's
 * own stack and with a process-wide table of orders seen so far; finding the opposite order there
 * produces a report, which by default ends the process. LeaveCritical shrinks the stack and
 * DeleteLock the table. CSemaphoreGrant holds at most one unit of a CSemaphore and remembers
 * whether it does.
 */
#include "util/sync.h"

#include "util/logging.h"
#include "util/tinyformat.h"

#include <boost/thread/exceptions.hpp>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace sync_detail {

namespace {

// The text pointers are kept, not copied, and recorded stacks stay in the order table, so the
// texts must live as long as the process, as string literals do.
struct CLockSite {
    const void* cs;
    const char* pszName;
    const char* pszFile;
    int nLine;
    bool fTry;
};
typedef std::vector<CLockSite> LockStack;

// The locks the thread holds, innermost last. A fixed array, so that nothing needs destroying
// when the thread ends (static destructors may still take locks after the main thread's
// thread-local objects are gone).
const int MAX_HELD_LOCKS = 256;
struct CHeldLocks {
    CLockSite sites[MAX_HELD_LOCKS];
    int nCount;
};
// Being thread-local it starts zeroed, with nCount 0, and needs no mutex.
thread_local CHeldLocks heldLocks;

// Every order seen, (earlier, later) -> the lock stack of the thread that first showed it.
// Guarded by a plain std::mutex, which the check itself does not watch. Never freed, so that
// locks destroyed during static destruction can still be forgotten.
struct CLockOrders {
    std::mutex mutex;
    std::map<std::pair<const void*, const void*>, LockStack> mapOrders;
    // Lets DeleteLock find the pairs where a lock came later without walking the whole map; both
    // containers must change together.
    std::set<std::pair<const void*, const void*>> setByLater; // (later, earlier) of every pair
    PotentialDeadlockHandler handler = nullptr;
};
CLockOrders& Orders()
{
    static CLockOrders* pOrders = new CLockOrders();
    return *pOrders;
}

std::string SiteText(const CLockSite& site)
{
    return strprintf("%s %s:%d%s", site.pszName, site.pszFile, site.nLine, site.fTry ? " (try)" : "");
}

// In each stack (1) marks the lock taken first and (2) the one taken after it. With A then B
// recorded and B then A now, the old stack shows A (1), B (2) and the current one B (1), A (2).
std::string StackText(const LockStack& stack, const void* csFirst, const void* csSecond)
{
    std::string str;
    for (const CLockSite& site : stack) {
        const char* pszMark = site.cs == csFirst ? " (1)" : site.cs == csSecond ? " (2)" : "";
        str += " " + SiteText(site) + pszMark + "\n";
    }
    return str;
}

void DefaultDeadlockHandler(const std::string& strReport)
{
    fprintf(stderr, "%s", strReport.c_str());
    fflush(stderr);
    LogPrintStr(strReport);
    abort();
}

} // namespace

// A try lock cannot wait, so it skips the order check, but it still joins the stack and later
// blocking locks are ordered after it.
void EnterCritical(const void* cs, const char* pszName, const char* pszFile, int nLine, bool fTry)
{
    CHeldLocks& held = heldLocks;
    const CLockSite site{cs, pszName, pszFile, nLine, fTry};
    std::string strReport;
    PotentialDeadlockHandler handler = nullptr;
    if (!fTry) {
        CLockOrders& orders = Orders();
        std::lock_guard<std::mutex> guard(orders.mutex);
        for (int i = 0; i < held.nCount; i++) {
            const void* csHeld = held.sites[i].cs;
            if (csHeld == cs) break; // taken again: the thread already passed every order below
            const std::pair<const void*, const void*> order(csHeld, cs);
            if (orders.mapOrders.count(order)) continue;
            LockStack stack(held.sites, held.sites + held.nCount);
            stack.push_back(site);
            // A pair is recorded only if its reverse is absent, so the table never holds both
            // directions. If the handler returns, the same inversion is reported again next time.
            const auto itReverse = orders.mapOrders.find(std::make_pair(cs, csHeld));
            if (itReverse != orders.mapOrders.end()) {
                strReport = "POTENTIAL DEADLOCK DETECTED\nPrevious lock order was:\n" +
                            StackText(itReverse->second, cs, csHeld) + "Current lock order is:\n" +
                            StackText(stack, csHeld, cs);
                handler = orders.handler ? orders.handler : DefaultDeadlockHandler;
                break;
            }
            orders.mapOrders.emplace(order, std::move(stack));
            orders.setByLater.insert(std::make_pair(cs, csHeld));
        }
    }
    if (held.nCount == MAX_HELD_LOCKS) {
        fprintf(stderr, "Lock-order check: more than %d locks held by one thread at %s:%d\n", MAX_HELD_LOCKS, pszFile,
                nLine);
        abort();
    }
    held.sites[held.nCount++] = site;
    // Reported outside the table's mutex: the default handler logs, and the log takes locks.
    if (handler) handler(strReport);
}

// Searches from the innermost entry, so a lock held twice loses its latest one, and locks may be
// released in any order: with A, B, C held, releasing B moves C down and leaves A, C.
void LeaveCritical(const void* cs)
{
    CHeldLocks& held = heldLocks;
    for (int i = held.nCount - 1; i >= 0; i--) {
        if (held.sites[i].cs != cs) continue;
        for (int j = i; j + 1 < held.nCount; j++)
            held.sites[j] = held.sites[j + 1];
        held.nCount--;
        return;
    }
}

// A later lock may be created at the same address and would otherwise inherit this one's orders.
void DeleteLock(const void* cs)
{
    CLockOrders& orders = Orders();
    std::lock_guard<std::mutex> guard(orders.mutex);
    // Orders where cs came first, then those where it came later.
    const std::pair<const void*, const void*> first(cs, nullptr);
    // The null second member sorts before other addresses, so the walk starts at the first pair
    // beginning with cs.
    for (auto it = orders.mapOrders.lower_bound(first); it != orders.mapOrders.end() && it->first.first == cs;) {
        orders.setByLater.erase(std::make_pair(it->first.second, it->first.first));
        it = orders.mapOrders.erase(it);
    }
    for (auto it = orders.setByLater.lower_bound(first); it != orders.setByLater.end() && it->first == cs;) {
        orders.mapOrders.erase(std::make_pair(it->second, it->first));
        it = orders.setByLater.erase(it);
    }
}

// A null handler brings back the default one.
void SetPotentialDeadlockHandler(PotentialDeadlockHandler handler)
{
    CLockOrders& orders = Orders();
    std::lock_guard<std::mutex> guard(orders.mutex);
    orders.handler = handler;
}

std::string LocksHeld()
{
    const CHeldLocks& held = heldLocks;
    std::string str;
    for (int i = 0; i < held.nCount; i++)
        str += SiteText(held.sites[i]) + "\n";
    return str;
}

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
    // Tested again after each wake, since a wake can be spurious or another thread may have taken
    // the unit first.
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
    // Set only after the wait returns, so a wait ended by thread interruption leaves the grant
    // empty.
    m_fHaveGrant = true;
}

void CSemaphoreGrant::Release()
{
    if (!m_fHaveGrant) return;
    m_sem->post();
    m_fHaveGrant = false;
}

// Also true when the unit was already held.
bool CSemaphoreGrant::TryAcquire()
{
    if (!m_fHaveGrant && m_sem->try_wait()) m_fHaveGrant = true;
    return m_fHaveGrant;
}

// The target first gives back its own unit; the moved one changes hands without touching the
// semaphore's count. This grant is left without a semaphore and must not acquire again until
// another is moved into it.
void CSemaphoreGrant::MoveTo(CSemaphoreGrant& grant)
{
    grant.Release();
    grant.m_sem = m_sem;
    grant.m_fHaveGrant = m_fHaveGrant;
    m_sem = nullptr;
    m_fHaveGrant = false;
}
