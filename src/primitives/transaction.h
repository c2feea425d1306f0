// Transactions: references to earlier outputs, inputs, outputs, the immutable CTransaction with
// its txid computed once, and the editable CMutableTransaction used while building and signing.
// A CTransaction never changes after construction, so any number of threads may read one; a
// CMutableTransaction belongs to the thread that builds it.
#ifndef CORVANE_PRIMITIVES_TRANSACTION_H
#define CORVANE_PRIMITIVES_TRANSACTION_H

#include "primitives/amount.h"
#include "primitives/hash.h"
#include "primitives/script.h"
#include "primitives/serialize.h"
#include "primitives/streams.h"
#include "util/uint256.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// Byte form of a transaction, the same on the wire, in block files, in the wallet, in RPC hex and
// under the txid, whatever the serialization type and version:
//   nVersion      int32
//   nTime         uint32, present only when nVersion < 2 (signed: negative versions carry it too)
//   vin           CompactSize count, then per input:
//                   prevout hash (32 bytes, stored order), prevout n (uint32),
//                   scriptSig (CompactSize length + bytes), nSequence (uint32)
//   vout          CompactSize count, then per output:
//                   nValue (int64), scriptPubKey (CompactSize length + bytes)
//   nLockTime     uint32
// A version-2 transaction read from bytes has nTime 0: the field is not in its byte form.

// Lock times below this are block heights, the rest Unix times.
static const uint32_t LOCKTIME_THRESHOLD = 500000000;

// An input with this sequence number does not hold the transaction's lock time.
static const uint32_t TXIN_SEQUENCE_FINAL = 0xffffffff;
// Set: the input has no relative lock.
static const uint32_t TXIN_SEQUENCE_DISABLE_FLAG = 1U << 31;
// Set: the relative lock counts time (in units of 512 seconds), else blocks.
static const uint32_t TXIN_SEQUENCE_TYPE_FLAG = 1U << 22;
// The relative lock value.
static const uint32_t TXIN_SEQUENCE_MASK = 0x0000ffff;

// One output of an earlier transaction: its txid and its index there.
class COutPoint
{
public:
    uint256 hash;
    uint32_t n;

    COutPoint() { SetNull(); }
    COutPoint(const uint256& hashIn, uint32_t nIn) : hash(hashIn), n(nIn) {}

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(hash, n);
    }

    // The null outpoint is the prevout of a coinbase input.
    void SetNull()
    {
        hash.SetNull();
        n = 0xffffffff;
    }
    bool IsNull() const { return hash.IsNull() && n == 0xffffffff; }

    // The hash bytes in stored order (not the order of the hex text), then the index.
    friend bool operator<(const COutPoint& a, const COutPoint& b)
    {
        const int cmp = a.hash.Compare(b.hash);
        return cmp < 0 || (cmp == 0 && a.n < b.n);
    }
    friend bool operator==(const COutPoint& a, const COutPoint& b) { return a.hash == b.hash && a.n == b.n; }
    friend bool operator!=(const COutPoint& a, const COutPoint& b) { return !(a == b); }

    std::string ToString() const;
};

// One input: the output it spends, the script that unlocks it, and its sequence number.
class CTxIn
{
public:
    COutPoint prevout;
    CScript scriptSig;
    uint32_t nSequence = TXIN_SEQUENCE_FINAL;

    CTxIn() = default;
    explicit CTxIn(const COutPoint& prevoutIn, const CScript& scriptSigIn = CScript(),
                   uint32_t nSequenceIn = TXIN_SEQUENCE_FINAL)
        : prevout(prevoutIn), scriptSig(scriptSigIn), nSequence(nSequenceIn)
    {
    }
    CTxIn(const uint256& hashPrevTx, uint32_t nOut, const CScript& scriptSigIn = CScript(),
          uint32_t nSequenceIn = TXIN_SEQUENCE_FINAL)
        : CTxIn(COutPoint(hashPrevTx, nOut), scriptSigIn, nSequenceIn)
    {
    }

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(prevout, scriptSig, nSequence);
    }

    friend bool operator==(const CTxIn& a, const CTxIn& b)
    {
        return a.prevout == b.prevout && a.scriptSig == b.scriptSig && a.nSequence == b.nSequence;
    }
    friend bool operator!=(const CTxIn& a, const CTxIn& b) { return !(a == b); }

    std::string ToString() const;
};

