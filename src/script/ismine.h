// Ownership of output scripts: whether a key store can spend an output, merely watches it, or neither.
// Keeps no state; the key store locks its own lookups, so any thread may ask.
#ifndef CORVANE_SCRIPT_ISMINE_H
#define CORVANE_SCRIPT_ISMINE_H

#include "script/standard.h"

#include <vector>

class CKeyStore;
class CScript;

// Bit flags, so that callers can filter with masks; IsMine itself returns exactly one class.
enum ownershiptype {
    MINE_NONE = 0,
    // Watched, and the store lacks more than the private keys to build a scriptSig.
    MINE_WATCH_UNSOLVABLE = 1,
    // Watched, and the store knows everything but the private keys.
    MINE_WATCH_SOLVABLE = 2,
    MINE_WATCH_ANY = MINE_WATCH_UNSOLVABLE | MINE_WATCH_SOLVABLE,
    MINE_SPENDABLE = 4,
    MINE_ANY = MINE_WATCH_ANY | MINE_SPENDABLE,
};

// How many of the listed keys have their private key in the store; duplicates count each time and
// malformed keys never.
unsigned int HaveKeys(const std::vector<std::vector<unsigned char>>& pubkeys, const CKeyStore& keystore);

ownershiptype IsMine(const CKeyStore& keystore, const CScript& scriptPubKey);
// The ownership of the destination's standard script (the empty script for CNoDestination).
ownershiptype IsMine(const CKeyStore& keystore, const CTxDestination& dest);

#endif // CORVANE_SCRIPT_ISMINE_H
