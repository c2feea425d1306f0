// The wallet's records: the parts of their byte form that are not in the header, and their constructors.
#include "wallet/records.h"

#include "util/utilstrencodings.h"
#include "util/utiltime.h"

// Moves values between a record's members and the string map or comment field that stores them.
// Reading lifts the reserved keys into members and then erases them from the map; writing adds
// them to a copy, so the object itself stays unchanged. Loading a wallet transaction starts with
// Init and ends with TakeStoredValues, which needs the map already filled.
const uint256 CMerkleTx::ABANDON_HASH(uint256S("0000000000000000000000000000000000000000000000000000000000000001"));

void ReadOrderPos(int64_t& nOrderPos, mapValue_t& mapValue)
{
    const auto it = mapValue.find("n");
    nOrderPos = it == mapValue.end() ? -1 : atoi64(it->second);
}

void WriteOrderPos(int64_t nOrderPos, mapValue_t& mapValue)
{
    // Writes no key for -1, so an accounting entry without an order index or extra values keeps an
    // empty map and is stored as its bare comment.
    if (nOrderPos == -1) return;
    mapValue["n"] = i64tostr(nOrderPos);
}

CWalletKey::CWalletKey(int64_t nExpires) : nWalletKeyCreated(nExpires != 0 ? GetTime() : 0), nWalletKeyExpires(nExpires)
{
}

CKeyPool::CKeyPool() : nPoolTime(GetTime()) {}

CKeyPool::CKeyPool(const CPubKey& vchPubKeyIn) : nPoolTime(GetTime()), vchPubKey(vchPubKeyIn) {}

void CWalletTx::Init()
{
    mapTxInfo.clear();
    vOrderEntries.clear();
    fReceivedTimeIsTxTime = 0;
    nReceivedTime = 0;
    nSmartTime = 0;
    fCreatedHere = 0;
    strSourceAccount.clear();
    nOrderIndex = -1;
    // Unserialize runs Init too, so a loaded transaction has no wallet until AttachWallet binds
    // it.
    pwallet = nullptr;
    fCacheDebit = fCacheCredit = fCacheImmatureCredit = fCacheImmatureStakeCredit = fCacheAvailableCredit = false;
    fCacheWatchDebit = fCacheWatchCredit = fCacheImmatureWatchCredit = fCacheAvailableWatchCredit = false;
    fCacheChange = false;
    nCacheDebit = nCacheCredit = nCacheImmatureCredit = nCacheImmatureStakeCredit = nCacheAvailableCredit = 0;
    nCacheWatchDebit = nCacheWatchCredit = nCacheImmatureWatchCredit = nCacheAvailableWatchCredit = 0;
    nCacheChange = 0;
}

void CWalletTx::TakeStoredValues()
{
    const auto itAccount = mapTxInfo.find("fromaccount");
    strSourceAccount = itAccount == mapTxInfo.end() ? std::string() : itAccount->second;
    ReadOrderPos(nOrderIndex, mapTxInfo);
    const auto itSmartTime = mapTxInfo.find("timesmart");
    nSmartTime = itSmartTime == mapTxInfo.end() ? 0 : static_cast<uint32_t>(atoi64(itSmartTime->second));
    // Erased only after the reads above. A leftover "n" would be written out again even with
    // nOrderIndex at -1, because WriteOrderPos then leaves the map alone.
    for (const char* pszKey : {"fromaccount", "version", "spent", "n", "timesmart"})
        mapTxInfo.erase(pszKey);
}

void CAccountingEntry::SetNull()
{
    strAccountName.clear();
    nAmountDelta = 0;
    nEntryTime = 0;
    strOtherAccountName.clear();
    strEntryComment.clear();
    mapEntryValues.clear();
    nEntryOrderIndex = -1;
    nEntryNumber = 0;
    vchEntryExtra.clear();
}

std::string CAccountingEntry::ComposeCommentField(int nType, int nVersion) const
{
    mapValue_t mapStored = mapEntryValues;
    WriteOrderPos(nEntryOrderIndex, mapStored);
    std::string strField = strEntryComment;
    if (mapStored.empty() && vchEntryExtra.empty()) return strField;
    CDataStream ss(nType, nVersion);
    // Written even when empty if there are carried bytes, since SplitCommentField expects a map
    // straight after the zero byte. Comment "rent" with order index 7 becomes "rent", a zero byte,
    // then the map {"n": "7"}.
    ss << mapStored;
    strField.push_back('\0');
    strField.append(ss.begin(), ss.end());
    strField.append(vchEntryExtra.begin(), vchEntryExtra.end());
    return strField;
}

void CAccountingEntry::SplitCommentField(const std::string& strField, int nType, int nVersion)
{
    mapEntryValues.clear();
    vchEntryExtra.clear();
    const size_t nZero = strField.find('\0');
    // Without a zero byte nZero is npos, and substr takes the whole field as the comment.
    strEntryComment = strField.substr(0, nZero);
    if (nZero != std::string::npos) {
        CDataStream ss(strField.begin() + nZero + 1, strField.end(), nType, nVersion);
        ss >> mapEntryValues;
        // Whatever the map read left in the stream is kept for ComposeCommentField to append
        // again.
        vchEntryExtra.assign(ss.begin(), ss.end());
    }
    ReadOrderPos(nEntryOrderIndex, mapEntryValues);
    mapEntryValues.erase("n");
}
