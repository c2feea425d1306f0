// Freeing off the critical path: a CBackgroundDeleter destroys what it is handed on a thread of its own, oldest
// first, so that the thread that used a large structure (a connected block, its undo data and checks) does not spend
// its own time giving the memory back.
#ifndef CORVANE_UTIL_BGDELETE_H
#define CORVANE_UTIL_BGDELETE_H

#include "util/sync.h"

#include <boost/thread/condition_variable.hpp>

#include <deque>
#include <memory>
#include <thread>

class CBackgroundDeleter
{
public:
    // Starts the thread, named pszThreadName.
    explicit CBackgroundDeleter(const char* pszThreadName);
    // Destroys whatever is still queued, then stops the thread.
    ~CBackgroundDeleter();
    CBackgroundDeleter(const CBackgroundDeleter&) = delete;
    CBackgroundDeleter& operator=(const CBackgroundDeleter&) = delete;

    // Takes p's share of its object; the object goes on the thread once nobody else shares it. Its destructor must
    // need no lock the caller may hold.
    void Delete(std::shared_ptr<void> p);

private:
    void Run(const char* pszThreadName);

    CWaitableCriticalSection mutexQueue;
    boost::condition_variable cvQueue;
    std::deque<std::shared_ptr<void>> queue GUARDED_BY(mutexQueue);
    bool fStop GUARDED_BY(mutexQueue) = false;
    std::thread thread;
};

#endif // CORVANE_UTIL_BGDELETE_H
