/*
 * Builds the node's ZeroMQ listener from the -zmqpub* options, feeds it validation events and
 * takes it down again. Each option that is set becomes one notifier with its type and address; the
 * listener then creates a single context and initialises the notifiers in it, all or none. Events
 * pass through Dispatch, which works on a copy of the list and removes a notifier that reports
 * failure. The order at the end matters: unregister, shut the notifiers down, then destroy the
 * context.
 */
#include "zmq/zmqnotificationinterface.h"

#include "primitives/transaction.h"
#include "util/logging.h"
#include "util/tinyformat.h"
#include "util/translation.h"
#include "util/ui_interface.h"
#include "util/util.h"
#include "zmq/zmqpublishnotifier.h"

#include <zmq.h>

#include <algorithm>
#include <cassert>
#include <utility>

namespace {

typedef std::unique_ptr<CZMQAbstractNotifier> (*NotifierFactory)();

// The type text serves twice: as the notifier's name and, behind "-zmq", as its option, so
// "pubhashtx" is configured by "-zmqpubhashtx".
struct CNotifierKind {
    const char* pszType;
    NotifierFactory factory;
};

// In ascending order of the type text, which is the order of the notifiers whatever the order of the options.
const CNotifierKind NOTIFIER_KINDS[] = {
    {"pubhashblock", CZMQAbstractNotifier::Create<CZMQPublishHashBlockNotifier>},
    {"pubhashtx", CZMQAbstractNotifier::Create<CZMQPublishHashTransactionNotifier>},
    {"pubrawblock", CZMQAbstractNotifier::Create<CZMQPublishRawBlockNotifier>},
    {"pubrawtx", CZMQAbstractNotifier::Create<CZMQPublishRawTransactionNotifier>},
};

// The listener of the running node: created by StartZMQNotifications, destroyed by StopZMQNotifications, both in
// the start-up and shutdown thread.
std::unique_ptr<CZMQNotificationInterface> g_zmqNotificationInterface;

} // namespace

std::unique_ptr<CZMQNotificationInterface>
CZMQNotificationInterface::CreateWithArguments(const std::map<std::string, std::string>& mapArgs)
{
    std::vector<std::unique_ptr<CZMQAbstractNotifier>> vNotifiers;
    for (const CNotifierKind& kind : NOTIFIER_KINDS) {
        const auto it = mapArgs.find(std::string("-zmq") + kind.pszType);
        if (it == mapArgs.end()) continue;
        std::unique_ptr<CZMQAbstractNotifier> notifier = kind.factory();
        notifier->SetType(kind.pszType);
        notifier->SetAddress(it->second);
        vNotifiers.push_back(std::move(notifier));
    }
    return CreateWithNotifiers(std::move(vNotifiers));
}

std::unique_ptr<CZMQNotificationInterface>
CZMQNotificationInterface::CreateWithNotifiers(std::vector<std::unique_ptr<CZMQAbstractNotifier>> vNotifiers)
{
    // An empty list makes no context and records no error; StartZMQNotifications tells this case
    // from a failed set-up by its option map.
    if (vNotifiers.empty()) return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<CZMQNotificationInterface> interface(new CZMQNotificationInterface());
    {
        LOCK(interface->cs_notifiers);
        for (std::unique_ptr<CZMQAbstractNotifier>& notifier : vNotifiers)
            interface->notifiers.emplace_back(std::move(notifier));
    }
    // On failure the destructor undoes the partial set-up: if the second of three notifiers fails,
    // the first gives back its socket, the other two have nothing to release, and the context goes
    // last.
    if (!interface->Initialize()) return nullptr;
    return interface;
}

CZMQNotificationInterface::~CZMQNotificationInterface() { Shutdown(); }

bool CZMQNotificationInterface::Initialize()
{
    LogPrint("zmq", "zmq: Initialize notification interface\n");
    assert(pcontext == nullptr);
    // Stored before any notifier is initialised, so that Shutdown finds the context even when the
    // loop below stops early.
    pcontext = zmq_ctx_new();
    if (pcontext == nullptr) {
        zmqError("Unable to initialize context");
        return false;
    }

    LOCK(cs_notifiers);
    for (const std::shared_ptr<CZMQAbstractNotifier>& notifier : notifiers) {
        if (!notifier->Initialize(pcontext)) {
            LogPrintf("  Notifier %s failed (address = %s)\n", notifier->GetType(), notifier->GetAddress());
            return false;
        }
        LogPrint("zmq", "  Notifier %s ready (address = %s)\n", notifier->GetType(), notifier->GetAddress());
    }
    return true;
}