// One output: an amount and the script that locks it. The null output (value -1) marks a spent
// output in the coins record; the empty output (value 0, no script) opens every coinstake.
class CTxOut
{
public:
    CAmount nValue;
    CScript scriptPubKey;

    CTxOut() { SetNull(); }
    CTxOut(const CAmount& nValueIn, const CScript& scriptPubKeyIn) : nValue(nValueIn), scriptPubKey(scriptPubKeyIn) {}

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(nValue, scriptPubKey);
    }

    void SetNull()
    {
        nValue = -1;
        scriptPubKey.clear();
    }
    bool IsNull() const { return nValue == -1; }

    void SetEmpty()
    {
        nValue = 0;
        scriptPubKey.clear();
    }
    bool IsEmpty() const { return nValue == 0 && scriptPubKey.empty(); }

    uint256 GetHash() const;

    // Below this value the output costs more to spend than it is worth: three times the fee for
    // the output plus a typical spending input (148 bytes). Unspendable outputs have no threshold.
    CAmount GetDustThreshold(const CFeeRate& minRelayTxFeeIn) const;
    bool IsDust(const CFeeRate& minRelayTxFeeIn) const { return nValue < GetDustThreshold(minRelayTxFeeIn); }

    friend bool operator==(const CTxOut& a, const CTxOut& b)
    {
        return a.nValue == b.nValue && a.scriptPubKey == b.scriptPubKey;
    }
    friend bool operator!=(const CTxOut& a, const CTxOut& b) { return !(a == b); }

    std::string ToString() const;
};

// The one field list behind writing, sizing and reading both transaction classes. The fields of a
// CTransaction are const to everyone else; only its own reader writes them, through this list.
template <typename Stream, typename Operation, typename TxType>
inline void SerializeTransaction(TxType& tx, Stream& s, Operation ser_action)
{
    READWRITE(*const_cast<int32_t*>(&tx.nVersion));
    if (tx.nVersion < 2) {
        READWRITE(*const_cast<uint32_t*>(&tx.nTime));
    } else if (ser_action.ForRead()) {
        *const_cast<uint32_t*>(&tx.nTime) = 0;
    }
    READWRITE(*const_cast<std::vector<CTxIn>*>(&tx.vin));
    READWRITE(*const_cast<std::vector<CTxOut>*>(&tx.vout));
    READWRITE(*const_cast<uint32_t*>(&tx.nLockTime));
}

struct CMutableTransaction;
class CTransaction;

// Reads the transactions of a block in the vector form, then takes all their txids together, several at a time,
// from the bytes they were read from. As with any vector, transactions read before a failure stay, with their
// txids.
template <typename Stream>
void UnserializeTransactions(Stream& s, std::vector<CTransaction>& vtx, int nType, int nVersion);

// A transaction that never changes after construction, except by whole assignment, which brings
// the other transaction's txid along. Its txid is computed once, when it is made from a mutable
// transaction or read from bytes; the default transaction alone has a zero hash.
class CTransaction
{
private:
    uint256 hash; // memory only

    void UpdateHash();
    // Sets the txids of the first vEnds.size() transactions; transaction i was read from the bytes from pchBytes on
    // that end at vEnds[i] and start where those of transaction i - 1 end.
    static void SetTxidsFromBytes(std::vector<CTransaction>& vtx, const unsigned char* pchBytes,
                                  const std::vector<size_t>& vEnds);
    template <typename Stream>
    friend void UnserializeTransactions(Stream& s, std::vector<CTransaction>& vtx, int nType, int nVersion);

public:
    const int32_t nVersion;
    const uint32_t nTime;
    const std::vector<CTxIn> vin;
    const std::vector<CTxOut> vout;
    const uint32_t nLockTime;

    // Version 1, the adjusted time, nothing else: a target for reading or assignment.
    CTransaction();
    CTransaction(const CMutableTransaction& tx);
    CTransaction(CMutableTransaction&& tx);
    CTransaction(const CTransaction& tx) = default;
    CTransaction& operator=(const CTransaction& tx);

    template <typename Stream> void Serialize(Stream& s, int nType, int nVersionIn) const
    {
        SerializeTransaction(*this, s, CSerActionSerialize{nType, nVersionIn});
    }
    // The reader accepts only the byte form the writer gives (shortest sizes, no other choices), so the bytes
    // read are the bytes of the txid and are hashed as they pass.
    template <typename Stream> void Unserialize(Stream& s, int nType, int nVersionIn)
    {
        CHashingReader<Stream> reader(s);
        SerializeTransaction(*this, reader, CSerActionUnserialize{nType, nVersionIn});
        hash = reader.GetHash();
    }

