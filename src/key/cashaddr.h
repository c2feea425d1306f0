// The cash-address text codec: a network prefix, ':' and a payload of 5-bit values in a base32
// alphabet, guarded by a 40-bit BCH checksum that covers the prefix too. Pure functions; any
// thread may call them.
#ifndef CORVANE_KEY_CASHADDR_H
#define CORVANE_KEY_CASHADDR_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cashaddr {

// Number of 5-bit checksum values at the end of every payload.
static const size_t CHECKSUM_SIZE = 8;

// The prefix as the checksum sees it: the low 5 bits of each character, then one 0.
std::vector<uint8_t> ExpandPrefix(const std::string& prefix);

// The 40-bit remainder of the values under the checksum generator, xor 1; 0 for a valid text.
uint64_t PolyMod(const std::vector<uint8_t>& values);

// prefix, ':', the values (each below 32) and their checksum, in lower case.
std::string Encode(const std::string& prefix, const std::vector<uint8_t>& values);

// The prefix (lower-cased, or defaultPrefix when the text has none) and the values without the
// checksum; both empty when the text is not a well-formed cash address with a valid checksum.
std::pair<std::string, std::vector<uint8_t>> Decode(const std::string& str, const std::string& defaultPrefix);

// The 32 alphabet characters in value order.
std::vector<uint8_t> EncodingCharset();

} // namespace cashaddr

// Regroups values of fromBits bits into values of toBits bits, most significant bits first,
// appending to out. With fPad the last group is padded with zero bits and the result is always
// true; without it, leftover bits must be fewer than fromBits and all zero.
template <int fromBits, int toBits, bool fPad, typename O, typename I> bool ConvertBits(O& out, I it, I end)
{
    static_assert(fromBits > 0 && toBits > 0 && fromBits + toBits <= 32, "bit groups too wide");
    const uint32_t maxValue = (uint32_t{1} << toBits) - 1;
    const uint32_t maxAcc = (uint32_t{1} << (fromBits + toBits - 1)) - 1;
    uint32_t acc = 0;
    int bits = 0;
    for (; it != end; ++it) {
        acc = ((acc << fromBits) | *it) & maxAcc;
        bits += fromBits;
        while (bits >= toBits) {
            bits -= toBits;
            out.push_back((acc >> bits) & maxValue);
        }
    }
    if (fPad) {
        if (bits > 0) out.push_back((acc << (toBits - bits)) & maxValue);
        return true;
    }
    return bits < fromBits && ((acc << (toBits - bits)) & maxValue) == 0;
}

#endif // CORVANE_KEY_CASHADDR_H
