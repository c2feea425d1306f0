// Byte streams that values are serialized into and read from: the in-memory CDataStream. None locks anything: one
// thread uses an instance at a time.
#ifndef CORVANE_STREAMS_H
#define CORVANE_STREAMS_H

#include "serialize.h"
#include "support/allocators/zeroafterfree.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A growable in-memory byte buffer with a read position; its content is the unread part. Freed storage is wiped,
// as it holds messages, keys and wallet records. Reading to the end empties the buffer but keeps its storage.
class CDataStream
{
public:
    typedef std::vector<char, zero_after_free_allocator<char>> vector_type;
    typedef vector_type::size_type size_type;
    typedef vector_type::difference_type difference_type;
    typedef vector_type::value_type value_type;
    typedef vector_type::reference reference;
    typedef vector_type::const_reference const_reference;
    typedef vector_type::iterator iterator;
    typedef vector_type::const_iterator const_iterator;

private:
    vector_type vch;
    size_type nReadPos = 0; // bytes already consumed from the front of vch
    int nType;
    int nVersion;

public:
    CDataStream(int nTypeIn, int nVersionIn) : nType(nTypeIn), nVersion(nVersionIn) {}
    template <typename InputIt>
    CDataStream(InputIt first, InputIt last, int nTypeIn, int nVersionIn)
        : vch(first, last), nType(nTypeIn), nVersion(nVersionIn)
    {
    }
    CDataStream(const std::vector<unsigned char>& vchIn, int nTypeIn, int nVersionIn)
        : CDataStream(vchIn.begin(), vchIn.end(), nTypeIn, nVersionIn)
    {
    }
    CDataStream(const std::vector<char>& vchIn, int nTypeIn, int nVersionIn)
        : CDataStream(vchIn.begin(), vchIn.end(), nTypeIn, nVersionIn)
    {
    }

    std::string str() const { return std::string(begin(), end()); }

    // The unread part.
    const_iterator begin() const { return vch.begin() + nReadPos; }
    iterator begin() { return vch.begin() + nReadPos; }
    const_iterator end() const { return vch.end(); }
    iterator end() { return vch.end(); }
    size_type size() const { return vch.size() - nReadPos; }
    bool empty() const { return vch.size() == nReadPos; }
    value_type* data() { return vch.data() + nReadPos; }
    const value_type* data() const { return vch.data() + nReadPos; }
    reference operator[](size_type pos) { return vch[pos + nReadPos]; }
    const_reference operator[](size_type pos) const { return vch[pos + nReadPos]; }
    void resize(size_type n, value_type c = 0) { vch.resize(n + nReadPos, c); }
    void reserve(size_type n) { vch.reserve(n + nReadPos); }
    void clear()
    {
        vch.clear();
        nReadPos = 0;
    }

    // Bytes inserted right at the read position reuse the consumed space in front of it when they fit, so
    // putting back what was just read does not grow the buffer.
    template <typename InputIt>
    void insert(iterator it, InputIt first, InputIt last)
    {
        assert(last - first >= 0);
        const size_type nCount = static_cast<size_type>(last - first);
        if (it == begin() && nCount <= nReadPos) {
            nReadPos -= nCount;
            std::copy(first, last, vch.begin() + nReadPos);
        } else {
            vch.insert(it, first, last);
        }
    }

    int GetType() const { return nType; }
    void SetType(int n) { nType = n; }
    int GetVersion() const { return nVersion; }
    void SetVersion(int n) { nVersion = n; }

    // A failed read leaves the stream as it was.
    void read(char* pch, size_t nSize)
    {
        if (nSize > size()) throw CStreamFailure("CDataStream::read(): end of data");
        if (nSize == 0) return;
        std::memcpy(pch, &vch[nReadPos], nSize);
        Consume(nSize);
    }

    void ignore(int nSize)
    {
        if (nSize < 0) throw CStreamFailure("CDataStream::ignore(): nSize negative");
        if (static_cast<size_type>(nSize) > size()) throw CStreamFailure("CDataStream::ignore(): end of data");
        Consume(nSize);
    }

    void write(const char* pch, size_t nSize) { vch.insert(vch.end(), pch, pch + nSize); }

    // XORs the bytes from the start of the buffer with the key repeated; meant for a stream not yet read from.
    void Xor(const std::vector<unsigned char>& key)
    {
        if (key.empty()) return;
        for (size_type i = 0, j = 0; i != size(); i++) {
            vch[i] ^= key[j++];
            if (j == key.size()) j = 0;
        }
    }

    // Written into another stream, a CDataStream contributes its unread bytes with no length in front.
    template <typename Stream>
    void Serialize(Stream& s, int, int) const
    {
        if (!empty()) s.write(data(), size());
    }

    template <typename T>
    CDataStream& operator<<(const T& obj)
    {
        ::Serialize(*this, obj, nType, nVersion);
        return *this;
    }
    template <typename T>
    CDataStream& operator>>(T&& obj)
    {
        ::Unserialize(*this, obj, nType, nVersion);
        return *this;
    }
    template <typename T>
    uint64_t GetSerializeSize(const T& obj) const
    {
        return ::GetSerializeSize(obj, nType, nVersion);
    }

private:
    // Reading exactly to the end empties the buffer (keeping its storage) so it can be refilled in place.
    void Consume(size_t nSize)
    {
        if (nSize == size()) {
            vch.clear();
            nReadPos = 0;
        } else {
            nReadPos += nSize;
        }
    }
};

#endif // CORVANE_STREAMS_H
