// Byte streams that values are serialized into and read from: the in-memory CDataStream, the file stream CAutoFile
// and the ring-buffered file reader CBufferedFile. None locks anything: one thread uses an instance at a time.
#ifndef CORVANE_PRIMITIVES_STREAMS_H
#define CORVANE_PRIMITIVES_STREAMS_H

#include "primitives/serialize.h"
#include "support/allocators/zeroafterfree.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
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
    size_type capacity() const { return vch.capacity() - nReadPos; }
    void clear()
    {
        vch.clear();
        nReadPos = 0;
    }

    // Bytes inserted right at the read position reuse the consumed space in front of it when they fit, so
    // putting back what was just read does not grow the buffer.
    template <typename InputIt> void insert(iterator it, InputIt first, InputIt last)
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

    void write(const char* pch, size_t nSize)
    {
        // Records are mostly written a byte at a time (VarInt digits, flags), which a range insert makes slow.
        if (nSize == 1) {
            vch.push_back(*pch);
        } else {
            vch.insert(vch.end(), pch, pch + nSize);
        }
    }

    // XORs the bytes from the start of the buffer with the key repeated; meant for a stream not yet read from.
    void Xor(const std::vector<unsigned char>& key)
    {
        if (key.empty()) return;
        // Locals, since every byte written through a char pointer could change the vectors' own fields.
        char* const pch = vch.data();
        const unsigned char* const pchKey = key.data();
        const size_type nSize = size();
        const size_t nKeySize = key.size();
        for (size_type i = 0, j = 0; i != nSize; i++) {
            pch[i] ^= pchKey[j++];
            if (j == nKeySize) j = 0;
        }
    }

    // Written into another stream, a CDataStream contributes its unread bytes with no length in front.
    template <typename Stream> void Serialize(Stream& s, int, int) const
    {
        if (!empty()) s.write(data(), size());
    }

    template <typename T> CDataStream& operator<<(const T& obj)
    {
        ::Serialize(*this, obj, nType, nVersion);
        return *this;
    }
    template <typename T> CDataStream& operator>>(T&& obj)
    {
        ::Unserialize(*this, obj, nType, nVersion);
        return *this;
    }
    template <typename T> uint64_t GetSerializeSize(const T& obj) const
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

// Reads in place from bytes that stay where they are: unlike a CDataStream it neither owns nor empties them, so what
// was read can still be used (hashed, stored) as it lies. The owner keeps the bytes alive and unchanged meanwhile.
class CSpanReader
{
public:
    CSpanReader(const char* pbeginIn, const char* pendIn, int nTypeIn, int nVersionIn)
        : pch(pbeginIn), pend(pendIn), nType(nTypeIn), nVersion(nVersionIn)
    {
    }

    // A failed read leaves the reader as it was.
    void read(char* pchOut, size_t nSize)
    {
        if (nSize > size()) throw CStreamFailure("CSpanReader::read(): end of data");
        if (nSize == 0) return;
        std::memcpy(pchOut, pch, nSize);
        pch += nSize;
    }

    // The next byte to read.
    const char* Position() const { return pch; }
    size_t size() const { return static_cast<size_t>(pend - pch); }
    bool empty() const { return pch == pend; }
    int GetType() const { return nType; }
    int GetVersion() const { return nVersion; }

    template <typename T> CSpanReader& operator>>(T&& obj)
    {
        ::Unserialize(*this, obj, nType, nVersion);
        return *this;
    }

private:
    const char* pch;
    const char* const pend;
    const int nType;
    const int nVersion;
};

// What the two file streams share: the stdio handle, which the stream owns and closes with itself (null after a
// failed open or once closed), and the type and version it serializes with.
class CFileStreamBase
{
protected:
    const int nType;
    const int nVersion;
    FILE* file;

    CFileStreamBase(FILE* fileIn, int nTypeIn, int nVersionIn) : nType(nTypeIn), nVersion(nVersionIn), file(fileIn) {}
    ~CFileStreamBase() { fclose(); }

public:
    CFileStreamBase(const CFileStreamBase&) = delete;
    CFileStreamBase& operator=(const CFileStreamBase&) = delete;

