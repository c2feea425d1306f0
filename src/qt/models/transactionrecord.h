// TransactionRecord: one row of the wallet's transaction history. A wallet transaction becomes one or more rows (one
// per own output received or mined, one per output paid, one for a payment to self or a mixed transaction, exactly
// one for a coinstake), each with a display status recomputed only after the chain height moves. Plain values,
// copied freely; they live in the GUI thread. Both the splitting and the status are pure functions of the copies
// interfaces::Wallet makes (interfaces/wallettx.h): they take no lock and read no global.
#ifndef CORVANE_QT_MODELS_TRANSACTIONRECORD_H
#define CORVANE_QT_MODELS_TRANSACTIONRECORD_H

#include "interfaces/wallettx.h"
#include "primitives/amount.h"
#include "util/uint256.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <string>

// The display status of a row.
class TransactionRecordStatus
{
public:
    // The numbers are what the table model's status role returns and what the filter compares.
    enum State {
        Confirmed = 0,         // final, enough confirmations, or a mature mined row
        OpenUntilTime = 1,     // not final; the lock time is a time
        OpenForBlocks = 2,     // not final; the lock time is a block height
        Offline = 3,           // received a while ago and never requested by a peer
        Unconfirmed = 4,       // not in a block yet
        Confirming = 5,        // in a block, fewer confirmations than recommended
        Conflicted = 6,        // an input is spent by a transaction of the active chain
        Abandoned = 7,         // not in a block and given up
        Immature = 8,          // mined, in the active chain, not yet spendable
        NotRelayedWarning = 9, // immature, and no peer ever asked for its block
        NotAccepted = 10,      // mined, but its block is not in the active chain
    };

    bool countsForBalance = false;
    // Orders rows by block height (rows without a block last), normal before generated, time received, output index.
    std::string sortKey;
    int maturesIn = 0; // blocks left until an immature mined row in the active chain matures
    State state = Offline;
    int64_t depth = 0;
    // OpenUntilTime: the lock time in seconds since 1970; OpenForBlocks: the blocks still to be mined.
    int64_t openFor = 0;
    int chainHeight = -1; // chain height when the status was last computed; -1 before the first time
    // Nothing but a lower chain or a change of the transaction can alter what the row shows: confirmed, and past
    // the age at which an unrequested transaction turns offline (or mined, to which that does not apply).
    bool settled = false;
};

class TransactionRecord
{
public:
    enum RecordType {
        Other = 0, // mixed transaction: net amount only, no address
        Mined = 1, // coinbase output, or the single row of a coinstake
        SentToAddress = 2,
        SentToOther = 3, // paid to an output without an extractable destination
        ReceivedWithAddress = 4,
        ReceivedFromOther = 5, // credited to an own output that is not a plain own address
        PaymentToSelf = 6,     // every input and every output is the wallet's
    };

    // Confirmations from which a normal row counts as confirmed.
    static const int RecommendedConfirmations = 10;
    // After this many seconds a transaction no peer asked for is reported offline (or its block not relayed).
    static const int64_t OFFLINE_AFTER_SECONDS = 120;

    TransactionRecord() = default;
    TransactionRecord(const uint256& hashIn, int64_t timeIn) : hash(hashIn), time(timeIn) {}

    // Whether the transaction gets rows at all: a coinbase or coinstake only once it is in the active chain.
    static bool showTransaction(const interfaces::WalletTx& wtx);
    // The rows of one wallet transaction, in the order they are shown; possibly none.
    static QList<TransactionRecord> decomposeTransaction(const interfaces::WalletTx& wtx);
    // The same rows appended to parts, each made in place there.
    static void appendRecords(const interfaces::WalletTx& wtx, QList<TransactionRecord>& parts);

    // Recomputes the status from the transaction's chain state.
    void updateStatus(const interfaces::WalletTxStatus& wtx);
    // Whether the chain height has moved since the status was computed; nNumBlocks is the height the caller knows
    // now. A row being painted asks this first and only then tries the wallet for a fresh chain state.
    bool statusUpdateNeeded(int nNumBlocks) const;

    // The transaction id as 64 lower-case hexadecimal digits in display order.
    QString getTxID() const;
    int getOutputIndex() const { return outputIndex; }

    uint256 hash;
    int64_t time = 0;
    RecordType type = Other;
    std::string address; // may be empty, or the sender's or payee's note instead of an address
    CAmount debit = 0;   // 0 or negative
    CAmount credit = 0;  // 0 or positive
    int outputIndex = 0; // rows of the same transaction before this one
    TransactionRecordStatus status;
    bool involvesWatchOnly = false;
};

#endif // CORVANE_QT_MODELS_TRANSACTIONRECORD_H
