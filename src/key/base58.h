// Base58 and Base58Check text, and the version-plus-payload value behind key texts. Base58
// leaves out 0, O, I and l so that a text copied by hand keeps its meaning; Base58Check adds
// four bytes of double SHA-256 to catch typing errors. Pure functions and plain values: any
// thread may use them.
#ifndef CORVANE_KEY_BASE58_H
#define CORVANE_KEY_BASE58_H

#include "primitives/key.h"
#include "script/standard.h"
#include "support/allocators/zeroafterfree.h"

#include <cstddef>
#include <string>
#include <vector>

class CChainParams;

// The longest byte string of any valid text of the system: four version bytes, an extended
// key's 74 bytes and the four checksum bytes.
static const size_t MAX_BASE58_CHECK_BYTES = 82;
// No text of MAX_BASE58_CHECK_BYTES bytes or fewer is longer than this. Decoding refuses longer
// texts before it starts, as its work grows with the square of the length.
static const size_t MAX_BASE58_TEXT_CHARS = MAX_BASE58_CHECK_BYTES * 138 / 100 + 1;

std::string EncodeBase58(const unsigned char* pbegin, const unsigned char* pend);
std::string EncodeBase58(const std::vector<unsigned char>& vch);

// White space may surround the text but not split it; reading stops at the first NUL. On
// failure vchRet is left as it was.
bool DecodeBase58(const char* psz, std::vector<unsigned char>& vchRet);
bool DecodeBase58(const std::string& str, std::vector<unsigned char>& vchRet);

std::string EncodeBase58Check(const std::vector<unsigned char>& vchIn);

// As DecodeBase58, then checks and removes the checksum. On failure vchRet is empty.
bool DecodeBase58Check(const char* psz, std::vector<unsigned char>& vchRet);
bool DecodeBase58Check(const std::string& str, std::vector<unsigned char>& vchRet);

// Version bytes and a payload, written as the Base58Check text of the two together. The payload
// may be secret: its memory is wiped whenever it is released.
class CBase58Data
{
protected:
    std::vector<unsigned char> vchVersion;
    typedef std::vector<unsigned char, zero_after_free_allocator<unsigned char>> vector_uchar;
    vector_uchar vchData;

public:
    void SetData(const std::vector<unsigned char>& vchVersionIn, const void* pdata, size_t nSize);
    void SetData(const std::vector<unsigned char>& vchVersionIn, const unsigned char* pbegin,
                 const unsigned char* pend);

    // The first nVersionBytes decoded bytes become the version, the rest the payload. On failure
    // both are empty.
    bool SetString(const char* psz, unsigned int nVersionBytes = 1);
    bool SetString(const std::string& str, unsigned int nVersionBytes = 1)
    {
        return SetString(str.c_str(), nVersionBytes);
    }

    std::string ToString() const;
};

// A private key as text: the network's secret-key prefix, the 32 secret bytes and 0x01 when the
// public key is compressed. Lives for one command; the payload is wiped on release.
class CCorvaneSecret : public CBase58Data
{
public:
    CCorvaneSecret() {}
    explicit CCorvaneSecret(const CKey& vchSecret) { SetKey(vchSecret); }

    // vchSecret must be valid.
    void SetKey(const CKey& vchSecret);
    // Only after SetString succeeded. The key is invalid when the 32 bytes are not a secret,
    // which the caller must check.
    CKey GetKey() const;
    // 32 payload bytes, or 33 ending in 0x01, under the selected network's prefix.
    bool IsValid() const;
    bool SetString(const char* pszSecret);
    bool SetString(const std::string& strSecret) { return SetString(strSecret.c_str()); }
};

// The legacy address text of a key or script hash; the empty text for CNoDestination.
std::string EncodeLegacyAddr(const CTxDestination& dest, const CChainParams& params);
// CNoDestination unless the text is one of the network's prefixes followed by exactly 20 bytes.
CTxDestination DecodeLegacyAddr(const std::string& str, const CChainParams& params);

// The text of an extended private key: the network's extended-secret-key prefix and the key's
// 74-byte body. key must be valid.
std::string EncodeExtKey(const CExtKey& key, const CChainParams& params);

#endif // CORVANE_KEY_BASE58_H
