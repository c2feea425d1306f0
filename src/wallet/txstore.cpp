/*
 * Keeps wallet transactions and accounting entries in one sequence sorted by order position,
 * beside the containers that own them. The sequence holds raw pointers into those containers, so
 * an item has to leave it before its owner erases the element. The position is copied as the key
 * when an item joins, and a later change to the item does not move it.
 */
#include "wallet/txstore.h"

const CWalletTx* CWalletTxStore::Find(const uint256& hash) const
{
    const auto it = mapWallet.find(hash);
    return it == mapWallet.end() ? nullptr : &it->second;
}

std::vector<CWalletTx*> CWalletTxStore::GetWalletTxsForReorder()
{
    std::vector<CWalletTx*> result;
    for (auto& item : mapWallet)
        result.push_back(&item.second);
    return result;
}

// wtx must be the element held in mapWallet, since its address is kept. Joining twice would list
// it twice, as equal positions are allowed.
void CWalletTxStore::AddToOrder(CWalletTx& wtx)
{
    mapTxByOrder.insert(std::make_pair(wtx.nOrderIndex, TxPair(&wtx, nullptr)));
}

void CWalletTxStore::RemoveFromOrder(const CWalletTx& wtx)
{
    // Found at its order position, unless that changed after it joined (the loader's reordering).
    const auto range = mapTxByOrder.equal_range(wtx.nOrderIndex);
    for (auto itOrder = range.first; itOrder != range.second; ++itOrder) {
        if (itOrder->second.first == &wtx) {
            mapTxByOrder.erase(itOrder);
            return;
        }
    }
    for (auto itOrder = mapTxByOrder.begin(); itOrder != mapTxByOrder.end(); ++itOrder) {
        if (itOrder->second.first == &wtx) {
            mapTxByOrder.erase(itOrder);
            break;
        }
    }
}

// Walks from the highest position down and stops at the first time that fits, so latest means by
// position: times 100, 250, 180 with a limit of 200 give 180. nTimeRet is untouched on false.
bool CWalletTxStore::FindLatestTimeUpTo(const CWalletTx& wtxExcept, int64_t nLatestTolerated, int64_t& nTimeRet) const
{
    for (auto it = mapTxByOrder.rbegin(); it != mapTxByOrder.rend(); ++it) {
        const CWalletTx* pwtx = it->second.first;
        if (pwtx == &wtxExcept) continue;
        const CAccountingEntry* pacentry = it->second.second;
        int64_t nSmartTime;
        if (pwtx) {
            nSmartTime = pwtx->nSmartTime != 0 ? pwtx->nSmartTime : pwtx->nReceivedTime;
        } else {
            nSmartTime = pacentry->nEntryTime;
        }
        if (nSmartTime <= nLatestTolerated) {
            nTimeRet = nSmartTime;
            return true;
        }
    }
    return false;
}

void CWalletTxStore::AddAccountingEntry(const CAccountingEntry& entry)
{
    listAccountingEntries.push_back(entry);
    // The order must point at the list's own copy, not at the caller's entry.
    CAccountingEntry& stored = listAccountingEntries.back();
    mapTxByOrder.insert(std::make_pair(stored.nEntryOrderIndex, TxPair(nullptr, &stored)));
}

void CWalletTxStore::LoadAccountingEntries(const std::vector<CAccountingEntry>& entries)
{
    // Accounting entries leave the order first; clearing the list before that would leave dangling
    // pointers here.
    for (auto it = mapTxByOrder.begin(); it != mapTxByOrder.end();) {
        if (it->second.second)
            it = mapTxByOrder.erase(it);
        else
            ++it;
    }
    listAccountingEntries.clear();
    for (const CAccountingEntry& entry : entries)
        AddAccountingEntry(entry);
}

// Removes from the back, so the first nKeep entries stay: five entries with nKeep 3 lose the last
// two. The position counter is not wound back.
void CWalletTxStore::DropAccountingEntriesFrom(size_t nKeep)
{
    while (listAccountingEntries.size() > nKeep) {
        const CAccountingEntry* pentry = &listAccountingEntries.back();
        for (auto it = mapTxByOrder.begin(); it != mapTxByOrder.end(); ++it) {
            if (it->second.second == pentry) {
                mapTxByOrder.erase(it);
                break;
            }
        }
        listAccountingEntries.pop_back();
    }
}

std::vector<CAccountingEntry> CWalletTxStore::GetAccountingEntries() const
{
    return {listAccountingEntries.begin(), listAccountingEntries.end()};
}
