#include "util/utilstrencodings.h"

#include "util/tinyformat.h"

#include <array>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view CHARS_ALPHA_NUM = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Besides letters and digits, indexed by SafeChars.
constexpr std::string_view SAFE_CHARS_EXTRA[] = {
    " .,;-_/:?@()", // SANITIZE_GENERAL
    " .,;-_?@",     // SANITIZE_USER_AGENT_COMMENT
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::array<signed char, 256> MakeHexDigitTable()
{
    std::array<signed char, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = -1;
    for (int i = 0; i < 10; ++i)
        table['0' + i] = i;
    for (int i = 0; i < 6; ++i) {
        table['a' + i] = 10 + i;
        table['A' + i] = 10 + i;
    }
    return table;
}

constexpr std::array<signed char, 256> p_util_hexdigit = MakeHexDigitTable();

// Both coders pack bits the same way; only the alphabet, the bits per character and the
// characters per padded group differ.
struct BaseCoding {
    std::string_view alphabet;
    int nBits;
    size_t nGroupChars;
    std::array<int, 256> decode;
};

constexpr std::array<int, 256> MakeDecodeTable(std::string_view alphabet, bool fAnyCase)
{
    std::array<int, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = -1;
    for (size_t i = 0; i < alphabet.size(); ++i) {
        const char c = alphabet[i];
        table[static_cast<unsigned char>(c)] = static_cast<int>(i);
        if (fAnyCase && c >= 'a' && c <= 'z') table[static_cast<unsigned char>(c - 'a' + 'A')] = static_cast<int>(i);
    }
    return table;
}

constexpr std::string_view BASE64_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view BASE32_ALPHABET = "abcdefghijklmnopqrstuvwxyz234567";

constexpr BaseCoding BASE64 = {BASE64_ALPHABET, 6, 4, MakeDecodeTable(BASE64_ALPHABET, false)};
constexpr BaseCoding BASE32 = {BASE32_ALPHABET, 5, 8, MakeDecodeTable(BASE32_ALPHABET, true)};

const char PAD_CHAR = '=';

std::string EncodeBits(const BaseCoding& coding, const unsigned char* pch, size_t len)
{
    const uint32_t mask = (1u << coding.nBits) - 1;
    const size_t nChars = (len * 8 + coding.nBits - 1) / coding.nBits;
    std::string str;
    str.reserve((nChars + coding.nGroupChars - 1) / coding.nGroupChars * coding.nGroupChars);
    // Only the low nAccBits of acc are still unwritten; higher bits may be shifted out.
    uint32_t acc = 0;
    int nAccBits = 0;
    for (size_t i = 0; i < len; ++i) {
        acc = (acc << 8) | pch[i];
        nAccBits += 8;
        while (nAccBits >= coding.nBits) {
            nAccBits -= coding.nBits;
            str += coding.alphabet[(acc >> nAccBits) & mask];
        }
    }
    if (nAccBits > 0) str += coding.alphabet[(acc << (coding.nBits - nAccBits)) & mask];
    while (str.size() % coding.nGroupChars != 0)
        str += PAD_CHAR;
    return str;
}

// Whether the text after the last consumed character ends a group correctly. nRemainder
// characters of an incomplete group were consumed, leaving nLeftoverBits bits of acc unused.
bool IsValidEnding(const BaseCoding& coding, const char* p, size_t nRemainder, int nLeftoverBits, uint32_t acc)
{
    if (nRemainder == 0) return true;
    // A character that completes no byte at all cannot end a group.
    if (nLeftoverBits >= coding.nBits) return false;
    if ((acc & ((1u << nLeftoverBits) - 1)) != 0) return false;
    for (size_t i = nRemainder; i < coding.nGroupChars; ++i, ++p) {
        if (*p != PAD_CHAR) return false;
    }
    return coding.decode[static_cast<unsigned char>(*p)] < 0;
}

std::vector<unsigned char> DecodeBits(const BaseCoding& coding, const char* p, bool* pfInvalid)
{
    std::vector<unsigned char> vch;
    uint32_t acc = 0;
    int nAccBits = 0;
    size_t nChars = 0;
    for (;; ++p) {
        const int value = coding.decode[static_cast<unsigned char>(*p)];
        if (value < 0) break;
        acc = (acc << coding.nBits) | static_cast<uint32_t>(value);
        nAccBits += coding.nBits;
        ++nChars;
        if (nAccBits >= 8) {
            nAccBits -= 8;
            vch.push_back(static_cast<unsigned char>(acc >> nAccBits));
        }
    }
    if (pfInvalid) *pfInvalid = !IsValidEnding(coding, p, nChars % coding.nGroupChars, nAccBits, acc);
    return vch;
}

// The three checks that strtol/strtoll would let through: empty text, white space at either
// end, and an embedded NUL that would hide the rest of the string.
bool HasStrictIntegerForm(const std::string& str)
{
    return !str.empty() && !IsSpace(str.front()) && !IsSpace(str.back()) && str.size() == strlen(str.c_str());
}

} // namespace

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string SanitizeString(const std::string& str, int rule)
{
    assert(rule == SANITIZE_GENERAL || rule == SANITIZE_USER_AGENT_COMMENT);
    const std::string_view extra = SAFE_CHARS_EXTRA[rule];
    std::string strResult;
    for (char c : str) {
        if (CHARS_ALPHA_NUM.find(c) != std::string_view::npos || extra.find(c) != std::string_view::npos) {
            strResult.push_back(c);
        }
    }
    return strResult;
}

