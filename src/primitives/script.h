// Scripts: the small programs that lock transaction outputs and unlock inputs, their opcodes, the integers they
// compute with, and the analyses run on them without executing them. Plain values: one thread at a time may change
// a script; concurrent readers are fine.
#ifndef CORVANE_PRIMITIVES_SCRIPT_H
#define CORVANE_PRIMITIVES_SCRIPT_H

#include "primitives/serialize.h"
#include "util/prevector.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Largest push and largest stack element, in bytes.
static const unsigned int MAX_SCRIPT_ELEMENT_SIZE = 520;
// Largest script the interpreter runs, in bytes; longer output scripts can never be spent.
static const unsigned int SCRIPT_MAX_BYTES = 10000;
// Most counted opcodes (those above OP_16, plus the key counts of multisig checks) in one evaluation.
static const int SCRIPT_MAX_OPCODE_COUNT = 201;
// Most elements on the main and the alternate stack together.
static const unsigned int SCRIPT_MAX_STACK_ITEMS = 1000;
// Most keys in one multisig check; also the signature operations charged when the key count is not known.
static const int SCRIPT_MAX_MULTISIG_KEYS = 20;

// Every byte value is an opcode; those not listed here are undefined. The underlying type is fixed so that a value
// outside a byte can be held and refused where scripts are built.
enum opcodetype : int {
    // Pushes: 0x01..0x4b push that many following bytes.
    OP_0 = 0x00,
    OP_PUSHDATA1 = 0x4c,
    OP_PUSHDATA2 = 0x4d,
    OP_PUSHDATA4 = 0x4e,
    OP_1NEGATE = 0x4f,
    OP_RESERVED = 0x50,
    OP_1 = 0x51,
    OP_2,
    OP_3,
    OP_4,
    OP_5,
    OP_6,
    OP_7,
    OP_8,
    OP_9,
    OP_10,
    OP_11,
    OP_12,
    OP_13,
    OP_14,
    OP_15,
    OP_16 = 0x60,

    // Control.
    OP_NOP = 0x61,
    OP_VER,
    OP_IF,
    OP_NOTIF,
    OP_VERIF,
    OP_VERNOTIF,
    OP_ELSE,
    OP_ENDIF,
    OP_VERIFY,
    OP_RETURN = 0x6a,

    // Stack.
    OP_TOALTSTACK = 0x6b,
    OP_FROMALTSTACK,
    OP_2DROP,
    OP_2DUP,
    OP_3DUP,
    OP_2OVER,
    OP_2ROT,
    OP_2SWAP,
    OP_IFDUP,
    OP_DEPTH,
    OP_DROP,
    OP_DUP,
    OP_NIP,
    OP_OVER,
    OP_PICK,
    OP_ROLL,
    OP_ROT,
    OP_SWAP,
    OP_TUCK = 0x7d,

    // Splice.
    OP_CAT = 0x7e,
    OP_SUBSTR,
    OP_LEFT,
    OP_RIGHT,
    OP_SIZE = 0x82,

    // Bitwise logic.
    OP_INVERT = 0x83,
    OP_AND,
    OP_OR,
    OP_XOR,
    OP_EQUAL,
    OP_EQUALVERIFY,
    OP_RESERVED1,
    OP_RESERVED2 = 0x8a,

    // Arithmetic.
    OP_1ADD = 0x8b,
    OP_1SUB,
    OP_2MUL,
    OP_2DIV,
    OP_NEGATE,
    OP_ABS,
    OP_NOT,
    OP_0NOTEQUAL,
    OP_ADD,
    OP_SUB,
    OP_MUL,
    OP_DIV,
    OP_MOD,
    OP_LSHIFT,
    OP_RSHIFT,
    OP_BOOLAND,
    OP_BOOLOR,
    OP_NUMEQUAL,
    OP_NUMEQUALVERIFY,
    OP_NUMNOTEQUAL,
    OP_LESSTHAN,
    OP_GREATERTHAN,
    OP_LESSTHANOREQUAL,
    OP_GREATERTHANOREQUAL,
    OP_MIN,
    OP_MAX,
    OP_WITHIN = 0xa5,

    // Crypto.
    OP_RIPEMD160 = 0xa6,
    OP_SHA1,
    OP_SHA256,
    OP_HASH160,
    OP_HASH256,
    OP_CODESEPARATOR,
    OP_CHECKSIG,
    OP_CHECKSIGVERIFY,
    OP_CHECKMULTISIG,
    OP_CHECKMULTISIGVERIFY = 0xaf,

