#include "cashaddrenc.h"

#include "cashaddr.h"
#include "chainparams.h"

namespace {

// The version byte's low three bits: 20, 24, 28 or 32 bytes, doubled when bit 2 is set.
size_t HashSizeOfCode(uint8_t nVersion)
{
    size_t nSize = 20 + 4 * (nVersion & 0x03);
    if (nVersion & 0x04) nSize *= 2;
    return nSize;
}

} // namespace

CashAddrContent DecodeCashAddrContent(const std::string& strAddr, const CChainParams& params)
{
    const auto decoded = cashaddr::Decode(strAddr, params.CashAddrPrefix());
    const std::vector<uint8_t>& values = decoded.second;
    if (decoded.first != params.CashAddrPrefix() || values.empty()) return {};

    // Regrouping refuses five or more padding bits and padding that is not zero.
    std::vector<uint8_t> bytes;
    bytes.reserve(values.size() * 5 / 8);
    if (!ConvertBits<5, 8, false>(bytes, values.begin(), values.end()) || bytes.empty()) return {};

    const uint8_t nVersion = bytes[0];
    if (nVersion & 0x80) return {};
    if (bytes.size() != HashSizeOfCode(nVersion) + 1) return {};

    CashAddrContent content;
    content.type = (nVersion >> 3) & 0x1f;
    content.hash.assign(bytes.begin() + 1, bytes.end());
    return content;
}