signed char HexDigit(char c) { return p_util_hexdigit[static_cast<unsigned char>(c)]; }

bool IsHex(const std::string& str)
{
    if (str.empty() || str.size() % 2 != 0) return false;
    for (char c : str) {
        if (HexDigit(c) < 0) return false;
    }
    return true;
}

std::vector<unsigned char> ParseHex(const char* psz)
{
    std::vector<unsigned char> vch;
    for (;;) {
        while (IsSpace(*psz))
            ++psz;
        const signed char hi = HexDigit(psz[0]);
        if (hi < 0) break; // also stops at the terminating NUL before psz[1] is read
        const signed char lo = HexDigit(psz[1]);
        if (lo < 0) break;
        vch.push_back(static_cast<unsigned char>(hi * 16 + lo));
        psz += 2;
    }
    return vch;
}

std::vector<unsigned char> ParseHex(const std::string& str) { return ParseHex(str.c_str()); }

std::string EncodeBase64(const unsigned char* pch, size_t len) { return EncodeBits(BASE64, pch, len); }

std::vector<unsigned char> DecodeBase64(const char* p, bool* pfInvalid) { return DecodeBits(BASE64, p, pfInvalid); }

std::string DecodeBase64(const std::string& str)
{
    const std::vector<unsigned char> vch = DecodeBase64(str.c_str());
    return std::string(vch.begin(), vch.end());
}

std::string EncodeBase32(const unsigned char* pch, size_t len) { return EncodeBits(BASE32, pch, len); }

std::vector<unsigned char> DecodeBase32(const char* p, bool* pfInvalid) { return DecodeBits(BASE32, p, pfInvalid); }

bool ParseInt32(const std::string& str, int32_t* out)
{
    if (!HasStrictIntegerForm(str)) return false;
    char* endp = nullptr;
    errno = 0;
    const long n = strtol(str.c_str(), &endp, 10);
    if (out) *out = static_cast<int32_t>(n);
    return *endp == '\0' && errno == 0 && n >= INT32_MIN && n <= INT32_MAX;
}

bool ParseInt64(const std::string& str, int64_t* out)
{
    if (!HasStrictIntegerForm(str)) return false;
    char* endp = nullptr;
    errno = 0;
    const long long n = strtoll(str.c_str(), &endp, 10);
    if (out) *out = static_cast<int64_t>(n);
    return *endp == '\0' && errno == 0;
}

int64_t atoi64(const char* psz) { return strtoll(psz, nullptr, 10); }

int64_t atoi64(const std::string& str) { return atoi64(str.c_str()); }

