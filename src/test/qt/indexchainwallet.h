// A real, file-less wallet for the GUI's tests that compare their rows with the wallet's own answers: the
// process-wide wallet while it lives, on a chain that only the block index knows (one empty block to begin with),
// which goes with it. And what such a test class sets up once: regtest, the key engine and a command table with the
// wallet's RPC commands. GUI thread of a test.
#ifndef CORVANE_TEST_QT_INDEXCHAINWALLET_H
#define CORVANE_TEST_QT_INDEXCHAINWALLET_H

#include "init/init_wallet.h"
#include "node/validation.h"
#include "primitives/pubkey.h"
#include "rpc/rpcwallet.h"
#include "rpc/server.h"
#include "test/qt/indexchain.h"
#include "test/qt/regtestkeys.h"
#include "util/sync.h"
#include "wallet/wallet.h"

#include <memory>

namespace qttest {

// A member of the test class, like the RegtestKeys it holds: the key engine stops when the class goes, after its
// last test.
class WalletRpcSetup
{
public:
    CRPCTable table;

    WalletRpcSetup()
    {
        RegisterWalletRPCCommands(table);
        ConnectWalletToRPC();
    }

private:
    RegtestKeys m_keys;
    ECCVerifyHandle m_verify;
};

class IndexChainWallet
{
public:
    // Destroyed before the chain it was synced with is freed.
    std::unique_ptr<CWallet> wallet = std::make_unique<CWallet>();

    IndexChainWallet()
    {
        pwalletMain = wallet.get();
        ConnectIndexBlock(*wallet, {});
    }
    ~IndexChainWallet()
    {
        pwalletMain = nullptr;
        wallet.reset();
        LOCK(cs_main);
        chainActive.SetTip(nullptr);
        FreeBlockIndex();
    }
    IndexChainWallet(const IndexChainWallet&) = delete;
    IndexChainWallet& operator=(const IndexChainWallet&) = delete;
};

} // namespace qttest

#endif // CORVANE_TEST_QT_INDEXCHAINWALLET_H
