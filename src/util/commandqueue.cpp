/*
 * Runs shell commands on one worker thread, with m_cs guarding all shared state. Push appends and
 * starts the worker on first use, Loop takes commands from the front, and Stop and WaitIdle wait
 * on its progress.
 */
#include "util/commandqueue.h"

#include "util/logging.h"
#include "util/threadutil.h"

CCommandQueue::CCommandQueue(const char* pszName, size_t nMaxPending) : m_strName(pszName), m_nMaxPending(nMaxPending)
{
}

CCommandQueue::~CCommandQueue() { Stop(); }

bool CCommandQueue::Push(const std::string& strCommand)
{
    {
        CWaitLock lock(m_cs);
        if (m_fStopped) return false;
        if (m_queue.size() >= m_nMaxPending) {
            LogPrintf("%s: %u commands wait already, dropping the new one\n", m_strName, m_queue.size());
            return false;
        }
        m_queue.push_back(strCommand);
        if (!m_worker.joinable()) m_worker = std::thread([this] { Loop(); });
    }
    // Loop and WaitIdle wait on the same condition, so waking a single thread could pick the wrong
    // one.
    m_cond.notify_all();
    return true;
}

void CCommandQueue::Stop()
{
    std::thread worker;
    {
        CWaitLock lock(m_cs);
        m_fStopped = true;
        m_queue.clear();
        // Taken out under the lock but joined after it, because Loop must lock m_cs again to
        // finish.
        worker.swap(m_worker);
    }
    m_cond.notify_all();
    if (worker.joinable()) worker.join();
}

void CCommandQueue::WaitIdle()
{
    CWaitLock lock(m_cs);
    while (!m_queue.empty() || m_fRunning)
        m_cond.wait(lock);
}

void CCommandQueue::Loop()
{
    RenameThread(("corvane-" + m_strName).c_str());
    CWaitLock lock(m_cs);
    while (true) {
        while (!m_fStopped && m_queue.empty())
            m_cond.wait(lock);
        if (m_queue.empty()) return;
        const std::string strCommand = m_queue.front();
        m_queue.pop_front();
        // Set before unlocking, so WaitIdle never sees an empty queue while the popped command
        // still has to run.
        m_fRunning = true;
        lock.unlock();
        runCommand(strCommand);
        lock.lock();
        m_fRunning = false;
        m_cond.notify_all();
    }
}
