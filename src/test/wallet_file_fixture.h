// A wallet on a file in the chain-state fixture's fresh regtest data directory, over a block index whose active tip
// a test moves. The database environment is shut down before the wallet opens and after it closes, so that no
// handle or file count of one test reaches the next.
#ifndef CORVANE_TEST_WALLET_FILE_FIXTURE_H
#define CORVANE_TEST_WALLET_FILE_FIXTURE_H

#include "blockindex_test_util.h"
#include "ecc_suite.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"
#include "wallet_test_util.h"

#include <memory>
#include <string>

inline const std::string WALLET_FILE = "wallet.dat";

class WalletFileFixture : public WithECC<BlockIndexFixture>
{
protected:
    void SetUp() override
    {
        WithECC<BlockIndexFixture>::SetUp();
        ResetEnvironment();
        {
            CWalletDB create(WALLET_FILE, "cr+");
        }
        m_wallet = std::make_unique<CWallet>(WALLET_FILE);
    }
    void TearDown() override
    {
        m_wallet.reset();
        ResetEnvironment();
        WithECC<BlockIndexFixture>::TearDown();
    }

    static void ResetEnvironment() { ShutdownWalletEnvironment(); }

    std::unique_ptr<CWallet> m_wallet;
};

#endif // CORVANE_TEST_WALLET_FILE_FIXTURE_H
