/*
 * Turns key and script hashes into cash-address text and back. Writing visits the destination,
 * puts a version byte in front of the 20 hash bytes, regroups them into 5-bit values and leaves
 * prefix and checksum to the codec. Reading undoes this in two stages: DecodeCashAddrContent
 * accepts each type and hash length the version byte can name, and DecodeCashAddrDestination then
 * narrows that content to what a destination can hold.
 */
#include "key/cashaddrenc.h"

#include "consensus/chainparams.h"
#include "key/cashaddr.h"

namespace {

// The version byte's low three bits: 20, 24, 28 or 32 bytes, doubled when bit 2 is set.
size_t HashSizeOfCode(uint8_t nVersion)
{
    // Code 3 gives 20 + 12 = 32 bytes, and code 7 doubles that to 64.
    size_t nSize = 20 + 4 * (nVersion & 0x03);
    if (nVersion & 0x04) nSize *= 2;
    return nSize;
}

std::string EncodeHash(uint8_t nType, const uint160& hash, const CChainParams& params)
{
    // Size code 0: a 20-byte hash.
    std::vector<uint8_t> bytes{static_cast<uint8_t>(nType << 3)};
    bytes.insert(bytes.end(), hash.begin(), hash.end());
    std::vector<uint8_t> values;
    // 21 bytes are 168 bits, so (168 + 4) / 5 = 34 values, the last one padded with two zero bits.
    values.reserve((bytes.size() * 8 + 4) / 5);
    ConvertBits<8, 5, true>(values, bytes.begin(), bytes.end());
    return cashaddr::Encode(params.CashAddrPrefix(), values);
}

class CashAddrEncoder : public boost::static_visitor<std::string>
{
public:
    explicit CashAddrEncoder(const CChainParams& paramsIn) : params(paramsIn) {}
    std::string operator()(const CKeyID& id) const { return EncodeHash(PUBKEY_TYPE, id, params); }
    std::string operator()(const CScriptID& id) const { return EncodeHash(SCRIPT_TYPE, id, params); }
    std::string operator()(const CNoDestination&) const { return ""; }

private:
    const CChainParams& params;
};

} // namespace

std::string EncodeCashAddr(const CTxDestination& dest, const CChainParams& params)
{
    return boost::apply_visitor(CashAddrEncoder(params), dest);
}

CTxDestination DecodeCashAddr(const std::string& strAddr, const CChainParams& params)
{
    const CashAddrContent content = DecodeCashAddrContent(strAddr, params);
    if (content.hash.empty()) return CNoDestination();
    return DecodeCashAddrDestination(content);
}

CashAddrContent DecodeCashAddrContent(const std::string& strAddr, const CChainParams& params)
{
    const auto decoded = cashaddr::Decode(strAddr, params.CashAddrPrefix());
    const std::vector<uint8_t>& values = decoded.second;
    // A text without a prefix comes back with the default one and passes the comparison; a
    // rejected text comes back empty.
    if (decoded.first != params.CashAddrPrefix() || values.empty()) return {};

    // Regrouping refuses five or more padding bits and padding that is not zero.
    std::vector<uint8_t> bytes;
    bytes.reserve(values.size() * 5 / 8);
    if (!ConvertBits<5, 8, false>(bytes, values.begin(), values.end()) || bytes.empty()) return {};

    const uint8_t nVersion = bytes[0];
    if (nVersion & 0x80) return {};
    // The length must match exactly, counting the version byte: size code 0 needs 21 bytes.
    if (bytes.size() != HashSizeOfCode(nVersion) + 1) return {};

    CashAddrContent content;
    content.type = (nVersion >> 3) & 0x1f;
    content.hash.assign(bytes.begin() + 1, bytes.end());
    return content;
}

CTxDestination DecodeCashAddrDestination(const CashAddrContent& content)
{
    // Longer hashes are valid content but fit no destination, and uint160 is built from exactly 20
    // bytes.
    if (content.hash.size() != 20) return CNoDestination();
    const uint160 hash(content.hash);
    switch (content.type) {
    case PUBKEY_TYPE:
        return CKeyID(hash);
    case SCRIPT_TYPE:
        return CScriptID(hash);
    default:
        return CNoDestination();
    }
}
