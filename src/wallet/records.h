// The wallet's own records: key metadata, the HD chain state, the legacy key, the key-pool entry, the
// transaction with its block position, the wallet transaction, the account and the accounting entry, each with
// the byte form it has in the wallet file (walletdb.cpp lists the records that hold them). Plain values: one
// thread uses an object at a time, and the wallet's lock guards those the wallet holds. The amounts and depths
// of a wallet transaction are computed by its wallet (wallettx.cpp).
#ifndef CORVANE_WALLET_RECORDS_H
#define CORVANE_WALLET_RECORDS_H

#include "primitives/amount.h"
#include "primitives/key.h"
#include "primitives/pubkey.h"
#include "primitives/serialize.h"
#include "primitives/streams.h"
#include "primitives/transaction.h"
#include "script/standard.h"
#include "util/sync.h"
#include "util/tinyformat.h"
#include "util/uint256.h"

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CBlock;
class CBlockIndex;
class CValidationState;
class CWallet;

extern CCriticalSection cs_main;

// Free-form string values kept with a transaction or an accounting entry.
typedef std::map<std::string, std::string> mapValue_t;

// The order index travels in a record's map as "n" (decimal); -1 means none is assigned, and is not stored.
void ReadOrderPos(int64_t& nOrderPos, mapValue_t& mapValue);
void WriteOrderPos(int64_t nOrderPos, mapValue_t& mapValue);

// When and how a key was made. Byte form: int32 version, int64 creation time; from version 10 on also the
// derivation path text and the 20-byte id of the HD master key.
class CKeyMetadata
{
public:
    static const int VERSION_BASIC = 1;
    static const int VERSION_WITH_HDDATA = 10;
    static const int CURRENT_VERSION = VERSION_WITH_HDDATA;

    int nMetaVersion;
    int64_t nCreationTime;  // Unix seconds; 0 when unknown
    std::string strKeyPath; // "m", "m/0'/0'/<n>'", or empty for a random key
    CKeyID idKeyPathMaster; // null for a random key

    CKeyMetadata() { SetNull(); }
    explicit CKeyMetadata(int64_t nCreateTime)
    {
        SetNull();
        nCreationTime = nCreateTime;
    }

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        if (ser_action.ForRead()) SetNull();
        READWRITE(nMetaVersion, nCreationTime);
        if (nMetaVersion >= VERSION_WITH_HDDATA) READWRITE(strKeyPath, idKeyPathMaster);
    }

    void SetNull()
    {
        nMetaVersion = CURRENT_VERSION;
        nCreationTime = 0;
        strKeyPath.clear();
        idKeyPathMaster.SetNull();
    }
};

// Where HD key derivation stands. Byte form: int32 version, uint32 next external child index, the 20-byte id
// of the master key (null: HD is off).
class CHDChain
{
public:
    static const int CURRENT_VERSION = 1;

    uint32_t nExternalChildCounter;
    CKeyID idHDMasterKey;
    int nChainVersion;

    CHDChain() { SetNull(); }

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        if (ser_action.ForRead()) SetNull();
        READWRITE(nChainVersion, nExternalChildCounter, idHDMasterKey);
    }

    void SetNull()
    {
        nChainVersion = CURRENT_VERSION;
        nExternalChildCounter = 0;
        idHDMasterKey.SetNull();
    }
};

// A private key in the legacy "wkey" record, which is read but never written. Byte form: the stream version
// (int32), the DER private key, int64 creation and expiry times, a comment of at most 65,536 bytes.
class CWalletKey
{
public:
    CPrivKey vchWalletKeyPriv;
    int64_t nWalletKeyCreated;
    int64_t nWalletKeyExpires;
    std::string strWalletKeyComment;

    // With an expiry, the creation time is now; without one, 0.
    explicit CWalletKey(int64_t nExpires = 0);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nSerVersion)
    {
        int32_t nVersion = nSerVersion;
        if (!(nType & SERIALIZE_HASH)) READWRITE(nVersion);
        READWRITE(vchWalletKeyPriv, nWalletKeyCreated, nWalletKeyExpires, LIMITED_STRING(strWalletKeyComment, 65536));
    }
};

