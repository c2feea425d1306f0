#include "qt/models/transactionrecord.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string Note(const interfaces::WalletTx& wtx, const std::string& strKey)
{
    const auto it = wtx.mapValue.find(strKey);
    return it == wtx.mapValue.end() ? std::string() : it->second;
}

bool IsGenerated(const CTransaction& tx) { return tx.IsCoinBase() || tx.IsCoinStake(); }

// A coinstake's reward and returned stake: every output paying the script of output 1, less what its inputs spent.
// The wallet reports an immature coinstake's credit as 0, so the row shows this instead.
CAmount StakeAmount(const interfaces::WalletTx& wtx)
{
    CAmount nStake = -wtx.nDebit;
    if (!wtx.tx.IsCoinStake()) return nStake;
    for (const CTxOut& txout : wtx.tx.vout) {
        if (txout.scriptPubKey == wtx.tx.vout[1].scriptPubKey) nStake += txout.nValue;
    }
    return nStake;
}

// A new row at the end of parts, made in place: a history of many rows copies none of them.
TransactionRecord& AppendRecord(QList<TransactionRecord>& parts, const interfaces::WalletTx& wtx)
{
    parts.append(TransactionRecord(wtx.tx.GetHash(), wtx.nTime));
    return parts.last();
}

// One row per own output; a coinstake keeps only its first, carrying the whole stake amount.
void DecomposeIncoming(const interfaces::WalletTx& wtx, QList<TransactionRecord>& parts)
{
    const bool fCoinStake = wtx.tx.IsCoinStake();
    int nRows = 0;
    for (size_t i = 0; i < wtx.tx.vout.size(); i++) {
        const interfaces::WalletTxOutput& out = wtx.vOutputs[i];
        if (out.isMine == MINE_NONE) continue;
        TransactionRecord& sub = AppendRecord(parts, wtx);
        sub.outputIndex = nRows++;
        sub.credit = wtx.tx.vout[i].nValue;
        sub.involvesWatchOnly = (out.isMine & MINE_WATCH_ANY) != 0;
        if (out.fHasDestination && out.isAddressMine != MINE_NONE) {
            sub.type = TransactionRecord::ReceivedWithAddress;
            sub.address = out.strAddress;
        } else {
            sub.type = TransactionRecord::ReceivedFromOther;
            sub.address = Note(wtx, "from");
        }
        if (IsGenerated(wtx.tx)) sub.type = TransactionRecord::Mined;
        if (fCoinStake) {
            sub.credit = StakeAmount(wtx);
            break;
        }
    }
}

// One row per output paid to someone else; the whole fee goes on the first of them.
void DecomposeOutgoing(const interfaces::WalletTx& wtx, bool fWatchOnly, QList<TransactionRecord>& parts)
{
    CAmount nFee = wtx.nDebit - wtx.tx.GetValueOut();
    int nRows = 0;
    for (size_t i = 0; i < wtx.tx.vout.size(); i++) {
        const interfaces::WalletTxOutput& out = wtx.vOutputs[i];
        if (out.isMine != MINE_NONE) continue; // change
        TransactionRecord& sub = AppendRecord(parts, wtx);
        sub.outputIndex = nRows++;
        sub.involvesWatchOnly = fWatchOnly;
        if (out.fHasDestination) {
            sub.type = TransactionRecord::SentToAddress;
            sub.address = out.strAddress;
        } else {
            sub.type = TransactionRecord::SentToOther;
            sub.address = Note(wtx, "to");
        }
        CAmount nValue = wtx.tx.vout[i].nValue;
        if (nFee > 0) {
            nValue += nFee;
            nFee = 0;
        }
        sub.debit = -nValue;
    }
}

} // namespace

bool TransactionRecord::showTransaction(const interfaces::WalletTx& wtx)
{
    return !IsGenerated(wtx.tx) || wtx.nDepth > 0;
}

QList<TransactionRecord> TransactionRecord::decomposeTransaction(const interfaces::WalletTx& wtx)
{
    QList<TransactionRecord> parts;
    appendRecords(wtx, parts);
    return parts;
}

