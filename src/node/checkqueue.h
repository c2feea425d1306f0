// CCheckQueue: a pool of threads that runs the deferred checks of blocks in parallel. Any number of worker threads
// sit in Loop() for good. Each block's checks form a job of their own, opened and awaited through one
// CCheckQueueControl by the thread that connects the block. Several jobs may be open at once (the next block is
// connected while the one before it still verifies), each with its own result; workers take checks from the oldest
// job first, so that jobs end in about the order they were opened, and a thread awaiting its own job runs other
// jobs' checks one at a time while the last of its own are in other hands. All members are guarded by one mutex.
#ifndef CORVANE_NODE_CHECKQUEUE_H
#define CORVANE_NODE_CHECKQUEUE_H

#include "util/sync.h"
#include "util/threadsafety.h"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <list>
#include <vector>

template <typename T> class CCheckQueueControl;

// T is a check: a default-constructible, swappable object whose call operator returns true
// when the check passed. Checks are only ever swapped, never copied.
template <typename T> class CCheckQueue
{
public:
    // nBatchSizeIn is the most checks one thread takes under the lock at a time.
    explicit CCheckQueue(unsigned int nBatchSizeIn)
        : nWaiting(0), nMembers(0), nUnfinishedAll(0), fQuitting(false), nMaxBatch(nBatchSizeIn)
    {
    }
    // Neither stops nor joins the worker threads: they must have left Loop before.
    ~CCheckQueue() = default;
    CCheckQueue(const CCheckQueue&) = delete;
    CCheckQueue& operator=(const CCheckQueue&) = delete;

    // Body of a worker, which waits for work and never returns; the node ends its workers by interruption. Every
    // wait is a boost interruption point.
    void Loop();

    // Whether every check of every job is done.
    bool IsIdle();

private:
    friend class CCheckQueueControl<T>;
    typedef CWaitLock QueueLock;

    // The checks of one block. Lives in its control and is guarded by the queue's mutex; linked into listJobs while
    // it has checks that nobody took yet.
    struct CJob {
        std::vector<T> vChecks;       // taken from the back
        unsigned int nUnfinished = 0; // added and not yet run or skipped
        bool fAllValid = true;        // false once one of its checks failed
        bool fListed = false;         // in listJobs
    };

    void AddToJob(CJob& job, std::vector<T>& vChecks);
    // Works on the job's checks in the calling thread until every check added to it is done; its result.
    bool AwaitJob(CJob& job);
    // The loop of a thread inside the queue, worker or master: finish the batch run last, wait for a job with checks
    // to take, take a batch, run it outside the lock. A worker (pOwnJob null) takes from the oldest job and returns
    // only once fQuitting is set. A master takes from its own job while it has checks left; once the rest are in
    // other threads' hands it takes single checks of the oldest other job rather than sit idle (a single check, so
    // that it is back soon after its own job ends), and returns the job's result once every check of it is done.
    bool Serve(CJob* pOwnJob);
    // The job the calling thread takes its next batch from, after waiting as Serve says; null when it is to leave.
    CJob* WaitForJob(QueueLock& lock, CJob* pOwnJob) EXCLUSIVE_LOCKS_REQUIRED(mutexQueue);
    // Moves the next batch of job, at most nMost checks, into vBatch, unlinking the job once nothing is left to
    // take; the batch's size.
    unsigned int TakeBatch(CJob& job, std::vector<T>& vBatch, unsigned int nMost) EXCLUSIVE_LOCKS_REQUIRED(mutexQueue);
    // Accounts for a batch of job that a thread has run and freed (fOk: all its checks passed). Once the job's count
    // reaches zero its owner may free it, and with it what the checks borrowed.
    void FinishBatch(CJob& job, unsigned int nRun, bool fOk) EXCLUSIVE_LOCKS_REQUIRED(mutexQueue);
    // Size of the next batch: a job's checks are shared among every thread that may still take from it, so that all
    // of them run dry at about the same time.
    unsigned int NextBatchSize(const CJob& job) const EXCLUSIVE_LOCKS_REQUIRED(mutexQueue);
    // Runs the batch outside the lock, stopping at the first failure: the rest of a failed block's checks would
    // change nothing. Skipped checks still count as finished.
    static bool RunBatch(std::vector<T>& vBatch, bool fOk);

    CWaitableCriticalSection mutexQueue;
    boost::condition_variable cvWorker;
    // Masters wait on it for the last checks of their own job; the end of any job wakes all of them.
    boost::condition_variable cvMaster;
    // The jobs that still have checks to take, oldest first; the jobs themselves belong to their controls.
    std::list<CJob*> listJobs GUARDED_BY(mutexQueue);
    // Threads waiting on either condition variable.
    int nWaiting GUARDED_BY(mutexQueue);
    // Threads inside the queue: the workers for good, each master while it awaits its job.
    int nMembers GUARDED_BY(mutexQueue);
    // The sum of the jobs' unfinished counts.
    unsigned int nUnfinishedAll GUARDED_BY(mutexQueue);
    // Never set by the node, which ends workers by interruption; lets a worker return once no job has checks.
    bool fQuitting GUARDED_BY(mutexQueue);
    const unsigned int nMaxBatch; // constant after construction
};

template <typename T> bool CCheckQueue<T>::IsIdle()
{
    LOCK(mutexQueue);
    return nUnfinishedAll == 0;
}

