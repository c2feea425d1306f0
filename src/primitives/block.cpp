#include "primitives/block.h"

#include "crypto/scrypt.h"
#include "primitives/hash.h"
#include "primitives/streams.h"
#include "util/tinyformat.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <vector>

namespace {
// Headers up to this version are identified by their scrypt hash, later ones by SHA-256d.
const int32_t LAST_SCRYPT_IDENTIFIED_VERSION = 6;

#ifdef CORVANE_FUZZING_BUILD_UNSAFE
// Fuzzing only: the fuzz harness builds its chain state again after every input that changed it, and each time the
// node hashes the regression-test genesis block (identified by scrypt) several times. The last few headers hashed
// are kept with their hashes, keyed by all their bytes, so that every result is still the real scrypt hash.
struct CPowHashMemo {
    std::vector<char> vchHeader;
    uint256 hash;
};
const size_t POW_HASH_MEMO_SIZE = 4;
thread_local CPowHashMemo g_memoPowHash[POW_HASH_MEMO_SIZE];
thread_local size_t g_nNextPowHashMemo = 0;

// The header's scrypt hash, from the memo when it holds the header.
void MemoizedScrypt(const CDataStream& ss, uint256& hash)
{
    const std::vector<char> vchHeader(ss.begin(), ss.end());
    for (const CPowHashMemo& memo : g_memoPowHash) {
        if (memo.vchHeader == vchHeader) {
            hash = memo.hash;
            return;
        }
    }
    scrypt_1024_1_1_256(reinterpret_cast<const unsigned char*>(ss.data()), hash.begin());
    CPowHashMemo& memo = g_memoPowHash[g_nNextPowHashMemo++ % POW_HASH_MEMO_SIZE];
    memo.vchHeader = vchHeader;
    memo.hash = hash;
}
#endif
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
#ifdef CORVANE_FUZZING_BUILD_UNSAFE
    MemoizedScrypt(ss, hash);
#else
    scrypt_1024_1_1_256(reinterpret_cast<const unsigned char*>(ss.data()), hash.begin());
#endif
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
