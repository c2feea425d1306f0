// Destinations: what an output script pays to, as the address texts name it. Plain values; any
// thread may use them.
#ifndef CORVANE_SCRIPT_STANDARD_H
#define CORVANE_SCRIPT_STANDARD_H

#include "pubkey.h"
#include "uint256.h"

#include <boost/variant.hpp>

class CScript;

// The identifier of a redeem script: Hash160 of its bytes.
class CScriptID : public uint160
{
public:
    CScriptID() : uint160() {}
    explicit CScriptID(const CScript& script);
    explicit CScriptID(const uint160& in) : uint160(in) {}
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

// False only for CNoDestination.
bool IsValidDestination(const CTxDestination& dest);

#endif // CORVANE_SCRIPT_STANDARD_H
