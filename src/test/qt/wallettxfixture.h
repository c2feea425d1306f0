// Hand-made wallet transactions for the history's model tests: a transaction paying given outputs, as the wallet
// interface would copy it, with a chain state to match, put into a fake wallet under its id.
#ifndef CORVANE_TEST_QT_WALLETTXFIXTURE_H
#define CORVANE_TEST_QT_WALLETTXFIXTURE_H

#include "interfaces/wallettx.h"
#include "primitives/transaction.h"
#include "test/qt/fakewallet.h"

#include <limits>
#include <string>
#include <vector>

namespace qttest {

const CAmount COIN_C = 100000000;

// One output: value, the wallet's ownership and its destination's address (none when empty).
struct TxOut {
    CAmount nValue;
    ownershiptype isMine;
    std::string strAddress;
};

enum class TxKind { Normal, CoinBase, CoinStake };

// A transaction made unique by nSeed: its inputs' ownership, its outputs, the wallet's debit and credit.
inline interfaces::WalletTx MakeWalletTx(int nSeed, TxKind kind, const std::vector<ownershiptype>& vInputs,
                                         const std::vector<TxOut>& vOutputs, CAmount nDebit, CAmount nCredit,
                                         int64_t nTime = 1700000000)
{
    CMutableTransaction mtx;
    // The transaction's own time is fixed, so that a seed always gives one hash: its default is the clock's, and a
    // test that makes the same transaction again a second later would name another one.
    mtx.nTime = 1700000000;
    interfaces::WalletTx wtx;
    if (kind == TxKind::CoinBase) {
        mtx.vin.emplace_back();
        mtx.vin[0].scriptSig = CScript() << nSeed;
        wtx.vInputIsMine = {MINE_NONE};
    } else {
        for (size_t i = 0; i < vInputs.size(); i++)
            mtx.vin.emplace_back(COutPoint(uint256S("0xab"), uint32_t(nSeed * 100 + i)));
        wtx.vInputIsMine = vInputs;
    }
    if (kind == TxKind::CoinStake) {
        mtx.vout.emplace_back(0, CScript());
        wtx.vOutputs.emplace_back();
    }
    for (const TxOut& out : vOutputs) {
        mtx.vout.emplace_back(out.nValue,
                              CScript() << std::vector<unsigned char>(out.strAddress.begin(), out.strAddress.end()));
        interfaces::WalletTxOutput o;
        o.isMine = out.isMine;
        o.fHasDestination = !out.strAddress.empty();
        o.strAddress = out.strAddress;
        o.isAddressMine = out.isMine;
        wtx.vOutputs.push_back(o);
    }
    wtx.tx = CTransaction(mtx);
    wtx.nDebit = nDebit;
    wtx.nCredit = nCredit;
    wtx.nTime = nTime;
    wtx.nTimeReceived = uint32_t(nTime);
    wtx.nDepth = 1;
    return wtx;
}

// Final, relayed and confirmed nDepth times on a chain of height 100.
inline interfaces::WalletTxStatus MakeStatus(const interfaces::WalletTx& wtx, int nDepth)
{
    interfaces::WalletTxStatus s;
    s.nBlockHeight = nDepth > 0 ? 101 - nDepth : std::numeric_limits<int32_t>::max();
    s.fCoinBase = wtx.tx.IsCoinBase();
    s.fCoinStake = wtx.tx.IsCoinStake();
    s.nTimeReceived = wtx.nTimeReceived;
    s.fTrusted = nDepth > 0;
    s.nDepth = nDepth;
    s.nRequestCount = 1;
    s.nChainHeight = 100;
    s.nAdjustedTime = wtx.nTimeReceived;
    return s;
}

inline uint256 AddTx(FakeWallet& wallet, const interfaces::WalletTx& wtx, int nDepth)
{
    const uint256 hash = wtx.tx.GetHash();
    wallet.mapWalletTxs[hash] = wtx;
    wallet.mapTxStatus[hash] = MakeStatus(wtx, nDepth);
    return hash;
}

} // namespace qttest

#endif // CORVANE_TEST_QT_WALLETTXFIXTURE_H
