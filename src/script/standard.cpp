#include "script/standard.h"

#include "hash.h"
#include "script/script.h"

CScriptID::CScriptID(const CScript& script) : uint160(Hash160(script.begin(), script.end())) {}

bool IsValidDestination(const CTxDestination& dest) { return dest.which() != 0; }
