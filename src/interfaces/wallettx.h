// Plain-value copies of one wallet transaction, for the graphical wallet's history: WalletTx is what splitting the
// transaction into display rows reads, WalletTxStatus the chain facts its status is computed from. interfaces::Wallet
// makes both under cs_main and the wallet's lock; afterwards they are ordinary values that any thread may copy, and
// the GUI never needs a core lock to read them.
#ifndef CORVANE_INTERFACES_WALLETTX_H
#define CORVANE_INTERFACES_WALLETTX_H

#include "primitives/amount.h"
#include "primitives/transaction.h"
#include "script/ismine.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace interfaces {

// One output of a wallet transaction as the wallet sees it.
struct WalletTxOutput {
    ownershiptype isMine = MINE_NONE;        // the wallet's ownership of the output
    bool fHasDestination = false;            // a destination could be extracted from its script
    std::string strAddress;                  // that destination's address text; empty without one
    ownershiptype isAddressMine = MINE_NONE; // the wallet's ownership of that destination (none without one)
};

struct WalletTx {
    CTransaction tx;
    std::vector<ownershiptype> vInputIsMine;     // per input: the ownership of the output it spends
    std::vector<WalletTxOutput> vOutputs;        // per output, in the transaction's order
    CAmount nCredit = 0;                         // credit for every ownership class (0 while a generated coin matures)
    CAmount nDebit = 0;                          // debit for every ownership class
    CAmount nChange = 0;                         // total of the change outputs
    int64_t nTime = 0;                           // display time: the smart time when set, else the time received
    uint32_t nTimeReceived = 0;                  // when the transaction first reached the wallet
    int nDepth = 0;                              // confirmations when copied; negative when conflicted
    std::map<std::string, std::string> mapValue; // the transaction's text notes ("from", "to", "message", ...)
};

struct WalletTxStatus {
    // Height of the block the transaction names; INT32_MAX when that block is not in the block index (none named,
    // abandoned, or an unknown block).
    int nBlockHeight = 0;
    bool fCoinBase = false;
    bool fCoinStake = false;
    uint32_t nTimeReceived = 0;
    uint32_t nLockTime = 0;
    bool fFinal = true;        // final for the next block of the active chain
    bool fTrusted = false;     // its unspent outputs count in the confirmed balance
    bool fAbandoned = false;   // marked abandoned by the user or after its block left the chain
    int nDepth = 0;            // confirmations on the active chain; 0 off it; negative when conflicted
    int nBlocksToMaturity = 0; // blocks a generated coin still waits before it may be spent; 0 otherwise
    int nRequestCount = -1;    // peers that asked for it (or its block); -1 when not counted
    int nChainHeight = 0;      // height of the active chain when copied
    int64_t nAdjustedTime = 0; // the network-adjusted time when copied
};

// An output that an input of the transaction spends, as the coin view of the active chain still holds it.
struct WalletTxPrevOut {
    bool fFound = false; // the coin view has that transaction with an output at the index
    CAmount nValue = 0;
    std::string strAddress;           // its destination's address; empty without one
    ownershiptype isMine = MINE_NONE; // the wallet's ownership of the output
};

// What the details page of one transaction shows beyond its rows: the amounts per input and output, the pool
// state, the order form, the address book's word on the addresses the page names, and the spent outputs.
struct WalletTxDetails {
    WalletTx wtx;
    WalletTxStatus status;
    bool fInMempool = false;
    std::vector<CAmount> vInputDebit;   // per input: what it takes from the wallet (every ownership class)
    std::vector<CAmount> vOutputCredit; // per output: what it gives the wallet (every ownership class)
    std::vector<std::pair<std::string, std::string>> vOrderForm;
    // For each address the page names (the row's, the "to" note's, the outputs' and the spent outputs'
    // destinations) that is in the address book: its label, possibly empty.
    std::map<std::string, std::string> mapBookLabels;
    // The wallet's ownership of the row's address decoded; none when it does not decode.
    ownershiptype isRowAddressMine = MINE_NONE;
    int nCoinMaturity = 0;                  // the chain's maturity of generated coins, in blocks
    std::string strTx;                      // the transaction in readable form
    std::vector<WalletTxPrevOut> vPrevOuts; // per input
};

} // namespace interfaces

#endif // CORVANE_INTERFACES_WALLETTX_H
