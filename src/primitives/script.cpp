/*
 * Converts between numbers, opcodes and script bytes, and answers questions about a script by
 * walking it one operation at a time. Building goes through the stream operators, which pick the
 * shortest length prefix for data, while small integers become single opcodes. The analyses read
 * through GetOp, which moves an iterator past one operation and returns false when it can read no
 * more; each of them decides for itself what such a stop means. Several rely on the numeric order
 * of opcodes, in which everything up to OP_16 counts as a push.
 */
#include "primitives/script.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace {

// Names of OP_1 .. OP_16.
const char* const NUMBER_NAMES[] = {"1", "2",  "3",  "4",  "5",  "6",  "7",  "8",
                                    "9", "10", "11", "12", "13", "14", "15", "16"};
static_assert(sizeof(NUMBER_NAMES) / sizeof(NUMBER_NAMES[0]) == OP_16 - OP_1 + 1, "one name per number");

// Names of the opcodes OP_NOP .. OP_NOP10, which have consecutive values.
const char* const NAMES_FROM_NOP[] = {
    "OP_NOP", "OP_VER", "OP_IF", "OP_NOTIF", "OP_VERIF", "OP_VERNOTIF", "OP_ELSE", "OP_ENDIF", "OP_VERIFY", "OP_RETURN",
    // stack
    "OP_TOALTSTACK", "OP_FROMALTSTACK", "OP_2DROP", "OP_2DUP", "OP_3DUP", "OP_2OVER", "OP_2ROT", "OP_2SWAP", "OP_IFDUP",
    "OP_DEPTH", "OP_DROP", "OP_DUP", "OP_NIP", "OP_OVER", "OP_PICK", "OP_ROLL", "OP_ROT", "OP_SWAP", "OP_TUCK",
    // splice
    "OP_CAT", "OP_SUBSTR", "OP_LEFT", "OP_RIGHT", "OP_SIZE",
    // bitwise logic
    "OP_INVERT", "OP_AND", "OP_OR", "OP_XOR", "OP_EQUAL", "OP_EQUALVERIFY", "OP_RESERVED1", "OP_RESERVED2",
    // arithmetic
    "OP_1ADD", "OP_1SUB", "OP_2MUL", "OP_2DIV", "OP_NEGATE", "OP_ABS", "OP_NOT", "OP_0NOTEQUAL", "OP_ADD", "OP_SUB",
    "OP_MUL", "OP_DIV", "OP_MOD", "OP_LSHIFT", "OP_RSHIFT", "OP_BOOLAND", "OP_BOOLOR", "OP_NUMEQUAL",
    "OP_NUMEQUALVERIFY", "OP_NUMNOTEQUAL", "OP_LESSTHAN", "OP_GREATERTHAN", "OP_LESSTHANOREQUAL",
    "OP_GREATERTHANOREQUAL", "OP_MIN", "OP_MAX", "OP_WITHIN",
    // crypto
    "OP_RIPEMD160", "OP_SHA1", "OP_SHA256", "OP_HASH160", "OP_HASH256", "OP_CODESEPARATOR", "OP_CHECKSIG",
    "OP_CHECKSIGVERIFY", "OP_CHECKMULTISIG", "OP_CHECKMULTISIGVERIFY",
    // reserved no-ops
    "OP_NOP1", "OP_CHECKLOCKTIMEVERIFY", "OP_CHECKSEQUENCEVERIFY", "OP_NOP4", "OP_NOP5", "OP_NOP6", "OP_NOP7",
    "OP_NOP8", "OP_NOP9", "OP_NOP10"};
static_assert(sizeof(NAMES_FROM_NOP) / sizeof(NAMES_FROM_NOP[0]) == OP_NOP10 - OP_NOP + 1, "one name per opcode");

bool IsNumberOpcode(opcodetype opcode) { return opcode >= OP_1 && opcode <= OP_16; }

} // namespace

// Returns static strings, so the caller frees nothing. The opcodes that push 1 to 75 bytes
// directly have no name and come out as OP_UNKNOWN.
const char* GetOpName(opcodetype opcode)
{
    switch (opcode) {
    case OP_0:
        return "0";
    case OP_PUSHDATA1:
        return "OP_PUSHDATA1";
    case OP_PUSHDATA2:
        return "OP_PUSHDATA2";
    case OP_PUSHDATA4:
        return "OP_PUSHDATA4";
    case OP_1NEGATE:
        return "-1";
    case OP_RESERVED:
        return "OP_RESERVED";
    case OP_INVALIDOPCODE:
        return "OP_INVALIDOPCODE";
    default:
        break;
    }
    if (IsNumberOpcode(opcode)) return NUMBER_NAMES[opcode - OP_1];
    if (opcode >= OP_NOP && opcode <= OP_NOP10) return NAMES_FROM_NOP[opcode - OP_NOP];
    return "OP_UNKNOWN";
}

