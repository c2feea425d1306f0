// CCheckQueue: a pool of threads that runs one block's deferred checks in parallel. Any number
// of worker threads sit in Loop(false) for good; the thread that awaits a block's result joins in
// through CCheckQueueControl, one block at a time. All members are guarded by one mutex.
#ifndef CORVANE_CHECKQUEUE_H
#define CORVANE_CHECKQUEUE_H

#include "util/sync.h"
#include "util/threadsafety.h"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cassert>
#include <vector>

template <typename T> class CCheckQueueControl;

// T is a check: a default-constructible, swappable object whose call operator returns true
// when the check passed. Checks are only ever swapped, never copied.
template <typename T> class CCheckQueue
{
public:
    // nBatchSizeIn is the most checks one thread takes under the lock at a time.
    explicit CCheckQueue(unsigned int nBatchSizeIn)
        : nWaiting(0), nMembers(0), fAllValid(true), nUnfinished(0), fQuitting(false), nMaxBatch(nBatchSizeIn)
    {
    }
    // Neither stops nor joins the worker threads: they must have left Loop before.
    ~CCheckQueue() = default;
    CCheckQueue(const CCheckQueue&) = delete;
    CCheckQueue& operator=(const CCheckQueue&) = delete;

    // Body of a worker (fMaster false), which waits for work and never returns unless asked to
    // quit, or of the master (fMaster true), which returns whether every check of the block
    // passed once none is left unfinished. Every wait is a boost interruption point.
    bool Loop(bool fMaster);

    // Moves the checks into the queue, leaving default-constructed checks behind in vChecks.
    void Add(std::vector<T>& vChecks);

private:
    friend class CCheckQueueControl<T>;
    typedef CWaitLock QueueLock;

    // Between blocks: every member is waiting, nothing is left over and no failure is pending.
    bool IsIdle();
    // Size of the next batch: the queue is shared among every thread that may still take from
    // it, so that all of them run dry at about the same time.
    unsigned int NextBatchSize() const EXCLUSIVE_LOCKS_REQUIRED(mutexQueue);
    static bool RunBatch(std::vector<T>& vBatch, bool fOk);

    CWaitableCriticalSection mutexQueue;
    boost::condition_variable cvWorker;
    boost::condition_variable cvMaster;
    // Taken from the back.
    std::vector<T> vQueue GUARDED_BY(mutexQueue);
    // Threads waiting on either condition variable.
    int nWaiting GUARDED_BY(mutexQueue);
    // Threads inside Loop: the workers for good, the master while it waits for its block.
    int nMembers GUARDED_BY(mutexQueue);
    // False once a check failed since the master last returned.
    bool fAllValid GUARDED_BY(mutexQueue);
    // Checks added and not yet run or skipped.
    unsigned int nUnfinished GUARDED_BY(mutexQueue);
    // Lets workers return once the queue is empty; the node ends them by interruption instead.
    bool fQuitting GUARDED_BY(mutexQueue);
    const unsigned int nMaxBatch; // constant after construction
};

template <typename T> bool CCheckQueue<T>::IsIdle()
{
    LOCK(mutexQueue);
    return nWaiting == nMembers && nUnfinished == 0 && fAllValid;
}

template <typename T> void CCheckQueue<T>::Add(std::vector<T>& vChecks)
{
    LOCK(mutexQueue);
    for (T& check : vChecks) {
        vQueue.emplace_back();
        check.swap(vQueue.back());
    }
    nUnfinished += vChecks.size();
    // Wakes no more sleepers than there are checks for: a worker woken for nothing costs the adding thread a
    // context switch and takes the lock from the others.
    if (vChecks.size() >= static_cast<size_t>(nWaiting)) {
        cvWorker.notify_all();
    } else {
        for (size_t i = 0; i < vChecks.size(); i++)
            cvWorker.notify_one();
    }
}

template <typename T> unsigned int CCheckQueue<T>::NextBatchSize() const
{
    const unsigned int nShare = vQueue.size() / (unsigned int)(nMembers + nWaiting + 1);
    return std::max(1U, std::min(nMaxBatch, nShare));
}

// Runs the batch outside the lock, stopping at the first failure: the rest of a failed block's
// checks would change nothing. Skipped checks still count as finished.
template <typename T> bool CCheckQueue<T>::RunBatch(std::vector<T>& vBatch, bool fOk)
{
    for (T& check : vBatch) {
        if (!fOk) break;
        fOk = check();
    }
    return fOk;
}

template <typename T> bool CCheckQueue<T>::Loop(bool fMaster)
{
    boost::condition_variable& cond = fMaster ? cvMaster : cvWorker;
    std::vector<T> vBatch;
    vBatch.reserve(nMaxBatch);
    unsigned int nPrevious = 0;
    bool fOk = true;
    bool fFirst = true;
    while (true) {
        {
            QueueLock lock(mutexQueue);
            if (fFirst) {
                nMembers++;
                fFirst = false;
            } else {
                fAllValid &= fOk;
                nUnfinished -= nPrevious;
                if (nUnfinished == 0 && !fMaster) cvMaster.notify_one();
            }
            while (vQueue.empty()) {
                if ((fMaster || fQuitting) && nUnfinished == 0) {
                    nMembers--;
                    const bool fResult = fAllValid;
                    if (fMaster) fAllValid = true;
                    return fResult;
                }
                nWaiting++;
                cond.wait(lock);
                nWaiting--;
            }
            nPrevious = NextBatchSize();
            for (unsigned int i = 0; i < nPrevious; i++) {
                vBatch.emplace_back();
                vBatch.back().swap(vQueue.back());
                vQueue.pop_back();
            }
            fOk = fAllValid;
        }
        fOk = RunBatch(vBatch, fOk);
        // Freed outside the lock: a check may own sizeable data.
        vBatch.clear();
    }
}

// The scope of one block's checks on a queue (or on none, when the caller runs its checks
// itself). Belongs to the thread that made it; only one may exist per queue at a time.
template <typename T> class CCheckQueueControl
{
public:
    explicit CCheckQueueControl(CCheckQueue<T>* pQueueIn) : pQueue(pQueueIn), fWaited(false)
    {
        if (pQueue != nullptr) {
            // The previous block's checks must all be gone before this block's start.
            const bool isIdle = pQueue->IsIdle();
            assert(isIdle);
        }
    }
    // Leaves the queue idle for the next block even when the caller gave up on this one early.
    // A pending interruption of the thread must not escape a destructor, so it waits with
    // interruption disabled and the interruption stays pending for the next interruption point.
    ~CCheckQueueControl()
    {
        if (!fWaited) {
            boost::this_thread::disable_interruption noInterruption;
            Complete();
        }
    }
    CCheckQueueControl(const CCheckQueueControl&) = delete;
    CCheckQueueControl& operator=(const CCheckQueueControl&) = delete;

    // Without a queue the checks stay where they are.
    void Add(std::vector<T>& vChecks)
    {
        if (pQueue != nullptr) pQueue->Add(vChecks);
    }

    // Works through the queue in the calling thread until every check added is done; true when
    // all passed. An interruption point while it waits for other threads' batches.
    bool Complete()
    {
        if (pQueue == nullptr) return true;
        const bool fResult = pQueue->Loop(true);
        fWaited = true;
        return fResult;
    }
    // The name block connection uses for Complete.
    bool Wait() { return Complete(); }

private:
    CCheckQueue<T>* const pQueue; // borrowed; may be null
    bool fWaited;
};

#endif // CORVANE_CHECKQUEUE_H
