// Estimates of the heap memory that containers hold, for the caches that must stay within a configured size.
// Pure functions of their arguments; any thread may call them.
#ifndef CORVANE_UTIL_MEMUSAGE_H
#define CORVANE_UTIL_MEMUSAGE_H

#include "util/prevector.h"

#include <cstddef>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace memusage {

// The bytes that one allocation of nAlloc bytes costs: the allocator's 16-byte granules, including its own
// bookkeeping word. Nothing is allocated for a request of zero bytes.
inline size_t MallocUsage(size_t nAlloc)
{
    if (nAlloc == 0) return 0;
    return ((nAlloc + 31) / 16) * 16;
}

template <typename T, typename A> size_t DynamicUsage(const std::vector<T, A>& v)
{
    return MallocUsage(v.capacity() * sizeof(T));
}

// Inline elements cost nothing beyond the object itself.
template <unsigned int N, typename T, typename S, typename D> size_t DynamicUsage(const prevector<N, T, S, D>& v)
{
    return MallocUsage(v.allocated_memory());
}

// One node of a hash map: the link to the next node, the stored pair and the cached hash of its key.
template <typename K, typename V> struct HashMapNode {
    void* pNext;
    std::pair<const K, V> value;
    size_t nHash;
};

// The map's own allocations: one node per entry and the bucket array (one pointer per bucket). What the stored
// values hold on the heap themselves is not included.
template <typename K, typename V, typename H, typename E, typename A>
size_t DynamicUsage(const std::unordered_map<K, V, H, E, A>& m)
{
    return MallocUsage(sizeof(HashMapNode<K, V>)) * m.size() + MallocUsage(sizeof(void*) * m.bucket_count());
}

// One node of a red-black tree (std::set, std::map): colour, parent and two children, then the stored value.
template <typename X> struct StlTreeNode {
    int nColor;
    void* pParent;
    void* pLeft;
    void* pRight;
    X x;
};

// One node per element; what the elements hold on the heap themselves is not included.
template <typename X, typename C, typename A> size_t DynamicUsage(const std::set<X, C, A>& s)
{
    return MallocUsage(sizeof(StlTreeNode<X>)) * s.size();
}

template <typename K, typename V, typename C, typename A> size_t DynamicUsage(const std::map<K, V, C, A>& m)
{
    return MallocUsage(sizeof(StlTreeNode<std::pair<const K, V>>)) * m.size();
}

// std::make_shared puts the object behind its reference counts (a vtable pointer and two 32-bit counters) in one
// allocation.
template <typename T> size_t MakeSharedUsage() { return MallocUsage(sizeof(void*) + 2 * sizeof(int) + sizeof(T)); }

} // namespace memusage

#endif // CORVANE_UTIL_MEMUSAGE_H