    // Reserved no-ops, two of them taken by the lock-time and sequence checks.
    OP_NOP1 = 0xb0,
    OP_CHECKLOCKTIMEVERIFY = 0xb1,
    OP_CHECKSEQUENCEVERIFY = 0xb2,
    OP_NOP4 = 0xb3,
    OP_NOP5,
    OP_NOP6,
    OP_NOP7,
    OP_NOP8,
    OP_NOP9,
    OP_NOP10 = 0xb9,

    // Also what the parser reports when it cannot read an operation.
    OP_INVALIDOPCODE = 0xff,
};

// The name shown to users: "OP_DUP", the number for OP_0, OP_1NEGATE and OP_1..OP_16, "OP_UNKNOWN" for direct
// pushes and undefined values. A static string.
const char* GetOpName(opcodetype opcode);

class scriptnum_error : public std::runtime_error
{
public:
    explicit scriptnum_error(const std::string& str) : std::runtime_error(str) {}
};

// A script integer. On the stack it is a little-endian magnitude whose last byte carries the sign in its top bit;
// zero is the empty string. Operands are read under a size limit, results of arithmetic may be wider.
class CScriptNum
{
public:
    static const size_t nDefaultMaxNumSize = 4;

    explicit CScriptNum(const int64_t& n) : nValue(n) {}
    // Reads a stack element; throws scriptnum_error when it is longer than nMaxNumSize (at most 8) or, under
    // fRequireMinimal, not in its shortest form.
    CScriptNum(const std::vector<unsigned char>& vch, bool fRequireMinimal, size_t nMaxNumSize = nDefaultMaxNumSize);

    bool operator==(const int64_t& rhs) const { return nValue == rhs; }
    bool operator!=(const int64_t& rhs) const { return nValue != rhs; }
    bool operator<=(const int64_t& rhs) const { return nValue <= rhs; }
    bool operator<(const int64_t& rhs) const { return nValue < rhs; }
    bool operator>=(const int64_t& rhs) const { return nValue >= rhs; }
    bool operator>(const int64_t& rhs) const { return nValue > rhs; }
    bool operator==(const CScriptNum& rhs) const { return nValue == rhs.nValue; }
    bool operator!=(const CScriptNum& rhs) const { return nValue != rhs.nValue; }
    bool operator<=(const CScriptNum& rhs) const { return nValue <= rhs.nValue; }
    bool operator<(const CScriptNum& rhs) const { return nValue < rhs.nValue; }
    bool operator>=(const CScriptNum& rhs) const { return nValue >= rhs.nValue; }
    bool operator>(const CScriptNum& rhs) const { return nValue > rhs.nValue; }

    // Overflowing 64 bits is a programming error: operands of at most 5 bytes cannot reach it.
    CScriptNum operator+(const int64_t& rhs) const;
    CScriptNum operator-(const int64_t& rhs) const;
    CScriptNum operator+(const CScriptNum& rhs) const { return *this + rhs.nValue; }
    CScriptNum operator-(const CScriptNum& rhs) const { return *this - rhs.nValue; }
    CScriptNum operator-() const;
    CScriptNum& operator+=(const int64_t& rhs) { return *this = *this + rhs; }
    CScriptNum& operator-=(const int64_t& rhs) { return *this = *this - rhs; }
    CScriptNum& operator+=(const CScriptNum& rhs) { return *this += rhs.nValue; }
    CScriptNum& operator-=(const CScriptNum& rhs) { return *this -= rhs.nValue; }

    // The value clamped to the 32-bit range.
    int getint() const;
    std::vector<unsigned char> getvch() const { return serialize(nValue); }
    // The shortest byte form of value.
    static std::vector<unsigned char> serialize(const int64_t& value);

private:
    int64_t nValue;
};

typedef prevector<28, unsigned char> CScriptBase;

// A script as bytes, with the operations that build and read it. 28 bytes live inline, so the common output
// scripts need no heap allocation. Serialized as a CompactSize length and the raw bytes.
class CScript : public CScriptBase
{
public:
    CScript() = default;
    CScript(const_iterator pbegin, const_iterator pend) : CScriptBase(pbegin, pend) {}
    CScript(std::vector<unsigned char>::const_iterator pbegin, std::vector<unsigned char>::const_iterator pend)
        : CScriptBase(pbegin, pend)
    {
    }
    // The bytes themselves, not a push of them.
    explicit CScript(const std::vector<unsigned char>& vch) : CScriptBase(vch.begin(), vch.end()) {}

    template <typename Stream> void Serialize(Stream& s, int nType, int nVersion) const
    {
        ::Serialize(s, static_cast<const CScriptBase&>(*this), nType, nVersion);
    }
    template <typename Stream> void Unserialize(Stream& s, int nType, int nVersion)
    {
        ::Unserialize(s, static_cast<CScriptBase&>(*this), nType, nVersion);
    }