template <typename T> void CCheckQueue<T>::AddToJob(CJob& job, std::vector<T>& vChecks)
{
    if (vChecks.empty()) return;
    LOCK(mutexQueue);
    for (T& check : vChecks) {
        job.vChecks.emplace_back();
        check.swap(job.vChecks.back());
    }
    job.nUnfinished += vChecks.size();
    nUnfinishedAll += vChecks.size();
    if (!job.fListed) {
        listJobs.push_back(&job);
        job.fListed = true;
    }
    // Wakes no more sleepers than there are checks for: a worker woken for nothing costs the adding thread a
    // context switch and takes the lock from the others.
    if (vChecks.size() >= static_cast<size_t>(nWaiting)) {
        cvWorker.notify_all();
    } else {
        for (size_t i = 0; i < vChecks.size(); i++)
            cvWorker.notify_one();
    }
}

template <typename T> unsigned int CCheckQueue<T>::NextBatchSize(const CJob& job) const
{
    const unsigned int nShare = job.vChecks.size() / (unsigned int)(nMembers + nWaiting + 1);
    return std::max(1U, std::min(nMaxBatch, nShare));
}

template <typename T> unsigned int CCheckQueue<T>::TakeBatch(CJob& job, std::vector<T>& vBatch, unsigned int nMost)
{
    const unsigned int nTake = std::min(nMost, NextBatchSize(job));
    for (unsigned int i = 0; i < nTake; i++) {
        vBatch.emplace_back();
        vBatch.back().swap(job.vChecks.back());
        job.vChecks.pop_back();
    }
    if (job.vChecks.empty()) {
        listJobs.remove(&job);
        job.fListed = false;
    }
    return nTake;
}

template <typename T> void CCheckQueue<T>::FinishBatch(CJob& job, unsigned int nRun, bool fOk)
{
    job.fAllValid &= fOk;
    job.nUnfinished -= nRun;
    nUnfinishedAll -= nRun;
    if (job.nUnfinished == 0) cvMaster.notify_all();
}

template <typename T> bool CCheckQueue<T>::RunBatch(std::vector<T>& vBatch, bool fOk)
{
    for (T& check : vBatch) {
        if (!fOk) break;
        fOk = check();
    }
    return fOk;
}

template <typename T> void CCheckQueue<T>::Loop() { Serve(nullptr); }

template <typename T> bool CCheckQueue<T>::AwaitJob(CJob& job) { return Serve(&job); }

template <typename T> bool CCheckQueue<T>::Serve(CJob* pOwnJob)
{
    std::vector<T> vBatch;
    vBatch.reserve(nMaxBatch);
    CJob* pjob = nullptr; // the job of the batch in hand
    unsigned int nTaken = 0;
    bool fOk = true;
    {
        LOCK(mutexQueue);
        nMembers++;
    }
    while (true) {
        {
            QueueLock lock(mutexQueue);
            if (pjob != nullptr) FinishBatch(*pjob, nTaken, fOk);
            pjob = WaitForJob(lock, pOwnJob);
            if (pjob == nullptr) {
                nMembers--;
                return pOwnJob == nullptr || pOwnJob->fAllValid;
            }
            // Another's job is helped with one check at a time: see Serve.
            nTaken = TakeBatch(*pjob, vBatch, pOwnJob == nullptr || pjob == pOwnJob ? nMaxBatch : 1);
            fOk = pjob->fAllValid;
        }
        fOk = RunBatch(vBatch, fOk);
        // Freed outside the lock (a check may own sizeable data) and before the job hears that they are done.
        vBatch.clear();
    }
}

template <typename T> typename CCheckQueue<T>::CJob* CCheckQueue<T>::WaitForJob(QueueLock& lock, CJob* pOwnJob)
{
    if (pOwnJob == nullptr) {
        while (listJobs.empty()) {
            if (fQuitting) return nullptr;
            nWaiting++;
            cvWorker.wait(lock);
            nWaiting--;
        }
        return listJobs.front();
    }
    while (pOwnJob->vChecks.empty()) {
        if (pOwnJob->nUnfinished == 0) return nullptr;
        // The job's own checks are all taken (it is no longer listed): help the others' while its last run.
        if (!listJobs.empty()) return listJobs.front();
        // Interrupted here, the master leaves with its job still in flight on other threads; the control awaits it
        // again before the job goes.
        nWaiting++;
        try {
            cvMaster.wait(lock);
        } catch (...) {
            nWaiting--;
            nMembers--;
            throw;
        }
        nWaiting--;
    }
    return pOwnJob;
}

// The scope of one block's checks on a queue (or on none, when the caller runs its checks itself): one job. Belongs
// to the thread that made it; several may be open on one queue at a time.
template <typename T> class CCheckQueueControl
{
public:
    explicit CCheckQueueControl(CCheckQueue<T>* pQueueIn) : pQueue(pQueueIn), fWaited(false) {}
    // Leaves nothing of the job in the queue even when the caller gave up on it early: its checks borrow the
    // caller's block. A pending interruption of the thread must not escape a destructor, so it waits with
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

    // Room for n checks in the job, so that it does not grow while workers take from it.
    void Reserve(size_t n)
    {
        if (pQueue == nullptr) return;
        LOCK(pQueue->mutexQueue);
        job.vChecks.reserve(n);
    }

    // Without a queue the checks stay where they are.
    void Add(std::vector<T>& vChecks)
    {
        if (pQueue != nullptr) pQueue->AddToJob(job, vChecks);
    }

    // Works through the job in the calling thread until every check added is done; true when all passed. An
    // interruption point while it waits for other threads' batches.
    bool Complete()
    {
        if (pQueue == nullptr) return true;
        const bool fResult = pQueue->AwaitJob(job);
        fWaited = true;
        return fResult;
    }
    // The name block connection uses for Complete.
    bool Wait() { return Complete(); }

private:
    CCheckQueue<T>* const pQueue; // borrowed; may be null
    typename CCheckQueue<T>::CJob job;
    bool fWaited;
};

#endif // CORVANE_NODE_CHECKQUEUE_H
