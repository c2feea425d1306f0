// One connection of the graphical wallet to a notification of the node (a signal of the user-interface hub or of
// the validation-interface hub). Destroying the handler, or calling disconnect, ends the connection, so a model
// that owns its handlers can never be called after it is gone. Used on the GUI thread; the connected function
// runs in whichever core thread fires the notification.
#ifndef CORVANE_INTERFACES_HANDLER_H
#define CORVANE_INTERFACES_HANDLER_H

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>

namespace interfaces {

class Handler
{
public:
    virtual ~Handler() {}
    // Idempotent; after it returns no new call of the connected function starts.
    virtual void disconnect() = 0;
};

// A handler over a boost signal connection (kept scoped: it disconnects when destroyed).
std::unique_ptr<Handler> MakeHandler(boost::signals2::connection connection);

// A handler that runs cleanup once when disconnected or destroyed (for fakes and for notifications without a
// boost signal behind them).
std::unique_ptr<Handler> MakeHandler(std::function<void()> cleanup);

} // namespace interfaces

#endif // CORVANE_INTERFACES_HANDLER_H
