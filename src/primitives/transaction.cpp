/*
 * Gives the transaction types their text forms, hashes, size and value arithmetic. A CTransaction
 * gets its txid from UpdateHash when built from a mutable one, or from SetTxidsFromBytes when a
 * block's transactions are read together; assignment copies it. Both routes must hash the same
 * byte form, since equality compares nothing but the stored txid. The size helpers build on each
 * other: ComputePriority divides by CalculateModifiedSize, which falls back on GetTotalSize.
 */
#include "primitives/transaction.h"

#include "primitives/hash.h"
#include "util/timedata.h"
#include "util/tinyformat.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// Debug texts show only the start of long hashes and scripts.
std::string Cut(const std::string& str, size_t nLength) { return str.substr(0, nLength); }

uint32_t AdjustedTime32() { return static_cast<uint32_t>(GetAdjustedTime()); }

} // namespace

std::string COutPoint::ToString() const { return strprintf("COutPoint(%s, %u)", Cut(hash.ToString(), 10), n); }

std::string CTxIn::ToString() const
{
    std::string str = "CTxIn(" + prevout.ToString();
    if (prevout.IsNull()) {
        // A coinbase script is printed whole, while an ordinary one is cut to 24 hex digits, which
        // is 12 bytes.
        str += strprintf(", coinbase %s", HexStr(scriptSig));
    } else {
        str += strprintf(", scriptSig=%s", Cut(HexStr(scriptSig), 24));
    }
    if (nSequence != TXIN_SEQUENCE_FINAL) str += strprintf(", nSequence=%u", nSequence);
    return str + ")";
}

uint256 CTxOut::GetHash() const { return SerializeHash(*this); }

CAmount CTxOut::GetDustThreshold(const CFeeRate& minRelayTxFeeIn) const
{
    // With a threshold of 0, IsDust is false for every output here whose value is not negative.
    if (scriptPubKey.IsUnspendable()) return 0;
    // The serialized output plus the input that would spend it: outpoint 36, sequence 4,
    // script length 1 and a signature with its public key, 107.
    const size_t nSpendSize = GetSerializeSize(*this, SERIALIZE_DISK, 0) + 148;
    // A 25-byte script serializes to 8 + 1 + 25 = 34 bytes, so nSpendSize is 182; if GetFee
    // answers 182 for that, the threshold is 546.
    return 3 * minRelayTxFeeIn.GetFee(nSpendSize);
}

std::string CTxOut::ToString() const
{
    if (IsEmpty()) return "CTxOut(empty)";
    return strprintf("CTxOut(nValue=%d.%08d, scriptPubKey=%s)", nValue / ONE_COIN, nValue % ONE_COIN,
                     Cut(HexStr(scriptPubKey), 30));
}

CMutableTransaction::CMutableTransaction() : nVersion(1), nTime(AdjustedTime32()), nLockTime(0) {}

CMutableTransaction::CMutableTransaction(const CTransaction& tx)
    : nVersion(tx.nVersion), nTime(tx.nTime), vin(tx.vin), vout(tx.vout), nLockTime(tx.nLockTime)
{
}

uint256 CMutableTransaction::GetHash() const { return SerializeHash(*this, SERIALIZE_HASH, PROTOCOL_VERSION); }

CTransaction::CTransaction() : nVersion(1), nTime(AdjustedTime32()), vin(), vout(), nLockTime(0) {}

CTransaction::CTransaction(const CMutableTransaction& tx)
    : nVersion(tx.nVersion), nTime(tx.nTime), vin(tx.vin), vout(tx.vout), nLockTime(tx.nLockTime)
{
    // Runs in the body because the hash covers all five fields, which must be set first.
    UpdateHash();
}

CTransaction::CTransaction(CMutableTransaction&& tx)
    : nVersion(tx.nVersion), nTime(tx.nTime), vin(std::move(tx.vin)), vout(std::move(tx.vout)), nLockTime(tx.nLockTime)
{
    UpdateHash();
}

