/*
 * Turns byte strings into Base58 text and back, and builds checksummed texts, private keys,
 * addresses and extended keys on that. Encoding runs from payload through prefix and checksum to
 * digits; decoding runs the same path backwards and checks at each layer before the next one reads
 * the bytes. The text and address functions keep no state, while CBase58Data holds a version and
 * payload between calls. Since the bytes may be a secret key, work buffers are sized before they
 * are filled and wiped after use.
 */
#include "key/base58.h"

#include "consensus/chainparams.h"
#include "primitives/hash.h"
#include "support/cleanse.h"
#include "util/utilstrencodings.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

const char* const pszBase58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

// Digit value of a character, -1 outside the alphabet.
int Base58Digit(char c)
{
    // strchr counts the terminating NUL as part of the alphabet string, so without this test a NUL
    // would come back as digit 58.
    if (c == '\0') return -1;
    const char* p = std::strchr(pszBase58, c);
    return p ? static_cast<int>(p - pszBase58) : -1;
}

// The work arrays of both directions hold the number itself, which may be a secret key.
struct CWipedBytes {
    // Sized once and never grown, so the destructor's wipe covers the only buffer the digits ever
    // occupied.
    std::vector<unsigned char> v;
    explicit CWipedBytes(size_t n) : v(n, 0) {}
    ~CWipedBytes() { memory_cleanse(v.data(), v.size()); }
};

// Stops at white space as well as at NUL, so trailing blanks count neither towards the length
// limit nor towards the buffer size.
size_t TextLength(const char* psz)
{
    size_t n = 0;
    while (psz[n] != '\0' && !IsSpace(psz[n]))
        ++n;
    return n;
}

} // namespace

std::string EncodeBase58(const unsigned char* pbegin, const unsigned char* pend)
{
    // Leading zero bytes add nothing to the number and would be lost, so each is counted here and
    // written as one '1'. Bytes 00 00 01 become "112".
    size_t nZeroes = 0;
    while (pbegin != pend && *pbegin == 0) {
        ++pbegin;
        ++nZeroes;
    }
    // log(256) / log(58), rounded up.
    CWipedBytes b58(static_cast<size_t>(pend - pbegin) * 138 / 100 + 1);
    size_t nLength = 0;
    for (; pbegin != pend; ++pbegin) {
        int carry = *pbegin;
        size_t i = 0;
        // Multiplies the number so far by 256 and adds the byte, lowest digit first. The loop must
        // run past a zero carry until all nLength digits in use are multiplied. For bytes 01 00,
        // the first leaves digit 1; the second gives 256, which is 24 carry 4, so the digits are
        // 4, 24 and the text is "5R".
        for (auto it = b58.v.rbegin(); (carry != 0 || i < nLength) && it != b58.v.rend(); ++it, ++i) {
            carry += 256 * (*it);
            *it = carry % 58;
            carry /= 58;
        }
        nLength = i;
    }
    // The digits sit at the right end of the buffer, so the unused front is skipped. Empty input
    // has nLength 0, starts at the end and yields an empty text.
    auto it = b58.v.begin() + (b58.v.size() - nLength);
    while (it != b58.v.end() && *it == 0)
        ++it;

    std::string str(nZeroes, '1');
    str.reserve(nZeroes + (b58.v.end() - it));
    for (; it != b58.v.end(); ++it)
        str += pszBase58[*it];
    return str;
}

std::string EncodeBase58(const std::vector<unsigned char>& vch)
{
    return EncodeBase58(vch.data(), vch.data() + vch.size());
}

bool DecodeBase58(const char* psz, std::vector<unsigned char>& vchRet)
{
    while (IsSpace(*psz))
        ++psz;
    // Leading '1's count towards this limit, as they are stripped only afterwards.
    if (TextLength(psz) > MAX_BASE58_TEXT_CHARS) return false;

    size_t nZeroes = 0;
    while (*psz == '1') {
        ++nZeroes;
        ++psz;
    }
    // log(58) / log(256), rounded up.
    CWipedBytes b256(TextLength(psz) * 733 / 1000 + 1);
    for (; *psz != '\0' && !IsSpace(*psz); ++psz) {
        int carry = Base58Digit(*psz);
        if (carry < 0) return false;
        // Multiplies by 58 and adds the digit, over the whole buffer each time. "5R" gives 4, then
        // 4 * 58 + 24 = 256, stored as bytes 01 00.
        for (auto it = b256.v.rbegin(); it != b256.v.rend(); ++it) {
            carry += 58 * (*it);
            *it = carry % 256;
            carry /= 256;
        }
    }
    while (IsSpace(*psz))
        ++psz;
    // Anything after the white space means the text was split, as in "ab cd".
    if (*psz != '\0') return false;

    auto it = b256.v.begin();
    while (it != b256.v.end() && *it == 0)
        ++it;
    // The first write to vchRet: every failure has returned by now, which is what leaves the
    // caller's vector as it was.
    vchRet.reserve(nZeroes + (b256.v.end() - it));
    vchRet.assign(nZeroes, 0);
    vchRet.insert(vchRet.end(), it, b256.v.end());
    return true;
}

