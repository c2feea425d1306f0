#include "script/sighash.h"

#include "crypto/common.h"
#include "primitives/hash.h"
#include "primitives/serialize.h"

#include <cassert>
#include <cstring>

namespace {

// Streams bytes into SHA-256d through a local buffer. The preimage is mostly fields of 1 to 36 bytes; copying them
// into the buffer and hashing whole blocks costs far less than a hasher call per field. Fixed-size records are
// written in place through Reserve and Commit.
class CBufferedHashWriter
{
public:
    static constexpr size_t BUFFER_SIZE = 4096;

    CBufferedHashWriter() = default;
    // Goes on from a hasher that has already taken the start of the preimage.
    explicit CBufferedHashWriter(const CHash256& start) : ctx(start) {}

    // Room for nSize bytes (at most BUFFER_SIZE) at the returned position, to be claimed with Commit.
    unsigned char* Reserve(size_t nSize)
    {
        if (nSize > BUFFER_SIZE - nUsed) FlushBlocks();
        return buffer + nUsed;
    }
    void Commit(size_t nSize) { nUsed += nSize; }

    void write(const char* pch, size_t nSize)
    {
        if (nSize > BUFFER_SIZE - nUsed) {
            FlushBlocks();
            if (nSize > BUFFER_SIZE - nUsed) {
                FlushAll();
                ctx.Write(reinterpret_cast<const unsigned char*>(pch), nSize);
                return;
            }
        }
        std::memcpy(buffer + nUsed, pch, nSize);
        nUsed += nSize;
    }
    void write(CScript::const_iterator pbegin, CScript::const_iterator pend)
    {
        if (pbegin != pend) write(reinterpret_cast<const char*>(&*pbegin), pend - pbegin);
    }

    uint256 GetHash()
    {
        FlushAll();
        uint256 result;
        ctx.Finalize(result.begin());
        return result;
    }

private:
    CHash256 ctx;
    unsigned char buffer[BUFFER_SIZE];
    size_t nUsed = 0;

    // Hands over whole 64-byte blocks only, which the hasher compresses straight from this buffer; the rest moves
    // to the front.
    void FlushBlocks()
    {
        const size_t nWhole = nUsed - nUsed % 64;
        ctx.Write(buffer, nWhole);
        std::memmove(buffer, buffer + nWhole, nUsed - nWhole);
        nUsed -= nWhole;
    }
    void FlushAll()
    {
        ctx.Write(buffer, nUsed);
        nUsed = 0;
    }
};

// An input other than the one signed: outpoint, empty script, sequence number.
const size_t OTHER_INPUT_SIZE = 32 + 4 + 1 + 4;

void PutOtherInput(unsigned char* p, const COutPoint& prevout, uint32_t nSequence)
{
    std::memcpy(p, prevout.hash.begin(), 32);
    WriteLE32(p + 32, prevout.n);
    p[36] = 0;
    WriteLE32(p + 37, nSequence);
}

void WriteOtherInput(CBufferedHashWriter& s, const COutPoint& prevout, uint32_t nSequence)
{
    PutOtherInput(s.Reserve(OTHER_INPUT_SIZE), prevout, nSequence);
    s.Commit(OTHER_INPUT_SIZE);
}

// Appends what is written to a byte vector.
class CByteAppender
{
public:
    explicit CByteAppender(std::vector<unsigned char>& vchIn) : vch(vchIn) {}
    void write(const char* pch, size_t nSize) { vch.insert(vch.end(), pch, pch + nSize); }
    void write(CScript::const_iterator pbegin, CScript::const_iterator pend) { vch.insert(vch.end(), pbegin, pend); }

private:
    std::vector<unsigned char>& vch;
};

// The transaction's fields before its inputs: version, the time of an old-format transaction, the input count.
template <typename Stream> void WriteHead(Stream& s, const CTransaction& txTo, size_t nInputs)
{
    ser_writedata32(s, static_cast<uint32_t>(txTo.nVersion));
    if (txTo.nVersion < 2) ser_writedata32(s, txTo.nTime);
    WriteCompactSize(s, nInputs);
}

// The signed input's record, with the script code in place of its script.
void WriteSignedInput(CBufferedHashWriter& s, const CTxIn& txin, const CScript& scriptCode);

// The script code as signed: its length less one byte per OP_CODESEPARATOR, then its bytes without the separators.
// A script code whose walk stops at an unparsable operation announces more bytes than follow; that shorter stream is
// what old signatures commit to.
void WriteScriptCode(CBufferedHashWriter& s, const CScript& scriptCode)
{
    CScript::const_iterator pc = scriptCode.begin();
    opcodetype opcode;
    unsigned int nSeparators = 0;
    while (scriptCode.GetOp(pc, opcode)) {
        if (opcode == OP_CODESEPARATOR) nSeparators++;
    }
    WriteCompactSize(s, scriptCode.size() - nSeparators);

    CScript::const_iterator pbegin = scriptCode.begin();
    pc = scriptCode.begin();
    while (scriptCode.GetOp(pc, opcode)) {
        if (opcode == OP_CODESEPARATOR) {
            s.write(pbegin, pc - 1);
            pbegin = pc;
        }
    }
    // Where the walk stopped: the end, or just past the opcode and length bytes of an unparsable operation.
    s.write(pbegin, pc);
}

void WriteSignedInput(CBufferedHashWriter& s, const CTxIn& txin, const CScript& scriptCode)
{
    s.write(reinterpret_cast<const char*>(txin.prevout.hash.begin()), 32);
    ser_writedata32(s, txin.prevout.n);
    WriteScriptCode(s, scriptCode);
    ser_writedata32(s, txin.nSequence);
}

// Outputs as SIGHASH_ALL signs them: the count, then each value and script.
template <typename Stream> void WriteAllOutputs(Stream& s, const CTransaction& txTo)
{
    WriteCompactSize(s, txTo.vout.size());
    for (const CTxOut& txout : txTo.vout) {
        ser_writedata64(s, static_cast<uint64_t>(txout.nValue));
        WriteCompactSize(s, txout.scriptPubKey.size());
        s.write(txout.scriptPubKey.begin(), txout.scriptPubKey.end());
    }
}

const uint256& SignatureHashOne()
{
    static const uint256 one = [] {
        uint256 value;
        *value.begin() = 1;
        return value;
    }();
    return one;
}

} // namespace