// One key of the key pool. Byte form: the stream version (int32), int64 creation time, the public key.
class CKeyPool
{
public:
    int64_t nPoolTime; // Unix seconds
    CPubKey vchPubKey;

    // Made now.
    CKeyPool();
    explicit CKeyPool(const CPubKey& vchPubKeyIn);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nSerVersion)
    {
        int32_t nVersion = nSerVersion;
        if (!(nType & SERIALIZE_HASH)) READWRITE(nVersion);
        READWRITE(nPoolTime, vchPubKey);
    }
};

// A transaction with the block that holds it. Byte form: the transaction, the 32-byte block hash, a Merkle
// branch that is always written empty (a stored one is read and dropped), int32 position in the block.
class CMerkleTx : public CTransaction
{
public:
    // The block hash of an abandoned transaction: the value 1.
    static const uint256 ABANDON_HASH;

    uint256 hashInBlock; // null while unconfirmed
    int32_t nPosInBlock; // -1 when not known or conflicted

    CMerkleTx() { Init(); }
    explicit CMerkleTx(const CTransaction& txIn) : CTransaction(txIn) { Init(); }

    void Init()
    {
        hashInBlock.SetNull();
        nPosInBlock = -1;
    }

    // Null or the abandon marker: the transaction names no block.
    bool hashUnset() const { return hashInBlock.IsNull() || hashInBlock == ABANDON_HASH; }
    bool IsAbandoned() const { return hashInBlock == ABANDON_HASH; }
    // Positive on the active chain, negative when a block of the active chain spends an input otherwise
    // (conflicted), 0 otherwise. pindexRet is set only for a block of the active chain.
    int GetDepthInMainChain(const CBlockIndex*& pindexRet) const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    int GetDepthInMainChain() const EXCLUSIVE_LOCKS_REQUIRED(cs_main)
    {
        const CBlockIndex* pindexRet;
        return GetDepthInMainChain(pindexRet);
    }
    // Blocks a coinbase or coinstake still waits before it may be spent; 0 for any other transaction.
    int GetBlocksToMaturity() const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // Takes the block's hash and this transaction's place in it; the depth, or 0 off the active chain or when
    // the block does not hold it.
    int SetMerkleBranch(const CBlock& block) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    bool AcceptToMemoryPool(bool fLimitFree, CAmount nAbsurdFee, CValidationState& state)
        EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    template <typename Stream> void Serialize(Stream& s, int nType, int nVersion) const
    {
        CTransaction::Serialize(s, nType, nVersion);
        ::Serialize(s, hashInBlock, nType, nVersion);
        WriteCompactSize(s, 0);
        ::Serialize(s, nPosInBlock, nType, nVersion);
    }
    template <typename Stream> void Unserialize(Stream& s, int nType, int nVersion)
    {
        CTransaction::Unserialize(s, nType, nVersion);
        ::Unserialize(s, hashInBlock, nType, nVersion);
        std::vector<uint256> vMerkleBranch;
        ::Unserialize(s, vMerkleBranch, nType, nVersion);
        ::Unserialize(s, nPosInBlock, nType, nVersion);
    }
};

// Ownership classes combined as a filter of queries: MINE_SPENDABLE, MINE_WATCH_ANY or MINE_ANY.
typedef uint8_t isminefilter;

// One output of a transaction's sent or received list.
struct COutputEntry {
    CTxDestination entryDest;
    CAmount entryAmount;
    int entryVout;
};

// A transaction of the wallet with what the wallet knows about it. Byte form, after the CMerkleTx form:
//   an always empty list of earlier transactions (a stored one is read in the CMerkleTx form and dropped),
//   the map of string values, the order-form entries (pairs of strings), uint32 received-time-is-tx-time flag,
//   uint32 received time, one byte created-here flag, one byte spent flag (written 0, ignored).
// The source account, the order index and the smart time travel in the stored map as "fromaccount" (always),
// "n" (unless -1) and "timesmart" (unless 0); they never stay in the map in memory, nor do the old "version"
// and "spent" values.
class CWalletTx : public CMerkleTx
{
public:
    mapValue_t mapTxInfo;
    std::vector<std::pair<std::string, std::string>> vOrderEntries;
    uint32_t fReceivedTimeIsTxTime;
    uint32_t nReceivedTime; // when the transaction first reached the wallet
    uint32_t nSmartTime;    // display and sort time; 0 until computed
    char fCreatedHere;
    std::string strSourceAccount;
    int64_t nOrderIndex; // -1 until assigned