/*
 * Script numbers
 */

CScriptNum::CScriptNum(const std::vector<unsigned char>& vch, bool fRequireMinimal, size_t nMaxNumSize)
{
    // Wider elements would not fit the 64-bit value; no rule of the interpreter reads more than 5 bytes.
    assert(nMaxNumSize <= sizeof(int64_t));
    // Together with the assert this bounds the input to 8 bytes, which keeps the shifts below
    // under 64 bits.
    if (vch.size() > nMaxNumSize) throw scriptnum_error("script number overflow");
    // A last byte of 0x00 or 0x80 is needed only to carry the sign of a magnitude whose top bit is set.
    if (fRequireMinimal && !vch.empty() && (vch.back() & 0x7f) == 0 &&
        (vch.size() == 1 || (vch[vch.size() - 2] & 0x80) == 0)) {
        // {0x01, 0x00} ends here, since {0x01} says the same, but {0xff, 0x00} is accepted as 255
        // because {0xff} alone means -127. A lone {0x80}, negative zero, is refused as well;
        // without fRequireMinimal it reads as 0.
        throw scriptnum_error("non-minimally encoded script number");
    }
    uint64_t nMagnitude = 0;
    for (size_t i = 0; i < vch.size(); i++)
        nMagnitude |= uint64_t(vch[i]) << (8 * i);
    if (!vch.empty() && (vch.back() & 0x80) != 0) {
        // The top bit of the last byte is the sign, not part of the magnitude: {0x01, 0x82}
        // gathers to 0x8201, loses the bit to become 0x0201, and yields -513. What remains fits in
        // 63 bits, so the negation cannot overflow.
        nMagnitude &= ~(uint64_t(0x80) << (8 * (vch.size() - 1)));
        nValue = -int64_t(nMagnitude);
    } else {
        nValue = int64_t(nMagnitude);
    }
}

CScriptNum CScriptNum::operator+(const int64_t& rhs) const
{
    // The limit is moved by rhs instead of adding first, because signed overflow is undefined and
    // could not be tested for afterwards.
    assert(rhs == 0 || (rhs > 0 && nValue <= std::numeric_limits<int64_t>::max() - rhs) ||
           (rhs < 0 && nValue >= std::numeric_limits<int64_t>::min() - rhs));
    return CScriptNum(nValue + rhs);
}

CScriptNum CScriptNum::operator-(const int64_t& rhs) const
{
    assert(rhs == 0 || (rhs > 0 && nValue >= std::numeric_limits<int64_t>::min() + rhs) ||
           (rhs < 0 && nValue <= std::numeric_limits<int64_t>::max() + rhs));
    return CScriptNum(nValue - rhs);
}

CScriptNum CScriptNum::operator-() const
{
    // The smallest 64-bit value has no positive counterpart.
    assert(nValue != std::numeric_limits<int64_t>::min());
    return CScriptNum(-nValue);
}