    CScript& operator+=(const CScript& b)
    {
        insert(end(), b.begin(), b.end());
        return *this;
    }
    friend CScript operator+(CScript a, const CScript& b)
    {
        a += b;
        return a;
    }

    // OP_0, OP_1NEGATE and OP_1..OP_16 where they fit, otherwise a push of the number's byte form.
    CScript& push_int64(int64_t n);
    CScript& operator<<(int64_t n) { return push_int64(n); }
    // Throws std::runtime_error for a value outside a byte.
    CScript& operator<<(opcodetype opcode);
    // Always a data push, even where a number opcode would do: 5 becomes 01 05.
    CScript& operator<<(const CScriptNum& num) { return *this << num.getvch(); }
    // One push in its shortest form.
    CScript& operator<<(const std::vector<unsigned char>& vch);

    // Reads the operation at pc and moves pc past it. On failure (end of script, or a length or data running past
    // the end) opcodeRet is OP_INVALIDOPCODE and pc stays past whatever opcode and length bytes were read.
    // Inline: the interpreter and the Bloom filter match call it for every operation they read.
    bool GetOp2(const_iterator& pc, opcodetype& opcodeRet, std::vector<unsigned char>* pvchRet) const
    {
        opcodeRet = OP_INVALIDOPCODE;
        if (pvchRet) pvchRet->clear();
        const const_iterator pend = end();
        if (pc >= pend) return false;

        const opcodetype opcode = static_cast<opcodetype>(*pc++);
        if (opcode <= OP_PUSHDATA4) {
            uint32_t nSize = opcode;
            if (opcode >= OP_PUSHDATA1) {
                // A little-endian length of 1, 2 or 4 bytes.
                const int nLengthBytes = opcode == OP_PUSHDATA1 ? 1 : opcode == OP_PUSHDATA2 ? 2 : 4;
                if (pend - pc < nLengthBytes) return false;
                nSize = 0;
                for (int i = 0; i < nLengthBytes; i++)
                    nSize |= uint32_t(pc[i]) << (8 * i);
                pc += nLengthBytes;
            }
            if (uint64_t(pend - pc) < nSize) return false;
            if (pvchRet) pvchRet->assign(pc, pc + nSize);
            pc += nSize;
        }
        opcodeRet = opcode;
        return true;
    }
    bool GetOp(const_iterator& pc, opcodetype& opcodeRet, std::vector<unsigned char>& vchRet) const
    {
        return GetOp2(pc, opcodeRet, &vchRet);
    }
    bool GetOp(const_iterator& pc, opcodetype& opcodeRet) const { return GetOp2(pc, opcodeRet, nullptr); }
    bool GetOp(iterator& pc, opcodetype& opcodeRet, std::vector<unsigned char>& vchRet);
    bool GetOp(iterator& pc, opcodetype& opcodeRet);

    // OP_0 for 0, OP_1..OP_16 for 1..16; asserts 0 <= n <= 16.
    static opcodetype EncodeOP_N(int n);
    // The number of OP_0 or OP_1..OP_16; asserts that opcode is one of them.
    static int DecodeOP_N(opcodetype opcode);

    // Signature operations: one per OP_CHECKSIG(VERIFY); a multisig check counts the key number right before it
    // when fAccurate is set and that number is OP_1..OP_16, otherwise SCRIPT_MAX_MULTISIG_KEYS.
    unsigned int GetSigOpCount(bool fAccurate) const;
    // For an output script: a pay-to-script-hash output counts the operations of the redeem script that scriptSig
    // pushes last (0 when scriptSig is not push-only); other outputs count their own, accurately.
    unsigned int GetSigOpCount(const CScript& scriptSig) const;

    bool IsPayToScriptHash() const;
    bool IsPayToPublicKey() const;
    // OP_DUP OP_HASH160 <20 bytes> OP_EQUALVERIFY OP_CHECKSIG, the hash pushed in its shortest form.
    bool IsPayToPublicKeyHash() const;
    // Whether every operation from pc on parses and is a push or a number opcode up to OP_16.
    bool IsPushOnly(const_iterator pc) const;
    bool IsPushOnly() const { return IsPushOnly(begin()); }
    // Whether every push uses its shortest form (a one-byte push of 0x81 is accepted).
    bool HasCanonicalPushes() const;
    // Outputs that can never be spent: they start with OP_RETURN or are too long to run.
    bool IsUnspendable() const { return (!empty() && front() == OP_RETURN) || size() > SCRIPT_MAX_BYTES; }

    // Removes every occurrence of b that starts where an operation starts; returns how many were removed.
    int FindAndDelete(const CScript& b);

    // Empties the script and gives back its heap buffer.
    void clear()
    {
        CScriptBase::clear();
        shrink_to_fit();
    }
};

#endif // CORVANE_PRIMITIVES_SCRIPT_H