uint256 SignatureHash(const CScript& scriptCode, const CTransaction& txTo, unsigned int nIn, int nHashType,
                      const CAmount& amount)
{
    const int nBaseType = nHashType & 0x1f;
    const bool fAnyoneCanPay = (nHashType & SIGHASH_ANYONECANPAY) != 0;
    const bool fNone = nBaseType == SIGHASH_NONE;
    const bool fSingle = nBaseType == SIGHASH_SINGLE;
    if (nIn >= txTo.vin.size() || (fSingle && nIn >= txTo.vout.size())) return SignatureHashOne();

    CBufferedHashWriter s;
    WriteHead(s, txTo, fAnyoneCanPay ? 1 : txTo.vin.size());
    for (unsigned int i = fAnyoneCanPay ? nIn : 0; i < txTo.vin.size(); i++) {
        const CTxIn& txin = txTo.vin[i];
        if (i == nIn) {
            WriteSignedInput(s, txin, scriptCode);
        } else {
            // Other inputs' scripts are not signed, and under NONE and SINGLE neither are their sequence numbers,
            // so their owners can replace them.
            WriteOtherInput(s, txin.prevout, fNone || fSingle ? 0 : txin.nSequence);
        }
        if (fAnyoneCanPay) break;
    }

    const size_t nOutputs = fNone ? 0 : fSingle ? nIn + 1 : txTo.vout.size();
    WriteCompactSize(s, nOutputs);
    for (size_t i = 0; i < nOutputs; i++) {
        if (fSingle && i != nIn) {
            // The null output: value -1 and an empty script.
            ser_writedata64(s, static_cast<uint64_t>(-1));
            ser_writedata8(s, 0);
            continue;
        }
        const CTxOut& txout = txTo.vout[i];
        ser_writedata64(s, static_cast<uint64_t>(txout.nValue));
        WriteCompactSize(s, txout.scriptPubKey.size());
        s.write(txout.scriptPubKey.begin(), txout.scriptPubKey.end());
    }

    ser_writedata32(s, txTo.nLockTime);
    ser_writedata32(s, static_cast<uint32_t>(nHashType));
    return s.GetHash();
}

bool CSignatureHashMidstates::Covers(int nHashType)
{
    const int nBaseType = nHashType & 0x1f;
    return (nHashType & SIGHASH_ANYONECANPAY) == 0 && nBaseType != SIGHASH_NONE && nBaseType != SIGHASH_SINGLE;
}

void CSignatureHashMidstates::Build() const
{
    std::vector<unsigned char> vchHead;
    CByteAppender head(vchHead);
    WriteHead(head, txTo, txTo.vin.size());

    vchTail.resize(txTo.vin.size() * OTHER_INPUT_SIZE);
    for (size_t i = 0; i < txTo.vin.size(); i++)
        PutOtherInput(&vchTail[i * OTHER_INPUT_SIZE], txTo.vin[i].prevout, txTo.vin[i].nSequence);
    CByteAppender tail(vchTail);
    WriteAllOutputs(tail, txTo);
    ser_writedata32(tail, txTo.nLockTime);

    vMidstates.resize(txTo.vin.size());
    CHash256 hasher;
    hasher.Write(vchHead.data(), vchHead.size());
    for (size_t i = 0; i < txTo.vin.size(); i++) {
        vMidstates[i] = hasher;
        hasher.Write(&vchTail[i * OTHER_INPUT_SIZE], OTHER_INPUT_SIZE);
    }
}

uint256 CSignatureHashMidstates::SignatureHash(const CScript& scriptCode, unsigned int nIn, int nHashType) const
{
    assert(nIn < txTo.vin.size() && Covers(nHashType));
    std::call_once(onceBuilt, [this] { Build(); });
    CBufferedHashWriter s(vMidstates[nIn]);
    WriteSignedInput(s, txTo.vin[nIn], scriptCode);
    const size_t nFrom = (nIn + 1) * OTHER_INPUT_SIZE;
    s.write(reinterpret_cast<const char*>(vchTail.data()) + nFrom, vchTail.size() - nFrom);
    ser_writedata32(s, static_cast<uint32_t>(nHashType));
    return s.GetHash();
}

uint256 CMutableTransaction::GetNormalizedHash() const
{
    return SignatureHash(CScript(), CTransaction(*this), 0, SIGHASH_ALL, 0);
}