int atoi(const std::string& str)
{
    // Saturate rather than keep the low 32 bits, which would turn 4294967296 into 0.
    const int64_t n = atoi64(str);
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

std::string i64tostr(int64_t n) { return strprintf("%d", n); }

std::string itostr(int n) { return strprintf("%d", n); }

namespace {

const int64_t FIXED_POINT_MAX = 999999999999999999LL; // 10^18 - 1, the largest magnitude
const int64_t TIMES_TEN_MAX = 99999999999999999LL;    // 10^17 - 1, the largest value that may be scaled

bool TimesTen(int64_t& n)
{
    if (n > TIMES_TEN_MAX || n < -TIMES_TEN_MAX) return false;
    n *= 10;
    return true;
}

// Reads a number of the form -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)? into a mantissa
// and a power of ten. Zero digits are only counted until a non-zero digit follows, so that
// trailing zeros become part of the power instead of overflowing the mantissa.
class CFixedPointReader
{
public:
    explicit CFixedPointReader(const std::string& str) : m_str(str) {}

    // The value scaled by 10^nDecimals, if the whole text is a number that fits.
    bool Read(int nDecimals, int64_t& nResult)
    {
        const bool fNegative = Accept('-');
        if (!ReadIntegerPart() || !ReadFraction() || !ReadExponent() || m_pos != m_str.size()) return false;
        int64_t nPower = m_nExponent - m_nFractionDigits + m_nPendingZeros + nDecimals;
        if (nPower < 0 || nPower > 17) return false;
        int64_t n = fNegative ? -m_nMantissa : m_nMantissa;
        for (; nPower > 0; --nPower) {
            if (!TimesTen(n)) return false;
        }
        if (n > FIXED_POINT_MAX || n < -FIXED_POINT_MAX) return false;
        nResult = n;
        return true;
    }

private:
    const std::string& m_str;
    size_t m_pos = 0;
    int64_t m_nMantissa = 0;
    int64_t m_nPendingZeros = 0;
    int64_t m_nFractionDigits = 0;
    int64_t m_nExponent = 0;

    bool Accept(char c)
    {
        if (m_pos >= m_str.size() || m_str[m_pos] != c) return false;
        ++m_pos;
        return true;
    }
    bool AtDigit() const { return m_pos < m_str.size() && IsDigit(m_str[m_pos]); }

    bool AddMantissaDigit()
    {
        const char c = m_str[m_pos++];
        if (c == '0') {
            ++m_nPendingZeros;
            return true;
        }
        for (int64_t i = 0; i <= m_nPendingZeros && m_nMantissa != 0; ++i) {
            if (!TimesTen(m_nMantissa)) return false;
        }
        m_nMantissa += c - '0';
        m_nPendingZeros = 0;
        return true;
    }

    bool ReadIntegerPart()
    {
        if (!AtDigit()) return false;
        if (m_str[m_pos] == '0') return AddMantissaDigit(); // a leading zero stands alone
        while (AtDigit()) {
            if (!AddMantissaDigit()) return false;
        }
        return true;
    }

    bool ReadFraction()
    {
        if (!Accept('.')) return true;
        if (!AtDigit()) return false;
        while (AtDigit()) {
            if (!AddMantissaDigit()) return false;
            ++m_nFractionDigits;
        }
        return true;
    }

    bool ReadExponent()
    {
        if (!Accept('e') && !Accept('E')) return true;
        const bool fNegative = Accept('-');
        if (!fNegative) Accept('+');
        if (!AtDigit()) return false;
        for (bool fFirst = true; AtDigit(); fFirst = false) {
            if (!fFirst && m_nExponent > TIMES_TEN_MAX) return false;
            m_nExponent = m_nExponent * 10 + (m_str[m_pos++] - '0');
        }
        if (fNegative) m_nExponent = -m_nExponent;
        return true;
    }
};

} // namespace

bool ParseFixedPoint(const std::string& val, int decimals, int64_t* amount_out)
{
    int64_t n = 0;
    if (!CFixedPointReader(val).Read(decimals, n)) return false;
    if (amount_out) *amount_out = n;
    return true;
}

std::string FormatParagraph(const std::string& in, size_t width, size_t indent)
{
    std::string out;
    size_t ptr = 0;
    size_t indented = 0; // columns of the current output line already taken by an indent
    while (ptr < in.size()) {
        size_t lineend = in.find('\n', ptr);
        if (lineend == std::string::npos) lineend = in.size();
        const size_t room = width > indented ? width - indented : 0;
        if (lineend - ptr <= room) {
            out.append(in, ptr, lineend - ptr + 1); // the line and its '\n', if any
            ptr = lineend + 1;
            indented = 0;
            continue;
        }
        size_t brk = in.find_last_of(" \n", ptr + room);
        if (brk == std::string::npos || brk < ptr) {
            brk = in.find_first_of(" \n", ptr); // a word longer than the width stays whole
            if (brk == std::string::npos) {
                out.append(in, ptr, std::string::npos);
                break;
            }
        }
        out.append(in, ptr, brk - ptr);
        out += '\n';
        if (in[brk] == '\n') {
            indented = 0;
        } else if (indent != 0) {
            out.append(indent, ' ');
            indented = indent;
        }
        ptr = brk + 1;
    }
    return out;
}