bool DecodeBase58(const std::string& str, std::vector<unsigned char>& vchRet)
{
    return DecodeBase58(str.c_str(), vchRet);
}

std::string EncodeBase58Check(const std::vector<unsigned char>& vchIn)
{
    // Reserved up front so that no copy of a secret payload is freed unwiped as the vector grows.
    std::vector<unsigned char> vch;
    vch.reserve(vchIn.size() + 4);
    vch.assign(vchIn.begin(), vchIn.end());
    const uint256 hash = Hash(vch.begin(), vch.end());
    vch.insert(vch.end(), hash.begin(), hash.begin() + 4);
    std::string str = EncodeBase58(vch);
    memory_cleanse(vch.data(), vch.size());
    return str;
}

bool DecodeBase58Check(const char* psz, std::vector<unsigned char>& vchRet)
{
    // The size test must come before the hash, which reads up to four bytes before the end. An
    // empty text decodes successfully to no bytes and is turned away here.
    if (!DecodeBase58(psz, vchRet) || vchRet.size() < 4) {
        vchRet.clear();
        return false;
    }
    const uint256 hash = Hash(vchRet.begin(), vchRet.end() - 4);
    if (std::memcmp(hash.begin(), &vchRet[vchRet.size() - 4], 4) != 0) {
        vchRet.clear();
        return false;
    }
    vchRet.resize(vchRet.size() - 4);
    return true;
}

bool DecodeBase58Check(const std::string& str, std::vector<unsigned char>& vchRet)
{
    return DecodeBase58Check(str.c_str(), vchRet);
}

void CBase58Data::SetData(const std::vector<unsigned char>& vchVersionIn, const void* pdata, size_t nSize)
{
    vchVersion = vchVersionIn;
    const unsigned char* p = static_cast<const unsigned char*>(pdata);
    vchData.assign(p, p + nSize);
}

void CBase58Data::SetData(const std::vector<unsigned char>& vchVersionIn, const unsigned char* pbegin,
                          const unsigned char* pend)
{
    // The size_t argument selects the overload above; the call does not come back to this one.
    SetData(vchVersionIn, pbegin, static_cast<size_t>(pend - pbegin));
}

bool CBase58Data::SetString(const char* psz, unsigned int nVersionBytes)
{
    std::vector<unsigned char> vchTemp;
    // The length test keeps the split below within the decoded bytes. A payload of zero bytes is
    // accepted.
    const bool fOk = DecodeBase58Check(psz, vchTemp) && vchTemp.size() >= nVersionBytes;
    if (fOk) {
        vchVersion.assign(vchTemp.begin(), vchTemp.begin() + nVersionBytes);
        vchData.assign(vchTemp.begin() + nVersionBytes, vchTemp.end());
    } else {
        vchVersion.clear();
        vchData.clear();
    }
    memory_cleanse(vchTemp.data(), vchTemp.size());
    return fOk;
}

std::string CBase58Data::ToString() const
{
    std::vector<unsigned char> vch;
    // Reserving the full size keeps the insert from reallocating, which would free a copy of the
    // payload unwiped.
    vch.reserve(vchVersion.size() + vchData.size());
    vch.assign(vchVersion.begin(), vchVersion.end());
    vch.insert(vch.end(), vchData.begin(), vchData.end());
    std::string str = EncodeBase58Check(vch);
    memory_cleanse(vch.data(), vch.size());
    return str;
}

