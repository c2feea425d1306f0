#include "interfaces/handler.h"

#include <boost/signals2/connection.hpp>

#include <utility>

namespace interfaces {
namespace {

class CSignalHandler : public Handler
{
public:
    explicit CSignalHandler(boost::signals2::connection connection) : m_connection(std::move(connection)) {}
    void disconnect() override { m_connection.disconnect(); }

private:
    // A call already running in another thread may still finish after disconnect returns (boost does not wait for
    // it): the GUI's connected functions only post queued calls, which Qt drops once their receiver is deleted.
    boost::signals2::scoped_connection m_connection;
};

class CCleanupHandler : public Handler
{
public:
    explicit CCleanupHandler(std::function<void()> cleanup) : m_cleanup(std::move(cleanup)) {}
    ~CCleanupHandler() override { disconnect(); }
    void disconnect() override
    {
        if (!m_cleanup) return;
        std::function<void()> cleanup;
        cleanup.swap(m_cleanup);
        cleanup();
    }

private:
    std::function<void()> m_cleanup;
};

} // namespace

std::unique_ptr<Handler> MakeHandler(boost::signals2::connection connection)
{
    return std::make_unique<CSignalHandler>(std::move(connection));
}

std::unique_ptr<Handler> MakeHandler(std::function<void()> cleanup)
{
    return std::make_unique<CCleanupHandler>(std::move(cleanup));
}

} // namespace interfaces
