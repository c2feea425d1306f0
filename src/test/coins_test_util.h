// A coin source for tests: the coins it answers with are a plain map the test fills.
#ifndef CORVANE_TEST_COINS_TEST_UTIL_H
#define CORVANE_TEST_COINS_TEST_UTIL_H

#include "primitives/coins.h"
#include "util/uint256.h"

#include <map>

class CMapCoinsView : public CCoinsView
{
public:
    std::map<uint256, CCoins> mapCoins;

    bool GetCoins(const uint256& txid, CCoins& coins) const override
    {
        auto it = mapCoins.find(txid);
        if (it == mapCoins.end()) return false;
        coins = it->second;
        return true;
    }
    bool HaveCoins(const uint256& txid) const override { return mapCoins.count(txid) != 0; }
};

#endif // CORVANE_TEST_COINS_TEST_UTIL_H
