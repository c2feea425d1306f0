// Standard output scripts: the fixed templates that signing, ownership, relay policy and address
// display recognise, the destinations (decoded addresses) they pay, and the scripts built from them.
// Plain functions over values; any thread may call them. The data-carrier settings are written once
// at start-up and only read afterwards.
#ifndef CORVANE_SCRIPT_STANDARD_H
#define CORVANE_SCRIPT_STANDARD_H

#include "primitives/pubkey.h"
#include "primitives/script.h"
#include "util/uint256.h"

#include <boost/variant.hpp>

#include <cstdint>
#include <vector>

static const bool DEFAULT_ACCEPT_DATACARRIER = true;
// Largest relayed null-data output script, counting its OP_RETURN and push headers.
static const unsigned int MAX_OP_RETURN_RELAY = 223;

// Whether null-data outputs are relayed and mined at all ("-datacarrier").
extern bool fAcceptDatacarrier;
// Largest null-data output script that is relayed and mined ("-datacarriersize").
extern unsigned nMaxDatacarrierBytes;

// Reads "-datacarrier" and "-datacarriersize" into the two settings above, each defaulting to its
// current value. Called once by start-up before any transaction is judged.
void ReadDatacarrierArgs();

// The identifier of a redeem script: Hash160 of its bytes.
class CScriptID : public uint160
{
public:
    CScriptID() : uint160() {}
    explicit CScriptID(const CScript& script);
    explicit CScriptID(const uint160& in) : uint160(in) {}
};

// The kinds of output script. The values are fixed: callers store and compare them as integers.
enum txnouttype {
    TX_TYPE_NONSTANDARD = 0,
    TX_TYPE_PUBKEY = 1,
    TX_TYPE_PUBKEYHASH = 2,
    TX_TYPE_SCRIPTHASH = 3,
    TX_TYPE_MULTISIG = 4,
    TX_TYPE_NULLDATA = 5,
};

// No destination: the result of every failed decoding, written as the empty text.
class CNoDestination
{
public:
    friend bool operator==(const CNoDestination&, const CNoDestination&) { return true; }
    friend bool operator<(const CNoDestination&, const CNoDestination&) { return false; }
};

// A key hash, a script hash, or nothing; the address texts name the first two.
typedef boost::variant<CNoDestination, CKeyID, CScriptID> CTxDestination;

// "pubkey", "multisig", ...; nullptr for a value that is no output type.
const char* GetTxnOutputType(txnouttype t);

// Classifies an output script. typeRet and vSolutionsRet are always written; the solutions are the
// key (pubkey), the 20-byte hash (pubkeyhash, scripthash), or m, every key and n as one-byte
// numbers around the keys (multisig). False for nonstandard scripts and for multisig scripts whose
// counts do not check out (typeRet then stays TX_TYPE_MULTISIG).
bool Solver(const CScript& scriptPubKey, txnouttype& typeRet, std::vector<std::vector<unsigned char>>& vSolutionsRet);

// False only for CNoDestination.
bool IsValidDestination(const CTxDestination& dest);

// The single key or script hash that the script pays; addressRet is untouched on false (also for
// multisig and null data, and for a pay-to-pubkey script with a malformed key).
bool ExtractDestination(const CScript& scriptPubKey, CTxDestination& addressRet);

// Every destination of the script and how many of them must sign; multisig keys that are malformed
// are left out.
bool ExtractDestinations(const CScript& scriptPubKey, txnouttype& typeRet, std::vector<CTxDestination>& addressRet,
                         int& nRequiredRet);

// The pay-to-pubkey-hash or pay-to-script-hash script; the empty script for CNoDestination.
CScript GetScriptForDestination(const CTxDestination& dest);
// push(key) OP_CHECKSIG; a malformed key becomes an empty push.
CScript GetScriptForRawPubKey(const CPubKey& pubkey);
// m-of-n bare multisig with the keys in the given order; both counts must lie in 0..16.
CScript GetScriptForMultisig(int nRequired, const std::vector<CPubKey>& keys);

#endif // CORVANE_SCRIPT_STANDARD_H