void CZMQNotificationInterface::Shutdown()
{
    LogPrint("zmq", "zmq: Shutdown notification interface\n");
    if (pcontext == nullptr) return;
    {
        LOCK(cs_notifiers);
        // Notifiers behind one that failed to initialise hold no socket; their Shutdown does nothing.
        for (const std::shared_ptr<CZMQAbstractNotifier>& notifier : notifiers) {
            LogPrint("zmq", "   Shutdown notifier %s at %s\n", notifier->GetType(), notifier->GetAddress());
            notifier->Shutdown();
        }
    }
    // This waits until the sockets of the context are closed, so a notifier still holding one here
    // would hang the shutdown.
    zmq_ctx_destroy(pcontext);
    pcontext = nullptr;
}

std::vector<std::string> CZMQNotificationInterface::GetNotifierTypes() const
{
    LOCK(cs_notifiers);
    std::vector<std::string> vTypes;
    for (const std::shared_ptr<CZMQAbstractNotifier>& notifier : notifiers)
        vTypes.push_back(notifier->GetType());
    return vTypes;
}

template <typename Fn> void CZMQNotificationInterface::Dispatch(Fn notify)
{
    std::vector<std::shared_ptr<CZMQAbstractNotifier>> vRound;
    {
        LOCK(cs_notifiers);
        vRound.assign(notifiers.begin(), notifiers.end());
    }
    for (const std::shared_ptr<CZMQAbstractNotifier>& notifier : vRound) {
        // An event kind that the notifier does not override ends in the base class, which returns
        // true, so a new tip does not drop a transaction notifier.
        if (notify(*notifier)) continue;
        bool fDropped = false;
        {
            LOCK(cs_notifiers);
            const auto it = std::find(notifiers.begin(), notifiers.end(), notifier);
            // Another thread may have dropped it already, in its own round.
            if (it != notifiers.end()) {
                notifiers.erase(it);
                fDropped = true;
            }
        }
        // Only the thread that erased the entry shuts the notifier down. A thread that meets it
        // later in its own round finds no entry and leaves it alone.
        if (fDropped) notifier->Shutdown();
    }
}

void CZMQNotificationInterface::UpdatedBlockTip(const CBlockIndex* pindexNew)
{
    Dispatch([pindexNew](CZMQAbstractNotifier& notifier) { return notifier.NotifyBlock(pindexNew); });
}

void CZMQNotificationInterface::SyncTransaction(const CTransaction& tx, const CBlockIndex* pindex, const CBlock* pblock)
{
    // The block arguments are unused: a transaction is published alike with or without a block.
    // Capturing tx by reference is enough because Dispatch calls the notifiers before it returns.
    Dispatch([&tx](CZMQAbstractNotifier& notifier) { return notifier.NotifyTransaction(tx); });
}

std::map<std::string, std::string> ZMQPublisherArgs()
{
    std::map<std::string, std::string> mapArgs;
    // Literal names, so that the option table's check finds every reader.
    if (IsArgSet("-zmqpubhashblock")) mapArgs["-zmqpubhashblock"] = GetArg("-zmqpubhashblock");
    if (IsArgSet("-zmqpubhashtx")) mapArgs["-zmqpubhashtx"] = GetArg("-zmqpubhashtx");
    if (IsArgSet("-zmqpubrawblock")) mapArgs["-zmqpubrawblock"] = GetArg("-zmqpubrawblock");
    if (IsArgSet("-zmqpubrawtx")) mapArgs["-zmqpubrawtx"] = GetArg("-zmqpubrawtx");
    return mapArgs;
}

void StartZMQNotifications()
{
    assert(!g_zmqNotificationInterface);
    const std::map<std::string, std::string> mapArgs = ZMQPublisherArgs();
    g_zmqNotificationInterface = CZMQNotificationInterface::CreateWithArguments(mapArgs);
    if (g_zmqNotificationInterface) {
        // The hub gets a raw pointer while the global keeps ownership; only a fully initialised
        // listener reaches this point.
        RegisterValidationInterface(g_zmqNotificationInterface.get());
    } else if (!mapArgs.empty()) {
        // The node runs on without them; a subscriber would otherwise wait for notices that never come.
        std::string strEndpoints;
        for (const auto& entry : mapArgs)
            strEndpoints += (strEndpoints.empty() ? "" : ", ") + entry.first + "=" + entry.second;
        // Failures to create the context, and those in the publishing notifiers' Initialize, go
        // through zmqError, so the text names the cause.
        InitWarning(strprintf(_("ZeroMQ notifications are off: %s (%s)"), LastZMQError(), strEndpoints));
    }
}

void StopZMQNotifications()
{
    if (!g_zmqNotificationInterface) return;
    UnregisterValidationInterface(g_zmqNotificationInterface.get());
    g_zmqNotificationInterface.reset();
}
