/*
 * Passes shared pointers from Delete to a single worker thread through a locked queue, which Run
 * empties by swapping it whole into a local batch.
 */
#include "util/bgdelete.h"

#include "util/threadutil.h"

#include <utility>

// Run may use the mutex, queue and flag at once, so thread must stay the last member declared.
CBackgroundDeleter::CBackgroundDeleter(const char* pszThreadName)
    : thread(&CBackgroundDeleter::Run, this, pszThreadName)
{
}

CBackgroundDeleter::~CBackgroundDeleter()
{
    {
        LOCK(mutexQueue);
        fStop = true;
    }
    cvQueue.notify_one();
    thread.join();
}

void CBackgroundDeleter::Delete(std::shared_ptr<void> p)
{
    if (!p) return;
    {
        LOCK(mutexQueue);
        queue.push_back(std::move(p));
    }
    cvQueue.notify_one();
}

void CBackgroundDeleter::Run(const char* pszThreadName)
{
    RenameThread(pszThreadName);
    while (true) {
        std::deque<std::shared_ptr<void>> batch;
        {
            CWaitLock lock(mutexQueue);
            while (!fStop && queue.empty())
                cvQueue.wait(lock);
            // Empty here means fStop is set, so the thread ends only after the queue has drained.
            if (queue.empty()) return;
            batch.swap(queue);
        }
        // Destroyed here, outside the lock, oldest first.
        while (!batch.empty())
            batch.pop_front();
    }
}