    void fclose()
    {
        if (file != nullptr) std::fclose(file);
        file = nullptr;
    }

    int GetType() const { return nType; }
    int GetVersion() const { return nVersion; }
};

// A stream over a stdio file that it owns and closes; a null handle (a failed open) makes every operation fail.
class CAutoFile : public CFileStreamBase
{
public:
    CAutoFile(FILE* fileIn, int nTypeIn, int nVersionIn) : CFileStreamBase(fileIn, nTypeIn, nVersionIn) {}

    // Gives up ownership: the caller closes the returned handle.
    FILE* release()
    {
        FILE* ret = file;
        file = nullptr;
        return ret;
    }
    // Borrowed handle, still owned here (for the file position and flushing).
    FILE* Get() const { return file; }
    bool IsNull() const { return file == nullptr; }

    void read(char* pch, size_t nSize)
    {
        if (file == nullptr) throw CStreamFailure("CAutoFile::read: file handle is NULL");
        if (std::fread(pch, 1, nSize, file) != nSize)
            throw CStreamFailure(std::feof(file) ? "CAutoFile::read: end of file" : "CAutoFile::read: fread failed");
    }

    void ignore(size_t nSize)
    {
        if (file == nullptr) throw CStreamFailure("CAutoFile::ignore: file handle is NULL");
        char scratch[4096];
        while (nSize > 0) {
            const size_t nNow = std::min(nSize, sizeof(scratch));
            if (std::fread(scratch, 1, nNow, file) != nNow)
                throw CStreamFailure(std::feof(file) ? "CAutoFile::ignore: end of file"
                                                     : "CAutoFile::ignore: fread failed");
            nSize -= nNow;
        }
    }

    void write(const char* pch, size_t nSize)
    {
        if (file == nullptr) throw CStreamFailure("CAutoFile::write: file handle is NULL");
        if (std::fwrite(pch, 1, nSize, file) != nSize) throw CStreamFailure("CAutoFile::write: write failed");
    }

    template <typename T> CAutoFile& operator<<(const T& obj)
    {
        if (file == nullptr) throw CStreamFailure("CAutoFile::operator<<: file handle is NULL");
        ::Serialize(*this, obj, nType, nVersion);
        return *this;
    }
    template <typename T> CAutoFile& operator>>(T&& obj)
    {
        if (file == nullptr) throw CStreamFailure("CAutoFile::operator>>: file handle is NULL");
        ::Unserialize(*this, obj, nType, nVersion);
        return *this;
    }
    template <typename T> uint64_t GetSerializeSize(const T& obj) const
    {
        return ::GetSerializeSize(obj, nType, nVersion);
    }
};

// A read-only reader over a stdio file that it owns and closes. It reads the file in large blocks into a ring,
// can move back up to a rewind size behind the furthest byte taken from the file, search for a byte in memory, and
// refuse reads past a limit. Positions count bytes from where the file stood at construction.
class CBufferedFile : public CFileStreamBase
{
    uint64_t nSrcPos = 0;                                       // bytes taken from the file into the ring
    uint64_t nReadPos = 0;                                      // bytes consumed; never above nSrcPos
    uint64_t nReadLimit = std::numeric_limits<uint64_t>::max(); // no read may pass this position
    const uint64_t nRewind;                                     // bytes below nReadPos that stay in the ring
    const uint64_t nBufSize;                                    // the ring's size
    // The ring, when the reader owns it. Left unset: only bytes taken from the file are ever read, and a ring of
    // megabytes (the block importer's) would otherwise be cleared for every file.
    std::unique_ptr<char[]> pchOwnedBuf;
    char* const pchBuf; // the ring, owned or the caller's: byte at position p is at p % nBufSize

