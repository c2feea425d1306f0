// The wallet's construction: it makes the parts it owns here, and here its compiler emits its table of virtual
// functions, which names the handlers of every other file of the wallet; so this file sits above them all.
#include "wallet/wallet.h"

#include "wallet/spender.h"
#include "wallet/staker.h"

#include <memory>

// Without a file: nothing is ever written.
CWallet::CWallet()
    : pspender(std::make_unique<CWalletSpender>(*this, cs_walletData)), pstaker(std::make_unique<CWalletStaker>(*this)),
      fHasWalletFile(false), walletKeyPool(*this, *this, cs_walletData, fHasWalletFile, strWalletFileName),
      ptxViews(std::make_unique<CWalletTxViews>())
{
}

CWallet::CWallet(const std::string& strWalletFileIn)
    : pspender(std::make_unique<CWalletSpender>(*this, cs_walletData)), pstaker(std::make_unique<CWalletStaker>(*this)),
      fHasWalletFile(true), strWalletFileName(strWalletFileIn),
      walletKeyPool(*this, *this, cs_walletData, fHasWalletFile, strWalletFileName),
      ptxViews(std::make_unique<CWalletTxViews>())
{
}

CWallet::~CWallet() = default;
