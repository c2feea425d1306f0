// A vector that keeps up to N elements inside the object and moves them to the heap beyond that: the storage of
// scripts, so that the common output scripts need no allocation. Like std::vector, one thread at a time may change
// an instance; concurrent readers are fine.
#ifndef CORVANE_UTIL_PREVECTOR_H
#define CORVANE_UTIL_PREVECTOR_H

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

// Layout (32 bytes for prevector<28, unsigned char>):
//   size word  Size   the element count while inline; count + N + 1 while on the heap
//   storage    union  the N inline elements, or {Size capacity, heap pointer}
// The heap pointer is kept as raw bytes so that the union needs no pointer alignment and the whole object stays
// at 4 + 28 bytes. Elements are moved with memcpy/realloc, hence the trivially copyable element type.
template <unsigned int N, typename T, typename Size = uint32_t, typename Diff = int32_t> class prevector
{
    static_assert(std::is_trivially_copyable<T>::value, "prevector moves its elements bytewise");
    static_assert(N > 0, "prevector needs inline room");

public:
    typedef Size size_type;
    typedef Diff difference_type;
    typedef T value_type;
    typedef value_type& reference;
    typedef const value_type& const_reference;
    typedef value_type* pointer;
    typedef const value_type* const_pointer;
    typedef value_type* iterator;
    typedef const value_type* const_iterator;
    typedef std::reverse_iterator<iterator> reverse_iterator;
    typedef std::reverse_iterator<const_iterator> const_reverse_iterator;

private:
    Size _size = 0;
    union direct_or_indirect {
        alignas(T) char direct[sizeof(T) * N];
        struct {
            Size capacity;
            char pointer[sizeof(T*)];
        } indirect;
    } _union = {}; // zeroed at construction: one small store, and every byte of the union is defined

    bool is_direct() const { return _size <= N; }
    T* direct_base() { return reinterpret_cast<T*>(_union.direct); }
    const T* direct_base() const { return reinterpret_cast<const T*>(_union.direct); }
    T* indirect_base() const
    {
        T* p;
        std::memcpy(&p, _union.indirect.pointer, sizeof(p));
        return p;
    }
    void set_indirect(T* p, Size nCapacity)
    {
        std::memcpy(_union.indirect.pointer, &p, sizeof(p));
        _union.indirect.capacity = nCapacity;
    }
    T* item_ptr(difference_type pos) { return (is_direct() ? direct_base() : indirect_base()) + pos; }
    const T* item_ptr(difference_type pos) const { return (is_direct() ? direct_base() : indirect_base()) + pos; }

    // The count part of the size word changes by delta, whichever form the storage has.
    void add_count(difference_type delta) { _size = static_cast<Size>(_size + delta); }

    static T* checked(void* p)
    {
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }

    // Moves the storage between the inline and the heap form; the caller guarantees nCapacity >= size().
    // A failed allocation throws std::bad_alloc and leaves the vector as it was.
    void change_capacity(Size nCapacity)
    {
        const Size nCount = size();
        assert(nCapacity >= nCount);
        if (nCapacity <= N) {
            if (is_direct()) return;
            T* pHeap = indirect_base();
            std::memcpy(direct_base(), pHeap, nCount * sizeof(T));
            std::free(pHeap);
            _size = nCount;
        } else if (is_direct()) {
            T* pHeap = checked(std::malloc(nCapacity * sizeof(T)));
            std::memcpy(pHeap, direct_base(), nCount * sizeof(T));
            set_indirect(pHeap, nCapacity);
            _size = nCount + N + 1;
        } else {
            set_indirect(checked(std::realloc(indirect_base(), nCapacity * sizeof(T))), nCapacity);
        }
    }

    // Room for nNewSize elements; when it must grow, it grows by half again to keep appends amortised.
    void grow_for(Size nNewSize)
    {
        if (nNewSize > capacity()) change_capacity(nNewSize + (nNewSize >> 1));
    }

    // Opens a gap of nCount elements at pos (an index) and returns a pointer to it.
    T* open_gap(size_type pos, size_type nCount)
    {
        grow_for(size() + nCount);
        T* p = item_ptr(pos);
        std::memmove(p + nCount, p, (size() - pos) * sizeof(T));
        add_count(nCount);
        return p;
    }

    template <typename InputIt> using if_iterator = typename std::enable_if<!std::is_integral<InputIt>::value>::type;

    template <typename InputIt> void copy_from(InputIt first, InputIt last)
    {
        const size_type nCount = static_cast<size_type>(std::distance(first, last));
        change_capacity(nCount);
        std::copy(first, last, item_ptr(0));
        add_count(nCount);
    }

public:
    prevector() = default;
    explicit prevector(size_type n) { resize(n); }
    prevector(size_type n, const T& value) { assign(n, value); }
    template <typename InputIt, typename = if_iterator<InputIt>> prevector(InputIt first, InputIt last)
    {
        copy_from(first, last);
    }
    // A copy takes exactly the room of the source's contents.
    prevector(const prevector& other) { copy_from(other.begin(), other.end()); }
    // Takes over the heap buffer or the inline elements and leaves the source empty.
    prevector(prevector&& other) noexcept : _size(other._size)
    {
        std::memcpy(&_union, &other._union, sizeof(_union));
        other._size = 0;
    }
    ~prevector()
    {
        if (!is_direct()) std::free(indirect_base());
    }

    // Assignment first fits the capacity to the source's size (back inline for small sources), then copies.
    prevector& operator=(const prevector& other)
    {
        if (&other == this) return *this;
        clear();
        copy_from(other.begin(), other.end());
        return *this;
    }
    prevector& operator=(prevector&& other) noexcept
    {
        prevector tmp(std::move(other));
        swap(tmp);
        return *this;
    }

    size_type size() const { return is_direct() ? _size : static_cast<Size>(_size - N - 1); }
    bool empty() const { return size() == 0; }
    size_type capacity() const { return is_direct() ? N : _union.indirect.capacity; }
    // Heap bytes held beyond the object itself.
    size_t allocated_memory() const { return is_direct() ? 0 : sizeof(T) * capacity(); }

    iterator begin() { return item_ptr(0); }
    const_iterator begin() const { return item_ptr(0); }
    iterator end() { return item_ptr(size()); }
    const_iterator end() const { return item_ptr(size()); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    T* data() { return item_ptr(0); }
    const T* data() const { return item_ptr(0); }
    T& operator[](size_type pos) { return *item_ptr(pos); }
    const T& operator[](size_type pos) const { return *item_ptr(pos); }
    T& front() { return *item_ptr(0); }
    const T& front() const { return *item_ptr(0); }
    T& back() { return *item_ptr(size() - 1); }
    const T& back() const { return *item_ptr(size() - 1); }

    // Growing takes exactly the room asked for and fills with zero values; shrinking keeps the heap buffer.
    void resize(size_type nNewSize)
    {
        const size_type nCount = size();
        if (nNewSize < nCount) {
            erase(item_ptr(nNewSize), end());
            return;
        }
        if (nNewSize > capacity()) change_capacity(nNewSize);
        std::fill(item_ptr(nCount), item_ptr(nNewSize), T());
        add_count(nNewSize - nCount);
    }
    void reserve(size_type nCapacity)
    {
        if (nCapacity > capacity()) change_capacity(nCapacity);
    }
    void shrink_to_fit() { change_capacity(size()); }
    // Empties the vector but keeps its storage, as std::vector does.
    void clear() { resize(0); }

    void assign(size_type n, const T& value)
    {
        const T copy = value;
        clear();
        if (n > capacity()) change_capacity(n);
        std::fill(item_ptr(0), item_ptr(n), copy);
        add_count(n);
    }
    template <typename InputIt, typename = if_iterator<InputIt>> void assign(InputIt first, InputIt last)
    {
        clear();
        const size_type nCount = static_cast<size_type>(std::distance(first, last));
        if (nCount > capacity()) change_capacity(nCount);
        std::copy(first, last, item_ptr(0));
        add_count(nCount);
    }

    iterator insert(iterator pos, const T& value)
    {
        const T copy = value; // value may live in this vector, which may move
        T* p = open_gap(static_cast<size_type>(pos - begin()), 1);
        *p = copy;
        return p;
    }
    iterator insert(iterator pos, size_type nCount, const T& value)
    {
        const T copy = value;
        T* p = open_gap(static_cast<size_type>(pos - begin()), nCount);
        std::fill(p, p + nCount, copy);
        return p;
    }
    // The range must not lie inside this vector.
    template <typename InputIt, typename = if_iterator<InputIt>>
    iterator insert(iterator pos, InputIt first, InputIt last)
    {
        T* p = open_gap(static_cast<size_type>(pos - begin()), static_cast<size_type>(std::distance(first, last)));
        std::copy(first, last, p);
        return p;
    }

    iterator erase(iterator pos) { return erase(pos, pos + 1); }
    iterator erase(iterator first, iterator last)
    {
        std::memmove(first, last, (end() - last) * sizeof(T));
        add_count(-static_cast<difference_type>(last - first));
        return first;
    }

    void push_back(const T& value) { emplace_back(value); }
    template <typename... Args> T& emplace_back(Args&&... args)
    {
        const T value(std::forward<Args>(args)...);
        grow_for(size() + 1);
        T* p = item_ptr(size());
        *p = value;
        add_count(1);
        return *p;
    }
    void pop_back() { erase(end() - 1); }

    void swap(prevector& other) noexcept
    {
        std::swap(_union, other._union);
        std::swap(_size, other._size);
    }

    bool operator==(const prevector& other) const
    {
        return size() == other.size() && std::equal(begin(), end(), other.begin());
    }
    bool operator!=(const prevector& other) const { return !(*this == other); }
    bool operator<(const prevector& other) const
    {
        return std::lexicographical_compare(begin(), end(), other.begin(), other.end());
    }
};

#endif // CORVANE_UTIL_PREVECTOR_H
