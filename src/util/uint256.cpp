#include "util/uint256.h"

#include "util/utilstrencodings.h"

#include <cassert>

template <unsigned int BITS> base_blob<BITS>::base_blob(const std::vector<unsigned char>& vch)
{
    assert(vch.size() == sizeof(data));
    std::memcpy(data, vch.data(), sizeof(data));
}

// Most significant (last) byte first, as hashes are conventionally written.
template <unsigned int BITS> std::string base_blob<BITS>::GetHex() const
{
    static const char hexmap[] = "0123456789abcdef";
    std::string str;
    str.reserve(2 * WIDTH);
    for (unsigned int i = WIDTH; i-- > 0;) {
        str.push_back(hexmap[data[i] >> 4]);
        str.push_back(hexmap[data[i] & 0x0f]);
    }
    return str;
}

// Leading white space, then an optional "0x"/"0X", then the longest run of hex digits, read from
// its end: the last digit is the low nibble of data[0]. Digits beyond the width are dropped from
// the front; anything after the run is ignored.
template <unsigned int BITS> void base_blob<BITS>::SetHex(const char* psz)
{
    SetNull();
    while (IsSpace(*psz))
        psz++;
    if (psz[0] == '0' && (psz[1] == 'x' || psz[1] == 'X')) psz += 2;

    const char* pbegin = psz;
    while (HexDigit(*psz) != -1)
        psz++;
    const char* p = psz; // one past the last digit of the run
    for (unsigned int i = 0; i < WIDTH && p != pbegin; i++) {
        uint8_t n = static_cast<uint8_t>(HexDigit(*--p));
        if (p != pbegin) n |= static_cast<uint8_t>(HexDigit(*--p) << 4);
        data[i] = n;
    }
}

template <unsigned int BITS> void base_blob<BITS>::SetHex(const std::string& str) { SetHex(str.c_str()); }

template <unsigned int BITS> std::string base_blob<BITS>::ToString() const { return GetHex(); }

template class base_blob<160>;
template class base_blob<256>;

uint256 uint256S(const char* psz)
{
    uint256 result;
    result.SetHex(psz);
    return result;
}

uint256 uint256S(const std::string& str) { return uint256S(str.c_str()); }
