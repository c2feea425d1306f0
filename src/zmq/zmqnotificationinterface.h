// The node's ZeroMQ listener: registered on the validation-interface hub, it hands every new tip (outside the
// initial block download) and every synchronised transaction to its notifiers, which publish them. Built at
// start-up from the -zmqpub* options; a node without those options, or whose publishers cannot all be set up,
// runs without one. Its notifications may run in several threads at once.
#ifndef CORVANE_ZMQ_ZMQNOTIFICATIONINTERFACE_H
#define CORVANE_ZMQ_ZMQNOTIFICATIONINTERFACE_H

#include "util/sync.h"
#include "util/validationinterface.h"
#include "zmq/zmqabstractnotifier.h"

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CZMQNotificationInterface final : public CValidationInterface
{
public:
    // Shuts the notifiers and the context down. The listener must be unregistered from the hub first.
    ~CZMQNotificationInterface();
    CZMQNotificationInterface(const CZMQNotificationInterface&) = delete;
    CZMQNotificationInterface& operator=(const CZMQNotificationInterface&) = delete;

    // mapArgs: option name with its dash to its last value; only "-zmqpubhashblock", "-zmqpubhashtx",
    // "-zmqpubrawblock" and "-zmqpubrawtx" are read. Null when none is given or a publisher cannot be set up
    // (logged). The notifiers are in that order, whatever the order of the options.
    static std::unique_ptr<CZMQNotificationInterface>
    CreateWithArguments(const std::map<std::string, std::string>& mapArgs);
    // The same with notifiers made elsewhere, each with its type and address set; they are used in this order.
    static std::unique_ptr<CZMQNotificationInterface>
    CreateWithNotifiers(std::vector<std::unique_ptr<CZMQAbstractNotifier>> vNotifiers);

    // The type texts of the notifiers still publishing, in order.
    std::vector<std::string> GetNotifierTypes() const;

    void UpdatedBlockTip(const CBlockIndex* pindexNew) override;
    void SyncTransaction(const CTransaction& tx, const CBlockIndex* pindex, const CBlock* pblock) override;

private:
    CZMQNotificationInterface() = default;

    bool Initialize();
    void Shutdown();

    // Gives the event to every notifier; one that fails is shut down and dropped, and the others go on.
    template <typename Fn> void Dispatch(Fn notify);

    // Set by Initialize, cleared by Shutdown: both run before registration and after unregistration.
    void* pcontext = nullptr;

    // Held only to read or change the list: notifiers are called outside it, from a copy, so that a raw-block
    // notifier may take cs_main without ordering it against the threads that notify with cs_main held. Shared
    // ownership keeps a dropped notifier alive for the threads still notifying it.
    mutable CCriticalSection cs_notifiers;
    std::list<std::shared_ptr<CZMQAbstractNotifier>> notifiers GUARDED_BY(cs_notifiers);
};

// The -zmqpub* options that are set, with their values, as CreateWithArguments reads them.
std::map<std::string, std::string> ZMQPublisherArgs();

// Start-up: builds the listener from the options and registers it on the hub; without -zmqpub* options, or when a
// publisher cannot be set up, the node goes on without one. Shutdown: unregisters and destroys it.
void StartZMQNotifications();
void StopZMQNotifications();

#endif // CORVANE_ZMQ_ZMQNOTIFICATIONINTERFACE_H