    // The owning wallet, not owned; set whenever the transaction enters or is bound again to a wallet.
    const CWallet* pwallet = nullptr;

    // Cached amounts, memory only. The owning wallet's lock guards them: every caller of a cached getter
    // holds it.
    mutable bool fCacheDebit, fCacheCredit, fCacheImmatureCredit, fCacheImmatureStakeCredit, fCacheAvailableCredit,
        fCacheWatchDebit, fCacheWatchCredit, fCacheImmatureWatchCredit, fCacheAvailableWatchCredit, fCacheChange;
    mutable CAmount nCacheDebit, nCacheCredit, nCacheImmatureCredit, nCacheImmatureStakeCredit, nCacheAvailableCredit,
        nCacheWatchDebit, nCacheWatchCredit, nCacheImmatureWatchCredit, nCacheAvailableWatchCredit, nCacheChange;

    CWalletTx() { Init(); }
    explicit CWalletTx(const CTransaction& txIn) : CMerkleTx(txIn) { Init(); }
    CWalletTx(const CWallet* pwalletIn, const CTransaction& txIn) : CMerkleTx(txIn)
    {
        Init();
        pwallet = pwalletIn;
    }

    // The state of a newly made wallet transaction, block position apart.
    void Init();

    // Binds the transaction to a wallet and forgets the cached amounts.
    void AttachWallet(const CWallet* pwalletIn)
    {
        pwallet = pwalletIn;
        InvalidateCache();
    }
    // Forgets the cached amounts, except the immature spendable ones, which only a reload rebuilds.
    void InvalidateCache();

    int64_t GetTxTime() const { return nSmartTime != 0 ? nSmartTime : nReceivedTime; }
    // The same transaction but for its input scripts.
    bool IsEquivalentTo(const CWalletTx& other) const;
    // Other wallet transactions that spend an output this one spends.
    std::set<uint256> GetConflicts() const;
    bool InMempool() const;
    // Whether the unspent outputs count in the confirmed balance.
    bool IsTrusted() const EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    // Amounts of this transaction to the wallet; the caller holds cs_main and the wallet's lock.
    CAmount GetDebit(const isminefilter& filter) const;
    CAmount GetCredit(const isminefilter& filter) const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    CAmount GetImmatureCredit(bool fUseCache = true) const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    CAmount GetImmatureWatchOnlyCredit(bool fUseCache = true) const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    CAmount GetAvailableCredit(bool fUseCache = true) const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    CAmount GetAvailableWatchOnlyCredit(bool fUseCache = true) const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    CAmount GetChange() const;
    // The spendable credit of a coinstake that still matures and is in the active chain; 0 for anything else.
    CAmount GetImmatureStakeCredit(bool fUseCache = true) const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // What the unspent outputs credit to the wallet under filter, uncached.
    CAmount UnspentCredit(const isminefilter& filter) const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // The spendable credit of filter not yet spent, kept in the given cache; none while a coinbase or coinstake
    // matures.
    CAmount AvailableCredit(const isminefilter& filter, bool fUseCache, bool& fCached, CAmount& nCached) const
        EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    // The sent and received entries for listings: change is left out of the sent ones.
    void GetAmounts(std::list<COutputEntry>& listReceived, std::list<COutputEntry>& listSent, CAmount& nFee,
                    std::string& strSentAccount, const isminefilter& filter) const;
    // The account's share: what it received, and what it sent with the fee when the payment was made from it.
    void GetAccountAmounts(const std::string& strAccount, CAmount& nReceived, CAmount& nSent, CAmount& nFee,
                           const isminefilter& filter) const;

    bool RelayWalletTransaction() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    int GetRequestCount() const;