    // Takes more bytes from the file, never into the rewind window below the read position; false when the ring
    // has no free room.
    bool Fill()
    {
        if (file == nullptr) throw CStreamFailure("CBufferedFile::Fill: file handle is NULL");
        const uint64_t nPos = nSrcPos % nBufSize;
        const uint64_t nUsed = nSrcPos - nReadPos + nRewind;
        if (nUsed >= nBufSize) return false;
        const size_t nAvail = std::min(nBufSize - nPos, nBufSize - nUsed);
        const size_t nRead = std::fread(&pchBuf[nPos], 1, nAvail, file);
        if (nRead == 0) {
            throw CStreamFailure(std::feof(file) ? "CBufferedFile::Fill: end of file"
                                                 : "CBufferedFile::Fill: fread failed");
        }
        nSrcPos += nRead;
        return true;
    }

    void CheckRewind()
    {
        // The file is closed by the base class as the throw unwinds the constructor.
        if (nRewind >= nBufSize) throw CStreamFailure("CBufferedFile: rewind size must be below the buffer size");
    }

public:
    // The rewind size must stay below the ring size, or no read could ever fit.
    CBufferedFile(FILE* fileIn, uint64_t nBufSizeIn, uint64_t nRewindIn, int nTypeIn, int nVersionIn)
        : CFileStreamBase(fileIn, nTypeIn, nVersionIn), nRewind(nRewindIn), nBufSize(nBufSizeIn),
          pchOwnedBuf(new char[nBufSizeIn]), pchBuf(pchOwnedBuf.get())
    {
        CheckRewind();
    }
    // Reads through a ring the caller owns, of its size, which must outlive the reader: a caller that reads file after
    // file keeps one ring instead of taking and freeing megabytes for each.
    CBufferedFile(FILE* fileIn, std::vector<char>& vchRing, uint64_t nRewindIn, int nTypeIn, int nVersionIn)
        : CFileStreamBase(fileIn, nTypeIn, nVersionIn), nRewind(nRewindIn), nBufSize(vchRing.size()),
          pchBuf(vchRing.data())
    {
        CheckRewind();
    }

    // Everything taken from the file has been consumed and the file is at its end.
    bool eof() const { return nReadPos == nSrcPos && (file == nullptr || std::feof(file)); }

    void read(char* pch, size_t nSize)
    {
        if (nSize > nReadLimit || nReadPos > nReadLimit - nSize)
            throw CStreamFailure("Read attempted past buffer limit");
        if (nSize + nRewind > nBufSize) throw CStreamFailure("Read larger than buffer size");
        while (nSize > 0) {
            if (nReadPos == nSrcPos) Fill();
            const uint64_t nPos = nReadPos % nBufSize;
            const size_t nNow = std::min({static_cast<uint64_t>(nSize), nBufSize - nPos, nSrcPos - nReadPos});
            std::memcpy(pch, &pchBuf[nPos], nNow);
            nReadPos += nNow;
            pch += nNow;
            nSize -= nNow;
        }
    }

    uint64_t GetPos() const { return nReadPos; }

    // Moves the read position; a position outside the rewind window or beyond the bytes taken from the file is
    // clamped to the nearest reachable one and answered with false.
    bool SetPos(uint64_t nPos)
    {
        if (nSrcPos > nRewind && nPos < nSrcPos - nRewind) {
            nReadPos = nSrcPos - nRewind;
            return false;
        }
        if (nPos > nSrcPos) {
            nReadPos = nSrcPos;
            return false;
        }
        nReadPos = nPos;
        return true;
    }

    // Reads may not pass nPos; refused when nPos lies behind the read position.
    bool SetLimit(uint64_t nPos = std::numeric_limits<uint64_t>::max())
    {
        if (nPos < nReadPos) return false;
        nReadLimit = nPos;
        return true;
    }

    // Advances to the next occurrence of ch, which stays unread; ignores the read limit.
    void FindByte(char ch)
    {
        while (true) {
            if (nReadPos == nSrcPos) Fill();
            if (pchBuf[nReadPos % nBufSize] == ch) break;
            nReadPos++;
        }
    }

    template <typename T> CBufferedFile& operator>>(T&& obj)
    {
        ::Unserialize(*this, obj, nType, nVersion);
        return *this;
    }
};

#endif // CORVANE_PRIMITIVES_STREAMS_H
