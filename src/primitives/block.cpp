#include "primitives/block.h"

#include "crypto/scrypt.h"
#include "primitives/hash.h"
#include "primitives/streams.h"
#include "util/tinyformat.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

namespace {
// Headers up to this version are identified by their scrypt hash, later ones by SHA-256d.
const int32_t LAST_SCRYPT_IDENTIFIED_VERSION = 6;
} // namespace

uint256 CBlockHeader::GetHash() const
{
    if (nVersion > LAST_SCRYPT_IDENTIFIED_VERSION) return SerializeHash(*this, SERIALIZE_HASH, PROTOCOL_VERSION);
    return GetPoWHash();
}

uint256 CBlockHeader::GetPoWHash() const
{
    CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    ss << *this;
    uint256 hash;
    scrypt_1024_1_1_256(reinterpret_cast<const unsigned char*>(ss.data()), hash.begin());
    return hash;
}

std::string CBlock::ToString() const
{
    std::string str = strprintf("CBlock(hash=%s, ver=0x%08x, hashPrevBlock=%s, hashMerkleRoot=%s, nTime=%u, "
                                "nBits=%08x, nNonce=%u, vtx=%u, vchBlockSig=%s)\n",
                                GetHash().ToString(), static_cast<uint32_t>(nVersion), hashPrevBlock.ToString(),
                                hashMerkleRoot.ToString(), nTime, nBits, nNonce, vtx.size(), HexStr(vchBlockSig));
    for (const CTransaction& tx : vtx)
        str += "  " + tx.ToString() + "\n";
    return str;
}
