// The hub through which the network layer calls message processing: the chain height for the
// version message, the processing of a peer's received messages and the making of its outgoing
// ones, and the birth and death of a peer object. Message processing connects its handlers at
// start-up and disconnects them at shutdown; handlers run synchronously in the firing thread.
#ifndef CORVANE_NET_NODESIGNALS_H
#define CORVANE_NET_NODESIGNALS_H

#include "util/sync.h"

#include <boost/signals2/last_value.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/thread/condition_variable.hpp>

class CNode;

// Calls the handlers in connection order and stops at the first that returns false. True when
// every handler returned true, and when none is connected.
struct CombinerAll {
    typedef bool result_type;

    template <typename I> bool operator()(I first, I last) const
    {
        while (first != last) {
            if (!(*first)) return false;
            ++first;
        }
        return true;
    }
};

struct CNodeSignals {
    // The last handler's value; none when no handler is connected (the version message then sends 0).
    boost::signals2::signal<int(), boost::signals2::optional_last_value<int>> GetHeight;
    // False: disconnect the peer. Fired only by the message-handler thread, with the peer's
    // receive lock held.
    boost::signals2::signal<bool(CNode*), CombinerAll> ProcessMessages;
    // Fired only by the message-handler thread, with the peer's send lock held; the result is
    // not used.
    boost::signals2::signal<bool(CNode*), CombinerAll> SendMessages;
    // Fired by the peer object's constructor and destructor.
    boost::signals2::signal<void(int nodeid, const CNode* node)> InitializeNode;
    boost::signals2::signal<void(int nodeid)> FinalizeNode;
};

// The one hub of the process.
CNodeSignals& GetNodeSignals();

// The message-handler thread's wake-up. A notice is kept until the thread next begins a pass, so
// that one given while the thread is busy ends its next wait at once instead of being lost.
// Notified by the receive path when a message is complete, by the send path when a full send
// buffer drains, and by anyone with new work for the thread; any thread may notify.
class CMessageHandlerWake
{
public:
    void Notify();
    // The handler, before a pass looks at the peers: forgets the notices given so far, since
    // the pass sees the work they announced.
    void Reset();
    // The handler, after a pass that found nothing to do: waits for a notice given since the
    // last Reset, or nTimeoutMs. An interruption point; true when notified.
    bool Wait(int nTimeoutMs);

private:
    // Lock order: leaf.
    CWaitableCriticalSection cs_wake;
    boost::condition_variable condWake;
    bool fNotified GUARDED_BY(cs_wake) = false;
};

// The one wake-up of the process.
CMessageHandlerWake& MessageHandlerWake();

#endif // CORVANE_NET_NODESIGNALS_H