int CScriptNum::getint() const
{
    // Clamps rather than truncates, so with a 32-bit int 4294967296 becomes 2147483647 and not 0.
    if (nValue > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (nValue < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return int(nValue);
}

std::vector<unsigned char> CScriptNum::serialize(const int64_t& value)
{
    std::vector<unsigned char> vch;
    // Zero is the empty vector. Returning here also guarantees at least one byte for the back()
    // calls below.
    if (value == 0) return vch;
    const bool fNegative = value < 0;
    // Two's complement negation in unsigned arithmetic also covers the smallest 64-bit value.
    uint64_t nMagnitude = fNegative ? ~uint64_t(value) + 1 : uint64_t(value);
    while (nMagnitude != 0) {
        vch.push_back(static_cast<unsigned char>(nMagnitude & 0xff));
        nMagnitude >>= 8;
    }
    // When the top bit is already taken by the magnitude, the sign needs a byte of its own: 128
    // gives {0x80, 0x00} and -128 gives {0x80, 0x80}. Otherwise the sign goes into the last byte,
    // as in {0x81} for -1.
    if (vch.back() & 0x80) {
        vch.push_back(fNegative ? 0x80 : 0x00);
    } else if (fNegative) {
        vch.back() |= 0x80;
    }
    return vch;
}

/*
 * Building scripts
 */

CScript& CScript::push_int64(int64_t n)
{
    // The offset from OP_1 - 1 maps 16 to OP_16 and -1 to OP_1NEGATE, which sits just below
    // OP_RESERVED. The first number written as data is 17, as 0x01 0x11.
    if (n == -1 || (n >= 1 && n <= 16)) {
        push_back(static_cast<unsigned char>(n + (OP_1 - 1)));
    } else if (n == 0) {
        push_back(OP_0);
    } else {
        *this << CScriptNum::serialize(n);
    }
    return *this;
}

CScript& CScript::operator<<(opcodetype opcode)
{
    if (opcode < 0 || opcode > 0xff) throw std::runtime_error("CScript::operator<<(): invalid opcode");
    // Appends the opcode byte alone; an opcode that announces data needs that data appended by the
    // caller.
    push_back(static_cast<unsigned char>(opcode));
    return *this;
}

CScript& CScript::operator<<(const std::vector<unsigned char>& vch)
{
    const size_t nSize = vch.size();
    // The length itself is the opcode up to 75 bytes. Longer data gets a little-endian length of
    // 1, 2 or 4 bytes, so 256 bytes start with OP_PUSHDATA2, 0x00, 0x01. Contents are not looked
    // at: the vector {5} is written as 0x01 0x05, not as OP_5, and HasCanonicalPushes refuses that
    // form.
    if (nSize < OP_PUSHDATA1) {
        push_back(static_cast<unsigned char>(nSize));
    } else if (nSize <= 0xff) {
        const unsigned char header[] = {OP_PUSHDATA1, static_cast<unsigned char>(nSize)};
        insert(end(), header, header + sizeof(header));
    } else if (nSize <= 0xffff) {
        const unsigned char header[] = {OP_PUSHDATA2, static_cast<unsigned char>(nSize),
                                        static_cast<unsigned char>(nSize >> 8)};
        insert(end(), header, header + sizeof(header));
    } else {
        const unsigned char header[] = {OP_PUSHDATA4, static_cast<unsigned char>(nSize),
                                        static_cast<unsigned char>(nSize >> 8), static_cast<unsigned char>(nSize >> 16),
                                        static_cast<unsigned char>(nSize >> 24)};
        insert(end(), header, header + sizeof(header));
    }
    insert(end(), vch.begin(), vch.end());
    return *this;
}

opcodetype CScript::EncodeOP_N(int n)
{
    assert(n >= 0 && n <= 16);
    if (n == 0) return OP_0;
    return static_cast<opcodetype>(OP_1 + n - 1);
}

int CScript::DecodeOP_N(opcodetype opcode)
{
    // OP_0 lies apart from OP_1 to OP_16 and needs its own case. Callers must rule out other
    // opcodes first, as GetSigOpCount does.
    if (opcode == OP_0) return 0;
    assert(IsNumberOpcode(opcode));
    return int(opcode) - int(OP_1 - 1);
}

/*
 * Reading scripts
 */

bool CScript::GetOp(iterator& pc, opcodetype& opcodeRet, std::vector<unsigned char>& vchRet)
{
    const_iterator pc2 = pc;
    const bool fOk = GetOp2(pc2, opcodeRet, &vchRet);
    // A const_iterator does not convert back to an iterator, so the position is carried over as an
    // offset. This happens on failure too, so pc ends wherever GetOp2 stopped.
    pc = begin() + (pc2 - begin());
    return fOk;
}

bool CScript::GetOp(iterator& pc, opcodetype& opcodeRet)
{
    const_iterator pc2 = pc;
    const bool fOk = GetOp2(pc2, opcodeRet, nullptr);
    pc = begin() + (pc2 - begin());
    return fOk;
}

/*
 * Analyses
 */

unsigned int CScript::GetSigOpCount(bool fAccurate) const
{
    unsigned int nCount = 0;
    const_iterator pc = begin();
    // Not a number opcode, so a multisig check that opens the script is charged the maximum.
    opcodetype lastOpcode = OP_INVALIDOPCODE;
    opcodetype opcode;
    // An operation that cannot be parsed ends the walk, and what was counted before it still
    // stands.
    while (GetOp(pc, opcode)) {
        if (opcode == OP_CHECKSIG || opcode == OP_CHECKSIGVERIFY) {
            nCount++;
        } else if (opcode == OP_CHECKMULTISIG || opcode == OP_CHECKMULTISIGVERIFY) {
            // The opcode right before a multisig check gives its key count: with OP_3 there it
            // adds 3 when fAccurate is set. OP_0, or a count pushed as data, is not recognised and
            // costs the full maximum.
            if (fAccurate && IsNumberOpcode(lastOpcode)) {
                nCount += DecodeOP_N(lastOpcode);
            } else {
                nCount += SCRIPT_MAX_MULTISIG_KEYS;
            }
        }
        lastOpcode = opcode;
    }
    return nCount;
}

unsigned int CScript::GetSigOpCount(const CScript& scriptSig) const
{
    // Other script types are counted on their own, and scriptSig plays no part.
    if (!IsPayToScriptHash()) return GetSigOpCount(true);

    // The redeem script is the data of the last push of a push-only scriptSig.
    const_iterator pc = scriptSig.begin();
    std::vector<unsigned char> vData;
    while (pc < scriptSig.end()) {
        opcodetype opcode;
        if (!scriptSig.GetOp(pc, opcode, vData)) return 0;
        if (opcode > OP_16) return 0;
    }
    // vData is overwritten by each push, so the last one is left here. An empty scriptSig leaves
    // it empty, which counts as 0.
    return CScript(vData).GetSigOpCount(true);
}

bool CScript::IsPayToScriptHash() const
{
    // The size test comes first so that the indexed reads stay in range. The 23 bytes are
    // OP_HASH160, a direct push of 20 bytes, the hash, and OP_EQUAL; the same hash pushed with
    // OP_PUSHDATA1 does not match.
    return size() == 23 && (*this)[0] == OP_HASH160 && (*this)[1] == 0x14 && (*this)[22] == OP_EQUAL;
}

// Matches a 33-byte key only (0x21 is the push length); a script with a 65-byte key is longer and
// fails. The key bytes are not checked.
bool CScript::IsPayToPublicKey() const { return size() == 35 && (*this)[0] == 0x21 && (*this)[34] == OP_CHECKSIG; }

bool CScript::IsPayToPublicKeyHash() const
{
    return size() == 25 && (*this)[0] == OP_DUP && (*this)[1] == OP_HASH160 && (*this)[2] == 20 &&
           (*this)[23] == OP_EQUALVERIFY && (*this)[24] == OP_CHECKSIG;
}

// Judges from pc to the end, so a caller can test just the rest of a script. Nothing left to read
// counts as push-only.
bool CScript::IsPushOnly(const_iterator pc) const
{
    while (pc < end()) {
        opcodetype opcode;
        if (!GetOp(pc, opcode)) return false;
        if (opcode > OP_16) return false;
    }
    return true;
}

bool CScript::HasCanonicalPushes() const
{
    const_iterator pc = begin();
    std::vector<unsigned char> vData;
    while (pc < end()) {
        opcodetype opcode;
        if (!GetOp(pc, opcode, vData)) return false;
        if (opcode > OP_16) continue;
        // Values up to 16 have opcodes of their own, so 0x01 0x05 is refused in favour of OP_5.
        if (opcode > OP_0 && opcode < OP_PUSHDATA1 && vData.size() == 1 && vData[0] <= 16) return false;
        // These three limits mirror the sizes at which operator<< changes prefix: 75 bytes behind
        // OP_PUSHDATA1 are refused, 76 are accepted.
        if (opcode == OP_PUSHDATA1 && vData.size() < OP_PUSHDATA1) return false;
        if (opcode == OP_PUSHDATA2 && vData.size() <= 0xff) return false;
        if (opcode == OP_PUSHDATA4 && vData.size() <= 0xffff) return false;
    }
    return true;
}

int CScript::FindAndDelete(const CScript& b)
{
    // An empty pattern would match everywhere without moving pc, and the inner loop would never
    // end.
    if (b.empty()) return 0;
    int nFound = 0;
    CScript result;
    const const_iterator pend = end();
    const_iterator pc = begin();
    const_iterator pc2 = begin();
    opcodetype opcode;
    do {
        // Copies the operation just stepped over, from pc2 where the last match test ended up to
        // pc.
        result.insert(result.end(), pc2, pc);
        // Matches are tried where an operation starts, not inside pushed data: deleting 0x51 from
        // 0x51 0x02 0x51 0x52 removes the first byte only and leaves 0x02 0x51 0x52. Back-to-back
        // repeats go in one pass, and the size test keeps std::equal from reading past the end.
        while (size_t(pend - pc) >= b.size() && std::equal(b.begin(), b.end(), pc)) {
            pc += b.size();
            ++nFound;
        }
        pc2 = pc;
    } while (GetOp(pc, opcode));

    if (nFound > 0) {
        // An unparsable tail stays as it was.
        result.insert(result.end(), pc2, pend);
        *this = std::move(result);
    }
    return nFound;
}
