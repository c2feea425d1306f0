// The wallet's steps of the node's start-up and shutdown: its options, the check of its file, its load with the
// size lines of the log, the re-submission of its unconfirmed transactions and its flush thread, its flushes and
// its deletion. Called by AppInit2 and Shutdown on the start-up thread; with -disablewallet the steps after the
// options do nothing.
#ifndef CORVANE_INIT_INIT_WALLET_H
#define CORVANE_INIT_INIT_WALLET_H

#include <boost/thread/thread.hpp>

// The fee and spending options (also with the wallet disabled); false after an InitError.
bool InitWalletOptions();
// Opens the database environment and checks the wallet file; false after the wallet code reported the problem.
bool VerifyWallet();
// Loads the node's wallet into pwalletMain; false when it could not be loaded.
bool LoadWallet();
// Re-submits the wallet's unconfirmed transactions and starts the flush thread in the group.
void StartWallet(boost::thread_group& threadGroup);
// Writes the wallet's files back; fShutdown also closes the database environment.
void FlushWallet(bool fShutdown);
// Deletes the wallet once nothing listens through it any more.
void DeleteWallet();
// Makes the RPC command table hand its commands whatever wallet pwalletMain holds at each call (none with
// -disablewallet): the one place the table learns of the node's wallet.
void ConnectWalletToRPC();

#endif // CORVANE_INIT_INIT_WALLET_H
