#include "key/cashaddr.h"

namespace cashaddr {

namespace {

constexpr char CHARSET[] = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";

// CHARSET_REV maps a 7-bit character to its value: both cases of each alphabet letter map,
// everything else is -1.
struct CharsetRev {
    int8_t value[128];
};

constexpr CharsetRev MakeCharsetRev()
{
    CharsetRev rev{};
    for (int8_t& v : rev.value)
        v = -1;
    for (int i = 0; i < 32; ++i) {
        const char c = CHARSET[i];
        rev.value[static_cast<int>(c)] = i;
        if (c >= 'a' && c <= 'z') rev.value[c - 'a' + 'A'] = i;
    }
    return rev;
}

constexpr CharsetRev CHARSET_REV = MakeCharsetRev();

// What the bits shifted out of the top of the 40-bit state contribute, bit by bit.
const uint64_t GENERATOR[5] = {0x98f2bc8e61, 0x79b76d99e2, 0xf33e5fb3c4, 0xae2eabe2a8, 0x1e4f43e470};

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> CreateChecksum(const std::string& prefix, const std::vector<uint8_t>& values)
{
    std::vector<uint8_t> enc = Cat(ExpandPrefix(prefix), values);
    enc.resize(enc.size() + CHECKSUM_SIZE);
    const uint64_t mod = PolyMod(enc);
    std::vector<uint8_t> checksum(CHECKSUM_SIZE);
    for (size_t i = 0; i < CHECKSUM_SIZE; ++i)
        checksum[i] = (mod >> (5 * (7 - i))) & 0x1f;
    return checksum;
}

// The separator's position (npos when there is none), or false when the characters, the
// separator's place or the mix of cases rule the text out.
bool ScanText(const std::string& str, size_t& nSeparator)
{
    bool fLower = false, fUpper = false, fDigit = false;
    nSeparator = std::string::npos;
    for (size_t i = 0; i < str.size(); ++i) {
        const char c = str[i];
        if (c >= 'a' && c <= 'z') {
            fLower = true;
        } else if (c >= 'A' && c <= 'Z') {
            fUpper = true;
        } else if (c >= '0' && c <= '9') {
            fDigit = true;
        } else if (c == ':' && !fDigit && i != 0 && nSeparator == std::string::npos) {
            nSeparator = i;
        } else {
            return false;
        }
    }
    return !(fLower && fUpper);
}

} // namespace

std::vector<uint8_t> ExpandPrefix(const std::string& prefix)
{
    std::vector<uint8_t> ret;
    ret.reserve(prefix.size() + 1);
    for (const char c : prefix)
        ret.push_back(c & 0x1f);
    ret.push_back(0);
    return ret;
}

uint64_t PolyMod(const std::vector<uint8_t>& values)
{
    uint64_t c = 1;
    for (const uint8_t d : values) {
        const uint8_t c0 = c >> 35;
        c = ((c & 0x07ffffffff) << 5) ^ d;
        for (int i = 0; i < 5; ++i) {
            if (c0 & (1 << i)) c ^= GENERATOR[i];
        }
    }
    return c ^ 1;
}

std::string Encode(const std::string& prefix, const std::vector<uint8_t>& values)
{
    std::string ret = prefix + ':';
    ret.reserve(ret.size() + values.size() + CHECKSUM_SIZE);
    for (const uint8_t v : values)
        ret += CHARSET[v];
    for (const uint8_t v : CreateChecksum(prefix, values))
        ret += CHARSET[v];
    return ret;
}

std::pair<std::string, std::vector<uint8_t>> Decode(const std::string& str, const std::string& defaultPrefix)
{
    size_t nSeparator;
    if (!ScanText(str, nSeparator)) return {};

    std::string prefix = defaultPrefix;
    size_t nPayload = 0;
    if (nSeparator != std::string::npos) {
        prefix.clear();
        for (size_t i = 0; i < nSeparator; ++i)
            prefix += static_cast<char>(str[i] | 0x20);
        nPayload = nSeparator + 1;
    }

    // A payload too short to hold its own checksum would leave nothing, or less than nothing,
    // once the checksum is cut off.
    if (str.size() - nPayload < CHECKSUM_SIZE) return {};

    std::vector<uint8_t> values;
    values.reserve(str.size() - nPayload);
    for (size_t i = nPayload; i < str.size(); ++i) {
        const unsigned char c = str[i];
        if (c >= 128 || CHARSET_REV.value[c] == -1) return {};
        values.push_back(CHARSET_REV.value[c]);
    }
    if (PolyMod(Cat(ExpandPrefix(prefix), values)) != 0) return {};

    values.resize(values.size() - CHECKSUM_SIZE);
    return {std::move(prefix), std::move(values)};
}

std::vector<uint8_t> EncodingCharset() { return std::vector<uint8_t>(CHARSET, CHARSET + 32); }

} // namespace cashaddr
