// A ZeroMQ notifier: publishes one kind of event (new tips or transactions) at one address. The listener
// (zmq/zmqnotificationinterface.h) owns its notifiers, sets their type and address, initialises them with its
// context and hands them every event; a notifier that fails is shut down and dropped. Notifications may come from
// several threads at once: the publishing notifiers serialise their socket use themselves.
#ifndef CORVANE_ZMQ_ZMQABSTRACTNOTIFIER_H
#define CORVANE_ZMQ_ZMQABSTRACTNOTIFIER_H

#include <memory>
#include <string>

class CBlockIndex;
class CTransaction;

class CZMQAbstractNotifier
{
public:
    CZMQAbstractNotifier() = default;
    CZMQAbstractNotifier(const CZMQAbstractNotifier&) = delete;
    CZMQAbstractNotifier& operator=(const CZMQAbstractNotifier&) = delete;
    // A notifier is shut down before it is destroyed.
    virtual ~CZMQAbstractNotifier() = default;

    template <typename T> static std::unique_ptr<CZMQAbstractNotifier> Create() { return std::make_unique<T>(); }

    // The type text ("pubhashblock", ...) names the notifier in log lines; the address is a ZeroMQ endpoint.
    // Both are set once, before Initialize.
    const std::string& GetType() const { return strType; }
    void SetType(const std::string& t) { strType = t; }
    const std::string& GetAddress() const { return strAddress; }
    void SetAddress(const std::string& a) { strAddress = a; }

    // pcontext: the listener's ZeroMQ context. False when the notifier cannot publish at its address.
    virtual bool Initialize(void* pcontext) = 0;
    // Releases what Initialize took; does nothing for a notifier that holds nothing (never initialised, failed,
    // or already shut down).
    virtual void Shutdown() = 0;

    // False when the event could not be published; the listener then drops the notifier.
    virtual bool NotifyBlock(const CBlockIndex* pindex) { return true; }
    virtual bool NotifyTransaction(const CTransaction& tx) { return true; }

private:
    std::string strType;
    std::string strAddress;
};

#endif // CORVANE_ZMQ_ZMQABSTRACTNOTIFIER_H
