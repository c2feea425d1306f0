// The compact form of transaction outputs in the coin database and in undo records: amounts with their trailing
// decimal zeros folded away, and the five standard script shapes shrunk to a kind byte and their payload. The
// compressors wrap a borrowed output or script for one serialization call; they hold no state of their own.
#ifndef CORVANE_PRIMITIVES_COMPRESSOR_H
#define CORVANE_PRIMITIVES_COMPRESSOR_H

#include "primitives/pubkey.h"
#include "primitives/script.h"
#include "primitives/serialize.h"
#include "primitives/transaction.h"
#include "util/uint256.h"

#include <cstdint>
#include <vector>

// Byte form of a script:
//   a special shape: its kind byte (0 to 5, which reads as a one-byte VarInt), then 20 or 32 payload bytes
//     0  76 a9 14 <20-byte key hash> 88 ac   (pay to key hash)            payload: the key hash
//     1  a9 14 <20-byte script hash> 87      (pay to script hash)         payload: the script hash
//     2, 3  21 <02 or 03, 32 bytes> ac       (pay to a compressed key)    payload: the key's x coordinate
//     4, 5  41 <04, 64 bytes> ac             (pay to a full key on the curve; kind 4 + parity of y)
//   any other script: VarInt (length + 6), then the script's bytes. A stored length above SCRIPT_MAX_BYTES is read
//   as the unspendable script OP_RETURN and its bytes are skipped.
// Byte form of an output: VarInt CompressAmount(value), then the script as above.
class CScriptCompressor
{
    // Kinds below this number are special shapes; larger size values are raw lengths + this number.
    static const unsigned int nSpecialScripts = 6;

    CScript& script;

public:
    explicit CScriptCompressor(CScript& scriptIn) : script(scriptIn) {}

    bool IsToKeyID(CKeyID& hash) const;
    bool IsToScriptID(uint160& hash) const;
    // Only a full key that lies on the curve counts, since only such a key can be rebuilt from its x coordinate.
    bool IsToPubKey(CPubKey& pubkey) const;

    // The kind byte and payload of a special shape; false for any other script.
    bool Compress(std::vector<unsigned char>& out) const;
    // The same into a buffer of MAX_COMPRESSED_SIZE bytes, without allocating: its length, 0 for any other script.
    static const unsigned int MAX_COMPRESSED_SIZE = 33;
    unsigned int CompressInto(unsigned char* out) const;
    // Payload bytes of a kind; 0 for anything that is not a kind.
    static unsigned int GetSpecialSize(unsigned int nKind);
    // Rebuilds the script of a kind from its payload. False, with the script unchanged, for an unknown kind, a
    // short payload, or an x coordinate with no point on the curve.
    bool Decompress(unsigned int nKind, const std::vector<unsigned char>& in);

    template <typename Stream> void Serialize(Stream& s, int, int) const
    {
        unsigned char compr[MAX_COMPRESSED_SIZE];
        const unsigned int nCompressed = CompressInto(compr);
        if (nCompressed != 0) {
            s.write(reinterpret_cast<const char*>(compr), nCompressed);
            return;
        }
        WriteVarInt(s, static_cast<unsigned int>(script.size() + nSpecialScripts));
        if (!script.empty()) s.write(reinterpret_cast<const char*>(script.data()), script.size());
    }

    template <typename Stream> void Unserialize(Stream& s, int, int)
    {
        unsigned int nSize = ReadVarInt<unsigned int>(s);
        if (nSize < nSpecialScripts) {
            std::vector<unsigned char> vch(GetSpecialSize(nSize));
            s.read(reinterpret_cast<char*>(vch.data()), vch.size());
            Decompress(nSize, vch);
            return;
        }
        nSize -= nSpecialScripts;
        if (nSize > SCRIPT_MAX_BYTES) {
            // Too long to ever run: keep it out of memory and make the output unspendable.
            script.clear();
            script << OP_RETURN;
            s.ignore(nSize);
        } else {
            script.resize(nSize);
            if (nSize != 0) s.read(reinterpret_cast<char*>(script.data()), nSize);
        }
    }
};

class CTxOutCompressor
{
    CTxOut& txout;

public:
    explicit CTxOutCompressor(CTxOut& txoutIn) : txout(txoutIn) {}

    // Exact inverses for every amount below 2,049,638,230,412,172,403; larger ones overflow.
    static uint64_t CompressAmount(uint64_t n);
    static uint64_t DecompressAmount(uint64_t x);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        if (!ser_action.ForRead()) {
            uint64_t nValue = CompressAmount(static_cast<uint64_t>(txout.nValue));
            READWRITE(VARINT(nValue));
        } else {
            uint64_t nValue = 0;
            READWRITE(VARINT(nValue));
            txout.nValue = static_cast<CAmount>(DecompressAmount(nValue));
        }
        CScriptCompressor cscript(txout.scriptPubKey);
        READWRITE(cscript);
    }
};

#endif // CORVANE_PRIMITIVES_COMPRESSOR_H
