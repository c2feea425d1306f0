/*
 * Converts standard scripts and amounts to and from their short stored forms. The IsTo tests match
 * a script by exact length and fixed bytes and copy out its hash or key; CompressInto tries them
 * in turn to write a kind byte and payload, which Decompress turns back into the same script
 * through AssignScript. The two amount functions work apart from this, on plain integers. Both
 * directions must change together, or bytes already written would read back differently.
 */
#include "primitives/compressor.h"

#include <cassert>
#include <cstring>

namespace {

// Sets script to prefix, payload, suffix.
void AssignScript(CScript& script, std::initializer_list<unsigned char> prefix, const unsigned char* pPayload,
                  size_t nPayload, std::initializer_list<unsigned char> suffix)
{
    // The script is emptied first, so pPayload must not point into it.
    script.clear();
    script.insert(script.end(), prefix.begin(), prefix.end());
    script.insert(script.end(), pPayload, pPayload + nPayload);
    script.insert(script.end(), suffix.begin(), suffix.end());
}

} // namespace

bool CScriptCompressor::IsToKeyID(CKeyID& hash) const
{
    if (script.IsPayToPublicKeyHash()) {
        std::memcpy(hash.begin(), &script[3], 20);
        return true;
    }
    return false;
}

bool CScriptCompressor::IsToScriptID(uint160& hash) const
{
    if (script.size() == 23 && script[0] == OP_HASH160 && script[1] == 20 && script[22] == OP_EQUAL) {
        std::memcpy(hash.begin(), &script[2], 20);
        return true;
    }
    return false;
}

bool CScriptCompressor::IsToPubKey(CPubKey& pubkey) const
{
    // A compressed key needs only the right prefix: its 33 bytes are kept as they are, so even an
    // x coordinate off the curve comes back unchanged.
    if (script.size() == 35 && script[0] == 33 && script[34] == OP_CHECKSIG &&
        (script[1] == 0x02 || script[1] == 0x03)) {
        pubkey.Set(&script[1], &script[34]);
        return true;
    }
    if (script.size() == 67 && script[0] == 65 && script[66] == OP_CHECKSIG && script[1] == 0x04) {
        pubkey.Set(&script[1], &script[66]);
        return pubkey.IsFullyValid();
    }
    return false;
}

bool CScriptCompressor::Compress(std::vector<unsigned char>& out) const
{
    unsigned char buf[MAX_COMPRESSED_SIZE];
    const unsigned int nSize = CompressInto(buf);
    if (nSize == 0) return false;
    out.assign(buf, buf + nSize);
    return true;
}

unsigned int CScriptCompressor::CompressInto(unsigned char* out) const
{
    CKeyID keyID;
    if (IsToKeyID(keyID)) {
        out[0] = 0x00;
        std::memcpy(out + 1, keyID.begin(), 20);
        return 21;
    }
    uint160 scriptID;
    if (IsToScriptID(scriptID)) {
        out[0] = 0x01;
        std::memcpy(out + 1, scriptID.begin(), 20);
        return 21;
    }
    CPubKey pubkey;
    if (IsToPubKey(pubkey)) {
        // The kind carries the compressed key's prefix, or the parity of a full key's y coordinate.
        out[0] = pubkey[0] == 0x04 ? 0x04 | (pubkey[64] & 0x01) : pubkey[0];
        std::memcpy(out + 1, pubkey.begin() + 1, 32);
        return 33;
    }
    return 0;
}

unsigned int CScriptCompressor::GetSpecialSize(unsigned int nKind)
{
    // The 0 for an unknown kind is also what makes Decompress refuse it.
    if (nKind == 0 || nKind == 1) return 20;
    if (nKind >= 2 && nKind <= 5) return 32;
    return 0;
}

bool CScriptCompressor::Decompress(unsigned int nKind, const std::vector<unsigned char>& in)
{
    const unsigned int nPayload = GetSpecialSize(nKind);
    if (nPayload == 0 || in.size() < nPayload) return false;
    switch (nKind) {
    case 0x00:
        AssignScript(script, {OP_DUP, OP_HASH160, 20}, in.data(), 20, {OP_EQUALVERIFY, OP_CHECKSIG});
        return true;
    case 0x01:
        AssignScript(script, {OP_HASH160, 20}, in.data(), 20, {OP_EQUAL});
        return true;
    case 0x02:
    case 0x03:
        AssignScript(script, {33, static_cast<unsigned char>(nKind)}, in.data(), 32, {OP_CHECKSIG});
        return true;
    default: {
        unsigned char vch[33];
        // Kinds 4 and 5 become the prefixes 2 and 3, which tell Decompress which of the two y
        // values to restore.
        vch[0] = static_cast<unsigned char>(nKind - 2);
        std::memcpy(&vch[1], in.data(), 32);
        CPubKey pubkey(&vch[0], &vch[33]);
        if (!pubkey.Decompress()) return false;
        assert(pubkey.size() == 65);
        AssignScript(script, {65}, pubkey.begin(), 65, {OP_CHECKSIG});
        return true;
    }
    }
}

uint64_t CTxOutCompressor::CompressAmount(uint64_t n)
{
    if (n == 0) return 0;
    int e = 0;
    // Stopping at nine keeps e a single decimal digit, the last digit of the code less one.
    while ((n % 10) == 0 && e < 9) {
        n /= 10;
        e++;
    }
    if (e < 9) {
        // The loop stopped on a non-zero digit, so d is 1 to 9 and d - 1 fits base 9. For 1230, e
        // is 1, d is 3 and n becomes 12, giving 1 + (12 * 9 + 2) * 10 + 1 = 1102.
        const uint64_t d = n % 10;
        n /= 10;
        return 1 + (n * 9 + d - 1) * 10 + e;
    }
    // The last digit may still be zero here, so n is kept whole: 5000000000 leaves n = 5 and gives
    // 50.
    return 1 + (n - 1) * 10 + 9;
}

uint64_t CTxOutCompressor::DecompressAmount(uint64_t x)
{
    if (x == 0) return 0;
    x--;
    int e = static_cast<int>(x % 10);
    x /= 10;
    uint64_t n = 0;
    if (e < 9) {
        // Undoes the base 9 step: 1102 arrives here as e = 1 and x = 110, so d is 3, x becomes 12
        // and n is 123, which the loop below scales to 1230.
        const uint64_t d = (x % 9) + 1;
        x /= 9;
        n = x * 10 + d;
    } else {
        n = x + 1;
    }
    while (e > 0) {
        n *= 10;
        e--;
    }
    return n;
}