void TransactionRecord::appendRecords(const interfaces::WalletTx& wtx, QList<TransactionRecord>& parts)
{
    const CAmount nNet = wtx.nCredit - wtx.nDebit;
    if (nNet > 0 || IsGenerated(wtx.tx)) return DecomposeIncoming(wtx, parts);

    // Ownership of every input and every output, spendable unless one is less.
    ownershiptype fromMe = MINE_SPENDABLE;
    ownershiptype toMe = MINE_SPENDABLE;
    bool fWatchOnly = false;
    for (ownershiptype mine : wtx.vInputIsMine) {
        fWatchOnly |= (mine & MINE_WATCH_ANY) != 0;
        fromMe = std::min(fromMe, mine);
    }
    for (const interfaces::WalletTxOutput& out : wtx.vOutputs) {
        fWatchOnly |= (out.isMine & MINE_WATCH_ANY) != 0;
        toMe = std::min(toMe, out.isMine);
    }

    if (fromMe != MINE_NONE && toMe != MINE_NONE) {
        TransactionRecord& sub = AppendRecord(parts, wtx);
        sub.type = PaymentToSelf;
        sub.debit = wtx.nChange - wtx.nDebit;
        sub.credit = wtx.nCredit - wtx.nChange;
        sub.involvesWatchOnly = fWatchOnly;
    } else if (fromMe != MINE_NONE) {
        DecomposeOutgoing(wtx, fWatchOnly, parts);
    } else {
        // Own and foreign inputs, or a loss we cannot attribute to outputs: only the net effect is known.
        TransactionRecord& sub = AppendRecord(parts, wtx);
        sub.type = Other;
        sub.debit = nNet;
        sub.involvesWatchOnly = fWatchOnly;
    }
}

void TransactionRecord::updateStatus(const interfaces::WalletTxStatus& wtx)
{
    const bool fGenerated = wtx.fCoinBase || wtx.fCoinStake;
    // snprintf rather than a stream: sorting by status computes this for every row of the history at once.
    char szKey[64];
    const int nKey = std::snprintf(szKey, sizeof(szKey), "%010d-%01d-%010u-%03d", wtx.nBlockHeight, fGenerated ? 1 : 0,
                                   unsigned(wtx.nTimeReceived), outputIndex);
    status.sortKey.assign(szKey, std::min<size_t>(std::max(nKey, 0), sizeof(szKey) - 1));
    status.countsForBalance = wtx.fTrusted && wtx.nBlocksToMaturity <= 0;
    status.depth = wtx.nDepth;
    status.chainHeight = wtx.nChainHeight;
    status.settled = false;

    if (!wtx.fFinal) {
        if (wtx.nLockTime >= LOCKTIME_THRESHOLD) {
            status.state = TransactionRecordStatus::OpenUntilTime;
            status.openFor = wtx.nLockTime;
        } else {
            status.state = TransactionRecordStatus::OpenForBlocks;
            status.openFor = int64_t(wtx.nLockTime) - wtx.nChainHeight;
        }
        return;
    }

    const bool fUnrequested =
        wtx.nAdjustedTime - int64_t(wtx.nTimeReceived) > OFFLINE_AFTER_SECONDS && wtx.nRequestCount == 0;
    if (type == Mined) {
        if (wtx.nBlocksToMaturity > 0) {
            status.state = TransactionRecordStatus::Immature;
            if (wtx.nDepth <= 0) {
                status.state = TransactionRecordStatus::NotAccepted;
                return;
            }
            status.maturesIn = wtx.nBlocksToMaturity;
            if (fUnrequested) status.state = TransactionRecordStatus::NotRelayedWarning;
        } else {
            status.state = TransactionRecordStatus::Confirmed;
            status.settled = true;
        }
        return;
    }

    if (status.depth < 0) {
        status.state = TransactionRecordStatus::Conflicted;
    } else if (fUnrequested) {
        status.state = TransactionRecordStatus::Offline;
    } else if (status.depth == 0) {
        status.state = wtx.fAbandoned ? TransactionRecordStatus::Abandoned : TransactionRecordStatus::Unconfirmed;
    } else if (status.depth < RecommendedConfirmations) {
        status.state = TransactionRecordStatus::Confirming;
    } else {
        status.state = TransactionRecordStatus::Confirmed;
        status.settled = wtx.nAdjustedTime - int64_t(wtx.nTimeReceived) > OFFLINE_AFTER_SECONDS;
    }
}

bool TransactionRecord::statusUpdateNeeded(int nNumBlocks) const { return status.chainHeight != nNumBlocks; }

QString TransactionRecord::getTxID() const { return QString::fromStdString(hash.ToString()); }