    const uint256& GetHash() const { return hash; }

    bool IsCoinBase() const { return vin.size() == 1 && vin[0].prevout.IsNull(); }
    bool IsCoinStake() const
    {
        return !vin.empty() && !vin[0].prevout.IsNull() && vout.size() >= 2 && vout[0].IsEmpty();
    }

    // The sum of the output values; throws std::runtime_error on a negative value or an overflow.
    CAmount GetValueOut() const;

    // The byte size on the wire.
    unsigned int GetTotalSize() const;
    // The size that priority divides by: the input scripts' share (up to 110 bytes each, plus the
    // 41 bytes of the rest of an input) is not counted, so spending outputs is not penalised.
    // nTxSize 0 means the transaction's own size.
    unsigned int CalculateModifiedSize(unsigned int nTxSize = 0) const;
    double ComputePriority(double dPriorityInputs, unsigned int nTxSize = 0) const;

    friend bool operator==(const CTransaction& a, const CTransaction& b) { return a.hash == b.hash; }
    friend bool operator!=(const CTransaction& a, const CTransaction& b) { return a.hash != b.hash; }

    std::string ToString() const;
};

// The editable form of a transaction; its txid is computed afresh on every GetHash.
struct CMutableTransaction {
    int32_t nVersion;
    uint32_t nTime;
    std::vector<CTxIn> vin;
    std::vector<CTxOut> vout;
    uint32_t nLockTime;

    // Version 1, the adjusted time, no inputs or outputs, lock time 0.
    CMutableTransaction();
    CMutableTransaction(const CTransaction& tx);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        SerializeTransaction(*this, s, ser_action);
    }

    uint256 GetHash() const;
    // The signature hash of input 0 with an empty script code under SIGHASH_ALL: it leaves out every input script,
    // so it stays the same when the transaction is signed or re-signed. Defined with the signature hash.
    uint256 GetNormalizedHash() const;
};

// Passes the bytes of another stream through to a reader and keeps a copy of them.
template <typename Source> class CCopyingReader
{
    Source& source;
    std::vector<unsigned char>& vchCopy;

public:
    CCopyingReader(Source& sourceIn, std::vector<unsigned char>& vchCopyIn) : source(sourceIn), vchCopy(vchCopyIn) {}

    void read(char* pch, size_t nSize)
    {
        source.read(pch, nSize);
        vchCopy.insert(vchCopy.end(), pch, pch + nSize);
    }
};

template <typename Stream>
void UnserializeTransactions(Stream& s, std::vector<CTransaction>& vtx, int nType, int nVersion)
{
    vtx.clear();
    const uint64_t nCount = ReadCompactSize(s);
    std::vector<size_t> vEnds;
    // Grown step by step as the vector form is, so that a false count costs no more than one step.
    const uint64_t nStep = std::max<uint64_t>(1, MAX_VECTOR_ALLOCATE / sizeof(CTransaction));
    const auto readAll = [&](auto& reader, const auto& nRead) {
        while (vEnds.size() < nCount) {
            vtx.resize(std::min<uint64_t>(nCount, vEnds.size() + nStep));
            for (size_t i = vEnds.size(); i < vtx.size(); i++) {
                SerializeTransaction(vtx[i], reader, CSerActionUnserialize{nType, nVersion});
                vEnds.push_back(nRead());
            }
        }
    };
    // Bytes read in place are hashed where they lie; any other stream's are copied aside as they pass.
    std::vector<unsigned char> vchBytes;
    const unsigned char* pchBytes = nullptr;
    try {
        if constexpr (std::is_same<Stream, CSpanReader>::value) {
            pchBytes = reinterpret_cast<const unsigned char*>(s.Position());
            readAll(s, [&]() {
                return static_cast<size_t>(reinterpret_cast<const unsigned char*>(s.Position()) - pchBytes);
            });
        } else {
            CCopyingReader<Stream> reader(s, vchBytes);
            readAll(reader, [&]() { return vchBytes.size(); });
        }
    } catch (...) {
        CTransaction::SetTxidsFromBytes(vtx, pchBytes != nullptr ? pchBytes : vchBytes.data(), vEnds);
        throw;
    }
    CTransaction::SetTxidsFromBytes(vtx, pchBytes != nullptr ? pchBytes : vchBytes.data(), vEnds);
}

#endif // CORVANE_PRIMITIVES_TRANSACTION_H