CTransaction& CTransaction::operator=(const CTransaction& tx)
{
    *const_cast<int32_t*>(&nVersion) = tx.nVersion;
    *const_cast<uint32_t*>(&nTime) = tx.nTime;
    *const_cast<std::vector<CTxIn>*>(&vin) = tx.vin;
    *const_cast<std::vector<CTxOut>*>(&vout) = tx.vout;
    *const_cast<uint32_t*>(&nLockTime) = tx.nLockTime;
    // Copied, not recomputed, so assigning a default transaction also carries over its unset hash.
    hash = tx.hash;
    return *this;
}

void CTransaction::UpdateHash() { hash = SerializeHash(*this, SERIALIZE_HASH, PROTOCOL_VERSION); }

void CTransaction::SetTxidsFromBytes(std::vector<CTransaction>& vtx, const unsigned char* pchBytes,
                                     const std::vector<size_t>& vEnds)
{
    const size_t nCount = vEnds.size();
    std::vector<const unsigned char*> vMessages(nCount);
    std::vector<size_t> vLengths(nCount);
    // Each end is the next start: vEnds {200, 450} gives offset 0 with length 200, then offset 200
    // with length 250. nStart must take vEnds[i] before i advances.
    for (size_t i = 0, nStart = 0; i < nCount; nStart = vEnds[i], i++) {
        vMessages[i] = pchBytes + nStart;
        vLengths[i] = vEnds[i] - nStart;
    }
    std::vector<unsigned char> vDigests(CSHA256::OUTPUT_SIZE * nCount);
    SHA256DMany(vMessages.data(), vLengths.data(), nCount, vDigests.data());
    // Goes by nCount, not vtx.size(): after a failed read vtx can hold further entries that were
    // never completely read, and these are left alone.
    for (size_t i = 0; i < nCount; i++)
        std::memcpy(vtx[i].hash.begin(), vDigests.data() + CSHA256::OUTPUT_SIZE * i, CSHA256::OUTPUT_SIZE);
}

CAmount CTransaction::GetValueOut() const
{
    CAmount nValueOut = 0;
    for (const CTxOut& txout : vout) {
        // Tested before adding, as signed overflow is undefined. The running sum never goes
        // negative, so the subtraction cannot overflow either. A null output, with value -1,
        // throws here.
        if (txout.nValue < 0 || txout.nValue > std::numeric_limits<CAmount>::max() - nValueOut)
            throw std::runtime_error("GetValueOut: value out of range");
        nValueOut += txout.nValue;
    }
    return nValueOut;
}

unsigned int CTransaction::GetTotalSize() const
{
    // Walks the whole transaction on every call; nothing is cached.
    return static_cast<unsigned int>(GetSerializeSize(*this, SERIALIZE_NETWORK, PROTOCOL_VERSION));
}

unsigned int CTransaction::CalculateModifiedSize(unsigned int nTxSize) const
{
    if (nTxSize == 0) nTxSize = GetTotalSize();
    for (const CTxIn& txin : vin) {
        // 41 is outpoint 36, sequence 4 and script length 1. A 107-byte script gives 148, so a
        // 226-byte transaction with one such input counts as 78; a 200-byte script is credited
        // only 110.
        const unsigned int nOffset = 41U + std::min(110U, static_cast<unsigned int>(txin.scriptSig.size()));
        // An offset that would bring the unsigned size to zero or wrap it is skipped, which
        // matters when a caller passes a small nTxSize.
        if (nTxSize > nOffset) nTxSize -= nOffset;
    }
    return nTxSize;
}

double CTransaction::ComputePriority(double dPriorityInputs, unsigned int nTxSize) const
{
    nTxSize = CalculateModifiedSize(nTxSize);
    if (nTxSize == 0) return 0.0;
    return dPriorityInputs / nTxSize;
}

std::string CTransaction::ToString() const
{
    std::string str = strprintf("CTransaction(hash=%s, ver=%d, nTime=%d, vin.size=%u, vout.size=%u, nLockTime=%u)\n",
                                Cut(GetHash().ToString(), 10), nVersion, nTime, vin.size(), vout.size(), nLockTime);
    for (const CTxIn& txin : vin)
        str += "    " + txin.ToString() + "\n";
    for (const CTxOut& txout : vout)
        str += "    " + txout.ToString() + "\n";
    return str;
}