void CCorvaneSecret::SetKey(const CKey& vchSecret)
{
    assert(vchSecret.IsValid());
    // Room for the compression byte, so that no copy of the secret is freed unwiped.
    vchData.reserve(33);
    SetData(Params().AddressPrefix(PREFIX_SECRET_KEY), vchSecret.begin(), vchSecret.size());
    // Must follow SetData, which replaces the whole payload. The marker makes 32 bytes 33.
    if (vchSecret.IsCompressed()) vchData.push_back(1);
}

CKey CCorvaneSecret::GetKey() const
{
    // Guards the 32-byte read only; the prefix is not looked at here.
    assert(vchData.size() >= 32);
    CKey ret;
    ret.AssignSecret(vchData.begin(), vchData.begin() + 32, vchData.size() > 32 && vchData[32] == 1);
    return ret;
}

bool CCorvaneSecret::IsValid() const
{
    const bool fExpectedFormat = vchData.size() == 32 || (vchData.size() == 33 && vchData[32] == 1);
    // Vector equality compares lengths too, so the stored version must have as many bytes as the
    // network's prefix.
    return fExpectedFormat && vchVersion == Params().AddressPrefix(PREFIX_SECRET_KEY);
}

// The base call takes its default of one version byte, so only a one-byte network prefix can
// match. A text with a good checksum but another prefix returns false with its version and payload
// still stored.
bool CCorvaneSecret::SetString(const char* pszSecret) { return CBase58Data::SetString(pszSecret) && IsValid(); }

namespace {

std::string EncodeHashAddr(const std::vector<unsigned char>& vchPrefix, const uint160& hash)
{
    std::vector<unsigned char> vch(vchPrefix);
    vch.insert(vch.end(), hash.begin(), hash.end());
    return EncodeBase58Check(vch);
}

// Chooses the prefix by the destination's type; each alternative of the variant needs an overload
// here.
class LegacyAddrEncoder : public boost::static_visitor<std::string>
{
public:
    explicit LegacyAddrEncoder(const CChainParams& paramsIn) : params(paramsIn) {}
    std::string operator()(const CKeyID& id) const
    {
        return EncodeHashAddr(params.AddressPrefix(PREFIX_PUBKEY_ADDRESS), id);
    }
    std::string operator()(const CScriptID& id) const
    {
        return EncodeHashAddr(params.AddressPrefix(PREFIX_SCRIPT_ADDRESS), id);
    }
    std::string operator()(const CNoDestination&) const { return ""; }

private:
    // Held by reference, so the visitor must not outlive the parameters.
    const CChainParams& params;
};

// The 20 bytes behind the prefix, when data is exactly the prefix and 20 bytes.
bool HashBehindPrefix(const std::vector<unsigned char>& data, const std::vector<unsigned char>& vchPrefix,
                      uint160& hash)
{
    // Fixing the exact size first also keeps std::equal from reading past the end of data.
    if (data.size() != vchPrefix.size() + 20) return false;
    if (!std::equal(vchPrefix.begin(), vchPrefix.end(), data.begin())) return false;
    hash = uint160(std::vector<unsigned char>(data.begin() + vchPrefix.size(), data.end()));
    return true;
}

} // namespace

std::string EncodeLegacyAddr(const CTxDestination& dest, const CChainParams& params)
{
    return boost::apply_visitor(LegacyAddrEncoder(params), dest);
}

CTxDestination DecodeLegacyAddr(const std::string& str, const CChainParams& params)
{
    std::vector<unsigned char> data;
    if (!DecodeBase58Check(str, data)) return CNoDestination();
    uint160 hash;
    // Both kinds carry 20 bytes, so the prefix alone decides between key and script hash.
    if (HashBehindPrefix(data, params.AddressPrefix(PREFIX_PUBKEY_ADDRESS), hash)) return CKeyID(hash);
    if (HashBehindPrefix(data, params.AddressPrefix(PREFIX_SCRIPT_ADDRESS), hash)) return CScriptID(hash);
    return CNoDestination();
}

std::string EncodeExtKey(const CExtKey& key, const CChainParams& params)
{
    unsigned char body[BIP32_EXTKEY_SIZE];
    key.Encode(body);
    CBase58Data data;
    data.SetData(params.AddressPrefix(PREFIX_EXT_SECRET_KEY), body, sizeof(body));
    // The stack copy can go now because data holds its own, in memory that is wiped on release.
    memory_cleanse(body, sizeof(body));
    return data.ToString();
}
