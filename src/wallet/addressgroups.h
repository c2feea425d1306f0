// The wallet's addresses in groups that are seen to share an owner: addresses linked by one transaction (spent
// together, or spent with its change) fall in one group, and groups that share an address are one. Links only ever
// join groups, so the groups are kept as the links arrive; a change that may undo a link (a transaction taken out, a
// key, script or address-book entry that changes what is the wallet's or its change) makes them stale, and the owner
// links every transaction again. A new key changes what is the wallet's only where a linked transaction pays it, so
// the groups are kept with the ids of the keys and scripts that would make an output of theirs the wallet's: any
// other key (one the key pool makes) joins no group until a transaction pays it, and leaves them as they are. The
// wallet owns the groups and guards them with its lock.
#ifndef CORVANE_WALLET_ADDRESSGROUPS_H
#define CORVANE_WALLET_ADDRESSGROUPS_H

#include "script/standard.h"
#include "util/uint256.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

class CAddressGroups
{
public:
    typedef std::set<CTxDestination> Group;

    // Stale from the start: nothing has been linked.
    bool IsStale() const { return fStale; }
    void MarkStale() { fStale = true; }
    // Empties the groups for a rebuild, which marks them fresh when done.
    void Clear();
    void MarkFresh() { fStale = false; }

    // Puts every address of the group in one group, with the groups that hold any of them.
    void Link(const Group& addresses);
    // The groups, in their set order.
    const std::set<Group>& Groups() const;

    // The ids of the keys and scripts that would make an output of a linked transaction the wallet's, which is not
    // yet (watched scripts are left out: the owner marks the groups stale when one is added); every id, for an
    // output whose ids are not known.
    void NotePayees(const std::vector<uint160>& vIds) { setPayeeIds.insert(vIds.begin(), vIds.end()); }
    void NoteAnyPayee() { fAnyPayee = true; }
    // Whether a key or script new to the wallet may change the groups.
    bool DependsOnPayee(const uint160& id) const { return fAnyPayee || setPayeeIds.count(id) != 0; }

private:
    typedef std::shared_ptr<Group> GroupPtr;

    bool fStale = true;
    std::map<CTxDestination, GroupPtr> mapGroupOf;
    std::set<GroupPtr> setGroups;
    // The groups as sets of addresses, made again on the first read after a link that changed them.
    mutable std::set<Group> setResult;
    mutable bool fResultStale = false;
    std::set<uint160> setPayeeIds;
    bool fAnyPayee = false;
};

#endif // CORVANE_WALLET_ADDRESSGROUPS_H