    template <typename Stream> void Serialize(Stream& s, int nType, int nVersion) const
    {
        // The values that travel in the map are added to a copy, so that writing never changes the object.
        mapValue_t mapStored = mapTxInfo;
        mapStored["fromaccount"] = strSourceAccount;
        WriteOrderPos(nOrderIndex, mapStored);
        if (nSmartTime != 0) mapStored["timesmart"] = strprintf("%u", nSmartTime);

        CMerkleTx::Serialize(s, nType, nVersion);
        WriteCompactSize(s, 0);
        ::Serialize(s, mapStored, nType, nVersion);
        ::Serialize(s, vOrderEntries, nType, nVersion);
        ::Serialize(s, fReceivedTimeIsTxTime, nType, nVersion);
        ::Serialize(s, nReceivedTime, nType, nVersion);
        ::Serialize(s, fCreatedHere, nType, nVersion);
        ::Serialize(s, static_cast<char>(0), nType, nVersion);
    }
    template <typename Stream> void Unserialize(Stream& s, int nType, int nVersion)
    {
        Init();
        CMerkleTx::Unserialize(s, nType, nVersion);
        std::vector<CMerkleTx> vUnused;
        ::Unserialize(s, vUnused, nType, nVersion);
        ::Unserialize(s, mapTxInfo, nType, nVersion);
        ::Unserialize(s, vOrderEntries, nType, nVersion);
        ::Unserialize(s, fReceivedTimeIsTxTime, nType, nVersion);
        ::Unserialize(s, nReceivedTime, nType, nVersion);
        ::Unserialize(s, fCreatedHere, nType, nVersion);
        char fSpent;
        ::Unserialize(s, fSpent, nType, nVersion);
        TakeStoredValues();
    }

private:
    void TakeStoredValues();
};

// The current receiving key of an account. Byte form: the stream version (int32), the public key.
class CAccount
{
public:
    CPubKey vchAccountPubKey; // invalid when none

    CAccount() { SetNull(); }
    void SetNull() { vchAccountPubKey = CPubKey(); }

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nSerVersion)
    {
        int32_t nVersion = nSerVersion;
        if (!(nType & SERIALIZE_HASH)) READWRITE(nVersion);
        READWRITE(vchAccountPubKey);
    }
};

// A move of an amount into or out of an account without a transaction. The account and the entry number live
// in the record's key. Byte form of the value: the stream version (int32), int64 amount, int64 time, the other
// account (at most 65,536 bytes), then one string field of at most 65,536 bytes holding the comment and, only
// when there are extra values or carried bytes, a zero byte, the map of extra values (the order index among
// them as "n") and the carried bytes.
class CAccountingEntry
{
public:
    std::string strAccountName;
    CAmount nAmountDelta;
    int64_t nEntryTime;
    std::string strOtherAccountName;
    std::string strEntryComment;
    mapValue_t mapEntryValues;
    int64_t nEntryOrderIndex; // -1 until assigned
    uint64_t nEntryNumber;
    // Bytes after the map in a stored comment field, written back unchanged.
    std::vector<unsigned char> vchEntryExtra;

    CAccountingEntry() { SetNull(); }
    void SetNull();

    template <typename Stream> void Serialize(Stream& s, int nType, int nVersion) const
    {
        if (!(nType & SERIALIZE_HASH)) ::Serialize(s, static_cast<int32_t>(nVersion), nType, nVersion);
        ::Serialize(s, nAmountDelta, nType, nVersion);
        ::Serialize(s, nEntryTime, nType, nVersion);
        ::Serialize(s, strOtherAccountName, nType, nVersion);
        ::Serialize(s, ComposeCommentField(nType, nVersion), nType, nVersion);
    }
    template <typename Stream> void Unserialize(Stream& s, int nType, int nVersion)
    {
        if (!(nType & SERIALIZE_HASH)) {
            int32_t nStoredVersion;
            ::Unserialize(s, nStoredVersion, nType, nVersion);
        }
        ::Unserialize(s, nAmountDelta, nType, nVersion);
        ::Unserialize(s, nEntryTime, nType, nVersion);
        LimitedString<65536> other(strOtherAccountName);
        other.Unserialize(s, nType, nVersion);
        std::string strField;
        LimitedString<65536> field(strField);
        field.Unserialize(s, nType, nVersion);
        SplitCommentField(strField, nType, nVersion);
    }

private:
    std::string ComposeCommentField(int nType, int nVersion) const;
    // Throws like any reader when the map after the zero byte is malformed.
    void SplitCommentField(const std::string& strField, int nType, int nVersion);
};

#endif // CORVANE_WALLET_RECORDS_H
