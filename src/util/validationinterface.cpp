/*
 * Owns the one process-wide set of signals and wires listeners to it. Registration connects a
 * handler to each signal, and a firing, whether through GetMainSignals() or SyncWithWallets, runs
 * the handlers connected at that time. The connect, disconnect and disconnect_all_slots lists
 * cover the same nine signals, so a signal added to one list belongs in all three. No lock is
 * taken here, because the signals do their own locking.
 */
#include "util/validationinterface.h"

#include <boost/bind/bind.hpp>

#include <cassert>

namespace {
// Constructed during this file's static initialization, so static constructors in other files
// cannot count on it existing yet.
CMainSignals g_signals;
} // namespace

CMainSignals& GetMainSignals() { return g_signals; }

// Each handler is a bind of the listener's virtual operation, which dispatches to its override.
// Binds compare equal when they bind the same operation to the same listener, which is how
// unregistration finds every connection of one listener.
void RegisterValidationInterface(CValidationInterface* pwalletIn)
{
    using namespace boost::placeholders;
    // A null listener would otherwise be bound without complaint and fail only when a signal
    // fires.
    assert(pwalletIn != nullptr);
    CValidationInterface* p = pwalletIn;
    // The connections are made one by one, so a signal fired from another thread meanwhile can
    // reach the listener before the later ones are connected.
    g_signals.UpdatedBlockTip.connect(boost::bind(&CValidationInterface::UpdatedBlockTip, p, _1));
    g_signals.SyncTransaction.connect(boost::bind(&CValidationInterface::SyncTransaction, p, _1, _2, _3));
    g_signals.UpdatedTransaction.connect(boost::bind(&CValidationInterface::UpdatedTransaction, p, _1));
    g_signals.SetBestChain.connect(boost::bind(&CValidationInterface::SetBestChain, p, _1));
    g_signals.Inventory.connect(boost::bind(&CValidationInterface::Inventory, p, _1));
    g_signals.ResendWalletTransactions.connect(boost::bind(&CValidationInterface::ResendWalletTransactions, p, _1));
    g_signals.BlockChecked.connect(boost::bind(&CValidationInterface::BlockChecked, p, _1, _2));
    g_signals.GetScriptForMining.connect(boost::bind(&CValidationInterface::GetScriptForMining, p, _1));
    g_signals.ResetRequestCount.connect(boost::bind(&CValidationInterface::ResetRequestCount, p, _1));
}

// Each rebuilt bind must match its registration in operation, pointer and placeholders; a mismatch
// would leave that handler connected without any error. Disconnecting does not wait for a handler
// already running in another thread, so the caller must rule that out before destroying the
// listener.
void UnregisterValidationInterface(CValidationInterface* pwalletIn)
{
    using namespace boost::placeholders;
    CValidationInterface* p = pwalletIn;
    g_signals.ResetRequestCount.disconnect(boost::bind(&CValidationInterface::ResetRequestCount, p, _1));
    g_signals.GetScriptForMining.disconnect(boost::bind(&CValidationInterface::GetScriptForMining, p, _1));
    g_signals.BlockChecked.disconnect(boost::bind(&CValidationInterface::BlockChecked, p, _1, _2));
    g_signals.ResendWalletTransactions.disconnect(boost::bind(&CValidationInterface::ResendWalletTransactions, p, _1));
    g_signals.Inventory.disconnect(boost::bind(&CValidationInterface::Inventory, p, _1));
    g_signals.SetBestChain.disconnect(boost::bind(&CValidationInterface::SetBestChain, p, _1));
    g_signals.UpdatedTransaction.disconnect(boost::bind(&CValidationInterface::UpdatedTransaction, p, _1));
    g_signals.SyncTransaction.disconnect(boost::bind(&CValidationInterface::SyncTransaction, p, _1, _2, _3));
    g_signals.UpdatedBlockTip.disconnect(boost::bind(&CValidationInterface::UpdatedBlockTip, p, _1));
}

// Also drops handlers that were connected directly to a signal rather than through registration.
void UnregisterAllValidationInterfaces()
{
    g_signals.ResetRequestCount.disconnect_all_slots();
    g_signals.GetScriptForMining.disconnect_all_slots();
    g_signals.BlockChecked.disconnect_all_slots();
    g_signals.ResendWalletTransactions.disconnect_all_slots();
    g_signals.Inventory.disconnect_all_slots();
    g_signals.SetBestChain.disconnect_all_slots();
    g_signals.UpdatedTransaction.disconnect_all_slots();
    g_signals.SyncTransaction.disconnect_all_slots();
    g_signals.UpdatedBlockTip.disconnect_all_slots();
}

void SyncWithWallets(const CTransaction& tx, const CBlockIndex* pindex, const CBlock* pblock)
{
    // Null pointers are passed on as they are, and the listeners run under whatever locks the
    // caller holds.
    g_signals.SyncTransaction(tx, pindex, pblock);
}
