// The validation-interface hub: the chain state, peer message processing and node RPC commands
// announce here what happened to blocks and transactions, and every registered listener hears
// it synchronously, in the firing thread. Registering, unregistering and firing are safe from
// any thread; the hub keeps raw pointers, so a listener must unregister before it is destroyed.
#ifndef CORVANE_UTIL_VALIDATIONINTERFACE_H
#define CORVANE_UTIL_VALIDATIONINTERFACE_H

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <memory>

class CBlock;
class CBlockIndex;
struct CBlockLocator;
class CReserveScript;
class CTransaction;
class CValidationState;
class uint256;

// Base of every listener: override the notifications of interest; the others do nothing. An
// override must match the parameter list exactly, or the hub never calls it.
class CValidationInterface
{
public:
    virtual void UpdatedBlockTip(const CBlockIndex* pindexNew) {}
    // pindex and pblock may each be null: a transaction accepted to the memory pool has neither.
    virtual void SyncTransaction(const CTransaction& tx, const CBlockIndex* pindex, const CBlock* pblock) {}
    virtual void SetBestChain(const CBlockLocator& locator) {}
    virtual void UpdatedTransaction(const uint256& hash) {}
    virtual void Inventory(const uint256& hash) {}
    // nBestBlockTime: when the active chain last took a new tip, in seconds since 1970.
    virtual void ResendWalletTransactions(int64_t nBestBlockTime) {}
    virtual void BlockChecked(const CBlock& block, const CValidationState& state) {}
    // A listener able to pay newly mined coins stores its script here.
    virtual void GetScriptForMining(std::shared_ptr<CReserveScript>& script) {}
    virtual void ResetRequestCount(const uint256& hash) {}

protected:
    // Not virtual: listeners are destroyed through their own types, never through this base.
    ~CValidationInterface() = default;
};

// The signals themselves. Firers call them directly through GetMainSignals(); each calls its
// handlers in registration order and returns when the last has returned. An exception from a
// handler reaches the firer and the handlers after it miss that notification.
class CMainSignals
{
public:
    boost::signals2::signal<void(const CBlockIndex*)> UpdatedBlockTip;
    boost::signals2::signal<void(const CTransaction&, const CBlockIndex*, const CBlock*)> SyncTransaction;
    boost::signals2::signal<void(const uint256&)> UpdatedTransaction;
    boost::signals2::signal<void(const CBlockLocator&)> SetBestChain;
    boost::signals2::signal<void(const uint256&)> Inventory;
    boost::signals2::signal<void(int64_t)> ResendWalletTransactions;
    boost::signals2::signal<void(const CBlock&, const CValidationState&)> BlockChecked;
    boost::signals2::signal<void(std::shared_ptr<CReserveScript>&)> GetScriptForMining;
    // Connected like the others, but nothing fires it.
    boost::signals2::signal<void(const uint256&)> ResetRequestCount;
};

CMainSignals& GetMainSignals();

// pwalletIn must not be null. Registering a listener twice makes it hear everything twice.
void RegisterValidationInterface(CValidationInterface* pwalletIn);
// Removes every connection of pwalletIn, however many; a listener never registered is ignored.
void UnregisterValidationInterface(CValidationInterface* pwalletIn);
void UnregisterAllValidationInterfaces();

// The one way the chain state announces a change in a transaction's standing.
void SyncWithWallets(const CTransaction& tx, const CBlockIndex* pindex, const CBlock* pblock);

#endif // CORVANE_UTIL_VALIDATIONINTERFACE_H
