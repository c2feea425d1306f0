// A small history over a real wallet for the GUI's tests that compare their rows with the wallet's own listing:
// a receipt, a payment on from it with change and a fee, and an immature mined reward, on a chain only the block
// index knows.
#ifndef CORVANE_TEST_QT_SAMPLEHISTORY_H
#define CORVANE_TEST_QT_SAMPLEHISTORY_H

#include "primitives/key.h"
#include "primitives/transaction.h"
#include "rpc/server.h"
#include "script/standard.h"
#include "test/qt/indexchain.h"
#include "util/arith_uint256.h"
#include "util/sync.h"
#include "util/tinyformat.h"
#include "wallet/wallet.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <univalue.h>

namespace qttest {

const CAmount SAMPLE_COIN = 100000000;

inline CTxDestination NewWalletKey(CWallet& wallet)
{
    LOCK(wallet.cs_walletData);
    return wallet.GenerateNewKey().GetID();
}

inline CTxDestination ForeignKey()
{
    CKey key;
    key.MakeNewKey(true);
    return key.GetPubKey().GetID();
}

// 5 coins received to the wallet in a transaction that also pays 3 to someone else; 2 of them paid on to payee
// with 2.9 back as change, so 0.1 of fee; a mined reward of 50, still immature. The receipt is in one block, the
// reward and the payment in the next. nSeed tells the histories of two tests apart.
struct SampleHistory {
    // The wallet's keys of the history: where the receipt, the change and the reward went.
    const CTxDestination to, change, mined;
    const CTransaction txReceive, txPay, txCoinbase;

    SampleHistory(CWallet& wallet, const CTxDestination& payee, int nSeed)
        : to(NewWalletKey(wallet)), change(NewWalletKey(wallet)), mined(NewWalletKey(wallet)),
          txReceive(Receive(to, nSeed)), txPay(Pay(txReceive, change, payee)), txCoinbase(Reward(mined, nSeed))
    {
        ConnectIndexBlock(wallet, {txReceive});
        ConnectIndexBlock(wallet, {txCoinbase, txPay});
    }

private:
    static CTransaction Receive(const CTxDestination& to, int nSeed)
    {
        CMutableTransaction receive;
        receive.vin.emplace_back(COutPoint(ArithToUint256(arith_uint256(nSeed)), 0));
        receive.vout.emplace_back(5 * SAMPLE_COIN, GetScriptForDestination(to));
        receive.vout.emplace_back(3 * SAMPLE_COIN, GetScriptForDestination(ForeignKey()));
        return CTransaction(receive);
    }
    static CTransaction Pay(const CTransaction& txReceive, const CTxDestination& change, const CTxDestination& payee)
    {
        CMutableTransaction pay;
        pay.vin.emplace_back(COutPoint(txReceive.GetHash(), 0));
        pay.vout.emplace_back(SAMPLE_COIN * 29 / 10, GetScriptForDestination(change));
        pay.vout.emplace_back(2 * SAMPLE_COIN, GetScriptForDestination(payee));
        return CTransaction(pay);
    }
    static CTransaction Reward(const CTxDestination& mined, int nSeed)
    {
        CMutableTransaction coinbase;
        coinbase.vin.emplace_back();
        coinbase.vin[0].scriptSig = CScript() << nSeed;
        coinbase.vout.emplace_back(50 * SAMPLE_COIN, GetScriptForDestination(mined));
        return CTransaction(coinbase);
    }
};

// What listtransactions "*" 100 shows, each row as "txid address amount" in mirells, a payment's fee added to its
// first paid row, so that rows compare with the GUI's net amounts.
inline std::vector<std::string> ListedRows(const CRPCTable& table)
{
    UniValue params(UniValue::VARR);
    params.push_back("*");
    params.push_back(100);
    const CRPCCommand& listtransactions = *table["listtransactions"];
    const UniValue listing = listtransactions.call(params);
    const auto mirells = [](const UniValue& value) { return CAmount(std::llround(value.get_real() * SAMPLE_COIN)); };
    std::vector<std::string> vListed, vFeeTaken;
    for (size_t i = 0; i < listing.size(); i++) {
        const UniValue& entry = listing[i];
        const std::string strTxid = entry["txid"].get_str();
        CAmount nAmount = mirells(entry["amount"]);
        if (entry["category"].get_str() == "send" &&
            std::find(vFeeTaken.begin(), vFeeTaken.end(), strTxid) == vFeeTaken.end()) {
            nAmount += mirells(entry["fee"]);
            vFeeTaken.push_back(strTxid);
        }
        vListed.push_back(strprintf("%s %s %d", strTxid, entry["address"].get_str(), nAmount));
    }
    return vListed;
}

} // namespace qttest

#endif // CORVANE_TEST_QT_SAMPLEHISTORY_H
