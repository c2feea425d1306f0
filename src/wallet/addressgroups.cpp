/*
 * Keeps linked addresses in disjoint groups: mapGroupOf points each address at the shared set
 * holding it, and setGroups holds each set once. Link merges sets, and Groups copies them out when
 * next read.
 */
#include "wallet/addressgroups.h"

void CAddressGroups::Clear()
{
    mapGroupOf.clear();
    setGroups.clear();
    setResult.clear();
    fResultStale = false;
    setPayeeIds.clear();
    fAnyPayee = false;
}

void CAddressGroups::Link(const Group& addresses)
{
    if (addresses.empty()) return;
    // A set of pointers, so a group reached through several addresses counts once.
    std::set<GroupPtr> hits;
    for (const CTxDestination& address : addresses) {
        const auto it = mapGroupOf.find(address);
        if (it != mapGroupOf.end()) hits.insert(it->second);
    }
    // Nothing new when one group holds them all already.
    if (hits.size() == 1 && (*hits.begin())->size() >= addresses.size()) {
        const Group& group = **hits.begin();
        bool fAll = true;
        for (const CTxDestination& address : addresses)
            fAll = fAll && group.count(address) != 0;
        if (fAll) return;
    }
    auto merged = std::make_shared<Group>(addresses);
    for (const GroupPtr& hit : hits) {
        merged->insert(hit->begin(), hit->end());
        setGroups.erase(hit);
    }
    setGroups.insert(merged);
    // Repoints old members as well as new: with {A,B} and {C,D}, linking {B,C,E} moves all five to
    // one set.
    for (const CTxDestination& address : *merged)
        mapGroupOf[address] = merged;
    fResultStale = true;
}

const std::set<CAddressGroups::Group>& CAddressGroups::Groups() const
{
    // Rewrites the cache in a const method, so readers need the owner's lock too.
    if (fResultStale) {
        setResult.clear();
        for (const GroupPtr& group : setGroups)
            setResult.insert(*group);
        fResultStale = false;
    }
    return setResult;
}
