// The wallet's transaction store: its wallet transactions by hash, the order in which they and the accounting
// entries were recorded, and the counter that hands out order positions. The wallet owns the store and guards it
// as a whole with its lock: every call is made under that lock.
#ifndef CORVANE_WALLET_TXSTORE_H
#define CORVANE_WALLET_TXSTORE_H

#include "util/uint256.h"
#include "wallet/records.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <utility>
#include <vector>

class CWalletTxStore
{
public:
    // One entry of the order: a wallet transaction or an accounting entry, the other null.
    typedef std::pair<CWalletTx*, CAccountingEntry*> TxPair;
    typedef std::multimap<int64_t, TxPair> TxItems;

    CWalletTxStore() = default;
    CWalletTxStore(const CWalletTxStore&) = delete;
    CWalletTxStore& operator=(const CWalletTxStore&) = delete;

    // The wallet transactions by hash. One that is taken out must leave the order first (RemoveFromOrder).
    std::map<uint256, CWalletTx>& Txs() { return mapWallet; }
    const std::map<uint256, CWalletTx>& Txs() const { return mapWallet; }
    const CWalletTx* Find(const uint256& hash) const;
    // Every wallet transaction, for the reordering of the loader.
    std::vector<CWalletTx*> GetWalletTxsForReorder();

    // The order: a stored transaction joins it at its order position and leaves it before it is erased.
    void AddToOrder(CWalletTx& wtx);
    void RemoveFromOrder(const CWalletTx& wtx);
    const TxItems& GetOrderedItems() const { return mapTxByOrder; }
    // The time of the latest entry in the order, other than wtxExcept, whose time (a transaction's smart time, or
    // its received time while it has none; an accounting entry's time) is at most nLatestTolerated; false when
    // there is none.
    bool FindLatestTimeUpTo(const CWalletTx& wtxExcept, int64_t nLatestTolerated, int64_t& nTimeRet) const;

    // The next order position: handed out and advanced, read, or set by the loader.
    int64_t IncOrderPosNext() { return nNextOrderIndex++; }
    int64_t GetOrderPosNext() const { return nNextOrderIndex; }
    void SetOrderPosNext(int64_t n) { nNextOrderIndex = n; }

    // The accounting entries, each in the order at its position: added, replaced by those given (the file's),
    // counted, and dropped from the count given on (an account move the file refused).
    void AddAccountingEntry(const CAccountingEntry& entry);
    void LoadAccountingEntries(const std::vector<CAccountingEntry>& entries);
    size_t CountAccountingEntries() const { return listAccountingEntries.size(); }
    void DropAccountingEntriesFrom(size_t nKeep);
    std::vector<CAccountingEntry> GetAccountingEntries() const;

private:
    std::map<uint256, CWalletTx> mapWallet;
    // The order points into mapWallet and listAccountingEntries, whose elements never move.
    std::list<CAccountingEntry> listAccountingEntries;
    TxItems mapTxByOrder;
    int64_t nNextOrderIndex = 0;
};

#endif // CORVANE_WALLET_TXSTORE_H
