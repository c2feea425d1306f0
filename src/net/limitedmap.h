// A map that holds at most a fixed number of entries: inserting beyond the limit drops the entry
// with the smallest value (the oldest, when values are times). Not thread-safe; its owner locks
// it or keeps it to one thread.
#ifndef CORVANE_NET_LIMITEDMAP_H
#define CORVANE_NET_LIMITEDMAP_H

#include <cassert>
#include <map>

template <typename K, typename V> class limitedmap
{
public:
    typedef std::map<K, V> map_type;
    typedef typename map_type::const_iterator const_iterator;
    typedef typename map_type::size_type size_type;

    explicit limitedmap(size_type nMaxSizeIn) : nMaxSize(nMaxSizeIn) { assert(nMaxSizeIn > 0); }

    const_iterator begin() const { return map.begin(); }
    const_iterator end() const { return map.end(); }
    size_type size() const { return map.size(); }
    bool empty() const { return map.empty(); }
    const_iterator find(const K& k) const { return map.find(k); }
    size_type count(const K& k) const { return map.count(k); }

    // A key already present keeps its value.
    void insert(const K& k, const V& v)
    {
        std::pair<typename map_type::iterator, bool> ret = map.insert(std::make_pair(k, v));
        if (!ret.second) return;
        if (map.size() > nMaxSize) {
            // Among equal values the one indexed first goes.
            typename rmap_type::iterator itOldest = rmap.begin();
            map.erase(itOldest->second);
            rmap.erase(itOldest);
        }
        rmap.insert(std::make_pair(v, ret.first));
    }

    void erase(const K& k)
    {
        typename map_type::iterator itTarget = map.find(k);
        if (itTarget == map.end()) return;
        rmap.erase(FindIndexEntry(itTarget));
        map.erase(itTarget);
    }

    void update(const_iterator itIn, const V& v)
    {
        // The const iterator turned into a mutable one without a second lookup.
        typename map_type::iterator itTarget = map.erase(itIn, itIn);
        rmap.erase(FindIndexEntry(itTarget));
        itTarget->second = v;
        rmap.insert(std::make_pair(v, itTarget));
    }

private:
    typedef std::multimap<V, typename map_type::iterator> rmap_type;

    typename rmap_type::iterator FindIndexEntry(typename map_type::iterator itTarget)
    {
        std::pair<typename rmap_type::iterator, typename rmap_type::iterator> range =
            rmap.equal_range(itTarget->second);
        for (typename rmap_type::iterator it = range.first; it != range.second; ++it) {
            if (it->second == itTarget) return it;
        }
        // Every map entry has its index entry.
        assert(false);
        return rmap.end();
    }

    map_type map;
    rmap_type rmap;
    size_type nMaxSize;
};

#endif // CORVANE_NET_LIMITEDMAP_H
