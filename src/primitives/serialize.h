// The byte forms of every value that is stored, sent to a peer or hashed: Serialize/Unserialize overloads per type,
// the CompactSize and VarInt integer forms, and the field-list convention of records. Stateless; it runs in the
// caller's thread on the caller's stream.
#ifndef CORVANE_PRIMITIVES_SERIALIZE_H
#define CORVANE_PRIMITIVES_SERIALIZE_H

#include "crypto/common.h"
#include "util/prevector.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <ios>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Byte forms, all integers little-endian whatever the host:
//   int8/uint8/char/bool  1 byte        int16/uint16  2 bytes      int32/uint32  4 bytes
//   int64/uint64          8 bytes       double        its IEEE-754 binary64 bit pattern, 8 bytes
//   CompactSize n         n < 253: 1 byte n; <= 0xFFFF: FD + 2 bytes; <= 0xFFFFFFFF: FE + 4 bytes; else FF + 8 bytes
//   VarInt n              base-128 digits, most significant first, 0x80 on all but the last byte, every digit but
//                         the last stored minus one (so each value has exactly one form)
//   std::string, vector, prevector, map, set
//                         CompactSize count, then the elements (map entries as key, value; in key order)
//   std::pair             first, then second
//   shared_ptr            the value it points to
// A stream is any type with write(const char*, size_t) and read(char*, size_t) that throw on failure.

// What the bytes are for; passed with a version down every serialize call.
enum {
    SERIALIZE_NETWORK = (1 << 0),
    SERIALIZE_DISK = (1 << 1),
    SERIALIZE_HASH = (1 << 2),
};

// The largest length or count that any reader accepts.
static const unsigned int MAX_SIZE = 0x02000000;

// A hostile length costs at most this much memory beyond the bytes that really arrive.
static const unsigned int MAX_VECTOR_ALLOCATE = 5000000;

// The stream failure thrown for short, malformed or oversized input. Peer message handling looks for
// "end of data" and "size too large" in the text, so what() gives exactly the message, without the error
// category's text that std::ios_base::failure would append. Messages must be string literals.
class CStreamFailure : public std::ios_base::failure
{
    const char* pszMessage;

public:
    explicit CStreamFailure(const char* pszMessageIn) : std::ios_base::failure(pszMessageIn), pszMessage(pszMessageIn)
    {
    }
    const char* what() const noexcept override { return pszMessage; }
};

// The direction a record's field list runs in: writing (and sizing) or reading. Each carries the serialization
// type and version, so READWRITE needs no particular names for them and a record may have a field nVersion.
struct CSerActionSerialize {
    int nType;
    int nVersion;
    constexpr bool ForRead() const { return false; }
};
struct CSerActionUnserialize {
    int nType;
    int nVersion;
    constexpr bool ForRead() const { return true; }
};

/*
 * Fixed-width integers
 */
template <typename Stream> inline void ser_writedata8(Stream& s, uint8_t n)
{
    s.write(reinterpret_cast<const char*>(&n), 1);
}
template <typename Stream> inline void ser_writedata16(Stream& s, uint16_t n)
{
    unsigned char buf[2];
    WriteLE16(buf, n);
    s.write(reinterpret_cast<const char*>(buf), sizeof(buf));
}
template <typename Stream> inline void ser_writedata32(Stream& s, uint32_t n)
{
    unsigned char buf[4];
    WriteLE32(buf, n);
    s.write(reinterpret_cast<const char*>(buf), sizeof(buf));
}
template <typename Stream> inline void ser_writedata64(Stream& s, uint64_t n)
{
    unsigned char buf[8];
    WriteLE64(buf, n);
    s.write(reinterpret_cast<const char*>(buf), sizeof(buf));
}
template <typename Stream> inline uint8_t ser_readdata8(Stream& s)
{
    uint8_t n;
    s.read(reinterpret_cast<char*>(&n), 1);
    return n;
}
template <typename Stream> inline uint16_t ser_readdata16(Stream& s)
{
    unsigned char buf[2];
    s.read(reinterpret_cast<char*>(buf), sizeof(buf));
    return ReadLE16(buf);
}
template <typename Stream> inline uint32_t ser_readdata32(Stream& s)
{
    unsigned char buf[4];
    s.read(reinterpret_cast<char*>(buf), sizeof(buf));
    return ReadLE32(buf);
}
template <typename Stream> inline uint64_t ser_readdata64(Stream& s)
{
    unsigned char buf[8];
    s.read(reinterpret_cast<char*>(buf), sizeof(buf));
    return ReadLE64(buf);
}

// clang-format off
template <typename Stream> inline void Serialize(Stream& s, char a, int, int) { ser_writedata8(s, static_cast<uint8_t>(a)); }
template <typename Stream> inline void Serialize(Stream& s, int8_t a, int, int) { ser_writedata8(s, static_cast<uint8_t>(a)); }
template <typename Stream> inline void Serialize(Stream& s, uint8_t a, int, int) { ser_writedata8(s, a); }
template <typename Stream> inline void Serialize(Stream& s, int16_t a, int, int) { ser_writedata16(s, static_cast<uint16_t>(a)); }
template <typename Stream> inline void Serialize(Stream& s, uint16_t a, int, int) { ser_writedata16(s, a); }
template <typename Stream> inline void Serialize(Stream& s, int32_t a, int, int) { ser_writedata32(s, static_cast<uint32_t>(a)); }
template <typename Stream> inline void Serialize(Stream& s, uint32_t a, int, int) { ser_writedata32(s, a); }
template <typename Stream> inline void Serialize(Stream& s, int64_t a, int, int) { ser_writedata64(s, static_cast<uint64_t>(a)); }
template <typename Stream> inline void Serialize(Stream& s, uint64_t a, int, int) { ser_writedata64(s, a); }
template <typename Stream> inline void Serialize(Stream& s, bool a, int, int) { ser_writedata8(s, a ? 1 : 0); }

template <typename Stream> inline void Unserialize(Stream& s, char& a, int, int) { a = static_cast<char>(ser_readdata8(s)); }
template <typename Stream> inline void Unserialize(Stream& s, int8_t& a, int, int) { a = static_cast<int8_t>(ser_readdata8(s)); }
template <typename Stream> inline void Unserialize(Stream& s, uint8_t& a, int, int) { a = ser_readdata8(s); }
template <typename Stream> inline void Unserialize(Stream& s, int16_t& a, int, int) { a = static_cast<int16_t>(ser_readdata16(s)); }
template <typename Stream> inline void Unserialize(Stream& s, uint16_t& a, int, int) { a = ser_readdata16(s); }
template <typename Stream> inline void Unserialize(Stream& s, int32_t& a, int, int) { a = static_cast<int32_t>(ser_readdata32(s)); }
template <typename Stream> inline void Unserialize(Stream& s, uint32_t& a, int, int) { a = ser_readdata32(s); }
template <typename Stream> inline void Unserialize(Stream& s, int64_t& a, int, int) { a = static_cast<int64_t>(ser_readdata64(s)); }
template <typename Stream> inline void Unserialize(Stream& s, uint64_t& a, int, int) { a = ser_readdata64(s); }
template <typename Stream> inline void Unserialize(Stream& s, bool& a, int, int) { a = ser_readdata8(s) != 0; }
// clang-format on

template <typename Stream> inline void Serialize(Stream& s, double a, int, int)
{
    static_assert(sizeof(double) == 8, "double must be IEEE-754 binary64");
    uint64_t n;
    std::memcpy(&n, &a, sizeof(n));
    ser_writedata64(s, n);
}
template <typename Stream> inline void Unserialize(Stream& s, double& a, int, int)
{
    const uint64_t n = ser_readdata64(s);
    std::memcpy(&a, &n, sizeof(a));
}

/*
 * CompactSize: lengths and counts
 */
inline unsigned int GetSizeOfCompactSize(uint64_t n)
{
    if (n < 253) return 1;
    if (n <= 0xFFFF) return 3;
    if (n <= 0xFFFFFFFF) return 5;
    return 9;
}

template <typename Stream> void WriteCompactSize(Stream& os, uint64_t n)
{
    if (n < 253) {
        ser_writedata8(os, static_cast<uint8_t>(n));
    } else if (n <= 0xFFFF) {
        ser_writedata8(os, 253);
        ser_writedata16(os, static_cast<uint16_t>(n));
    } else if (n <= 0xFFFFFFFF) {
        ser_writedata8(os, 254);
        ser_writedata32(os, static_cast<uint32_t>(n));
    } else {
        ser_writedata8(os, 255);
        ser_writedata64(os, n);
    }
}

// Accepts only the shortest form, and no value above MAX_SIZE (so a 0xFF form never reads back).
template <typename Stream> uint64_t ReadCompactSize(Stream& is)
{
    const uint8_t chPrefix = ser_readdata8(is);
    uint64_t n;
    uint64_t nShortest; // the smallest value that needs this prefix
    if (chPrefix < 253) {
        n = chPrefix;
        nShortest = 0;
    } else if (chPrefix == 253) {
        n = ser_readdata16(is);
        nShortest = 253;
    } else if (chPrefix == 254) {
        n = ser_readdata32(is);
        nShortest = 0x10000;
    } else {
        n = ser_readdata64(is);
        nShortest = 0x100000000ULL;
    }
    if (n < nShortest) throw CStreamFailure("non-canonical ReadCompactSize()");
    if (n > MAX_SIZE) throw CStreamFailure("ReadCompactSize(): size too large");
    return n;
}

/*
 * VarInt: compact integers of database records. Signed values are written through their unsigned form of the
 * same width, so a negative value reads back unchanged instead of turning into another number. Reading has no
 * overflow check: digits beyond the width of the type are shifted out (arithmetic modulo 2^width).
 */
template <typename I>
using VarIntUnsigned = typename std::enable_if<std::is_integral<I>::value && !std::is_same<I, bool>::value,
                                               typename std::make_unsigned<I>::type>::type;

template <typename I> unsigned int GetSizeOfVarInt(I n)
{
    VarIntUnsigned<I> v = static_cast<VarIntUnsigned<I>>(n);
    unsigned int nLen = 1;
    while (v > 0x7F) {
        v = static_cast<VarIntUnsigned<I>>((v >> 7) - 1);
        nLen++;
    }
    return nLen;
}

template <typename Stream, typename I> void WriteVarInt(Stream& os, I n)
{
    typedef VarIntUnsigned<I> U;
    U v = static_cast<U>(n);
    unsigned char digits[(sizeof(U) * 8 + 6) / 7]; // least significant digit first
    size_t nLen = 0;
    digits[nLen] = v & 0x7F;
    while (v > 0x7F) {
        v = static_cast<U>((v >> 7) - 1);
        digits[++nLen] = (v & 0x7F) | 0x80;
    }
    do {
        ser_writedata8(os, digits[nLen]);
    } while (nLen-- > 0);
}

template <typename I, typename Stream> I ReadVarInt(Stream& is)
{
    typedef VarIntUnsigned<I> U;
    U n = 0;
    while (true) {
        const uint8_t ch = ser_readdata8(is);
        n = static_cast<U>((n << 7) | (ch & 0x7F));
        if ((ch & 0x80) == 0) return static_cast<I>(n);
        n++;
    }
}

/*
 * Field wrappers that change a field's form inside a field list: VARINT(n), FLATDATA(obj), LIMITED_STRING(s, L).
 */
template <typename I> class CVarInt
{
    I& n;

public:
    explicit CVarInt(I& nIn) : n(nIn) {}
    template <typename Stream> void Serialize(Stream& s, int, int) const
    {
        WriteVarInt<Stream, typename std::remove_const<I>::type>(s, n);
    }
    template <typename Stream> void Unserialize(Stream& s, int, int) { n = ReadVarInt<I>(s); }
};

template <typename I> CVarInt<I> WrapVarInt(I& n) { return CVarInt<I>(n); }
#define VARINT(obj) WrapVarInt(obj)

// A raw byte range, written and read unchanged with no length; the reader fills exactly the range's size.
class CFlatData
{
    char* pbegin;
    char* pend;

public:
    CFlatData(void* pbeginIn, void* pendIn) : pbegin(static_cast<char*>(pbeginIn)), pend(static_cast<char*>(pendIn)) {}
    template <typename T, typename A>
    explicit CFlatData(std::vector<T, A>& v)
        : pbegin(reinterpret_cast<char*>(v.data())), pend(reinterpret_cast<char*>(v.data() + v.size()))
    {
    }
    template <unsigned int N, typename T, typename S, typename D>
    explicit CFlatData(prevector<N, T, S, D>& v)
        : pbegin(reinterpret_cast<char*>(v.data())), pend(reinterpret_cast<char*>(v.data() + v.size()))
    {
    }
    char* begin() const { return pbegin; }
    char* end() const { return pend; }

    template <typename Stream> void Serialize(Stream& s, int, int) const { s.write(pbegin, pend - pbegin); }
    template <typename Stream> void Unserialize(Stream& s, int, int) { s.read(pbegin, pend - pbegin); }
};

// The bytes of a plain object. Writing a const object goes through the same wrapper, which then only reads.
template <typename T> CFlatData FlatDataOf(T& obj)
{
    static_assert(std::is_trivially_copyable<typename std::remove_const<T>::type>::value, "flat data must be plain");
    char* p = const_cast<char*>(reinterpret_cast<const char*>(&obj));
    return CFlatData(p, p + sizeof(obj));
}
#define FLATDATA(obj) FlatDataOf(obj)

/*
 * Containers. All overloads are declared before any is defined, so that nested containers find each other.
 */
template <typename Stream, typename C, typename Tr, typename A>
void Serialize(Stream& os, const std::basic_string<C, Tr, A>& str, int, int);
template <typename Stream, typename C, typename Tr, typename A>
void Unserialize(Stream& is, std::basic_string<C, Tr, A>& str, int, int);

template <typename Stream, unsigned int N, typename T, typename S, typename D>
void Serialize(Stream& os, const prevector<N, T, S, D>& v, int nType, int nVersion);
template <typename Stream, unsigned int N, typename T, typename S, typename D>
void Unserialize(Stream& is, prevector<N, T, S, D>& v, int nType, int nVersion);

template <typename Stream, typename T, typename A>
void Serialize(Stream& os, const std::vector<T, A>& v, int nType, int nVersion);
template <typename Stream, typename T, typename A>
void Unserialize(Stream& is, std::vector<T, A>& v, int nType, int nVersion);

template <typename Stream, typename K, typename T>
void Serialize(Stream& os, const std::pair<K, T>& item, int nType, int nVersion);
template <typename Stream, typename K, typename T>
void Unserialize(Stream& is, std::pair<K, T>& item, int nType, int nVersion);

template <typename Stream, typename K, typename T, typename Pred, typename A>
void Serialize(Stream& os, const std::map<K, T, Pred, A>& m, int nType, int nVersion);
template <typename Stream, typename K, typename T, typename Pred, typename A>
void Unserialize(Stream& is, std::map<K, T, Pred, A>& m, int nType, int nVersion);

template <typename Stream, typename K, typename Pred, typename A>
void Serialize(Stream& os, const std::set<K, Pred, A>& m, int nType, int nVersion);
template <typename Stream, typename K, typename Pred, typename A>
void Unserialize(Stream& is, std::set<K, Pred, A>& m, int nType, int nVersion);

template <typename Stream, typename T> void Serialize(Stream& os, const std::shared_ptr<T>& p, int nType, int nVersion);
template <typename Stream, typename T> void Unserialize(Stream& is, std::shared_ptr<T>& p, int nType, int nVersion);

// Any other type serializes itself through its members (see ADD_SERIALIZE_METHODS).
template <typename Stream, typename T> inline void Serialize(Stream& os, const T& a, int nType, int nVersion)
{
    a.Serialize(os, nType, nVersion);
}
template <typename Stream, typename T> inline void Unserialize(Stream& is, T& a, int nType, int nVersion)
{
    a.Unserialize(is, nType, nVersion);
}

// A string whose reader refuses more than Limit bytes; written as a plain std::string.
template <size_t Limit> class LimitedString
{
    std::string& str;

public:
    explicit LimitedString(std::string& strIn) : str(strIn) {}
    template <typename Stream> void Serialize(Stream& s, int nType, int nVersion) const
    {
        ::Serialize(s, str, nType, nVersion);
    }
    template <typename Stream> void Unserialize(Stream& s, int, int)
    {
        const uint64_t nSize = ReadCompactSize(s);
        if (nSize > Limit) throw CStreamFailure("String length limit exceeded");
        str.resize(nSize);
        if (nSize != 0) s.read(&str[0], nSize);
    }
};
#define LIMITED_STRING(obj, n) LimitedString<n>(obj)

template <typename T> constexpr bool IsByteType()
{
    return std::is_same<T, unsigned char>::value || std::is_same<T, char>::value || std::is_same<T, signed char>::value;
}

// Vectors and prevectors share one form; bytes go as one block.
template <typename Stream, typename V> void SerializeVector(Stream& os, const V& v, int nType, int nVersion)
{
    WriteCompactSize(os, v.size());
    if constexpr (IsByteType<typename V::value_type>()) {
        if (!v.empty()) os.write(reinterpret_cast<const char*>(v.data()), v.size());
    } else {
        for (const auto& elem : v)
            Serialize(os, elem, nType, nVersion);
    }
}

// Grows the destination step by step and reads each step completely before growing again, so that a false count
// costs at most one step of memory beyond the data that really arrives. What was read before a failure stays.
template <typename Stream, typename V> void UnserializeVector(Stream& is, V& v, int nType, int nVersion)
{
    typedef typename V::value_type T;
    v.clear();
    const uint64_t nSize = ReadCompactSize(is);
    if constexpr (IsByteType<T>()) {
        for (uint64_t i = 0; i < nSize;) {
            const uint64_t nStep = std::min<uint64_t>(nSize - i, MAX_VECTOR_ALLOCATE);
            v.resize(i + nStep);
            is.read(reinterpret_cast<char*>(&v[i]), nStep);
            i += nStep;
        }
    } else {
        const uint64_t nStep = std::max<uint64_t>(1, MAX_VECTOR_ALLOCATE / sizeof(T));
        uint64_t i = 0;
        while (i < nSize) {
            v.resize(std::min(nSize, i + nStep));
            for (; i < v.size(); i++)
                Unserialize(is, v[i], nType, nVersion);
        }
    }
}

template <typename Stream, typename C, typename Tr, typename A>
void Serialize(Stream& os, const std::basic_string<C, Tr, A>& str, int, int)
{
    static_assert(sizeof(C) == 1, "strings are byte strings");
    WriteCompactSize(os, str.size());
    if (!str.empty()) os.write(reinterpret_cast<const char*>(str.data()), str.size());
}

// A string is bounded by MAX_SIZE only and is read in one piece.
template <typename Stream, typename C, typename Tr, typename A>
void Unserialize(Stream& is, std::basic_string<C, Tr, A>& str, int, int)
{
    static_assert(sizeof(C) == 1, "strings are byte strings");
    const uint64_t nSize = ReadCompactSize(is);
    str.resize(nSize);
    if (nSize != 0) is.read(reinterpret_cast<char*>(&str[0]), nSize);
}

template <typename Stream, unsigned int N, typename T, typename S, typename D>
void Serialize(Stream& os, const prevector<N, T, S, D>& v, int nType, int nVersion)
{
    SerializeVector(os, v, nType, nVersion);
}
template <typename Stream, unsigned int N, typename T, typename S, typename D>
void Unserialize(Stream& is, prevector<N, T, S, D>& v, int nType, int nVersion)
{
    UnserializeVector(is, v, nType, nVersion);
}

template <typename Stream, typename T, typename A>
void Serialize(Stream& os, const std::vector<T, A>& v, int nType, int nVersion)
{
    SerializeVector(os, v, nType, nVersion);
}
template <typename Stream, typename T, typename A>
void Unserialize(Stream& is, std::vector<T, A>& v, int nType, int nVersion)
{
    UnserializeVector(is, v, nType, nVersion);
}

template <typename Stream, typename K, typename T>
void Serialize(Stream& os, const std::pair<K, T>& item, int nType, int nVersion)
{
    Serialize(os, item.first, nType, nVersion);
    Serialize(os, item.second, nType, nVersion);
}
template <typename Stream, typename K, typename T>
void Unserialize(Stream& is, std::pair<K, T>& item, int nType, int nVersion)
{
    Unserialize(is, item.first, nType, nVersion);
    Unserialize(is, item.second, nType, nVersion);
}

template <typename Stream, typename K, typename T, typename Pred, typename A>
void Serialize(Stream& os, const std::map<K, T, Pred, A>& m, int nType, int nVersion)
{
    WriteCompactSize(os, m.size());
    for (const auto& entry : m)
        Serialize(os, entry, nType, nVersion);
}
// When a key occurs twice, the first value read stays.
template <typename Stream, typename K, typename T, typename Pred, typename A>
void Unserialize(Stream& is, std::map<K, T, Pred, A>& m, int nType, int nVersion)
{
    m.clear();
    const uint64_t nSize = ReadCompactSize(is);
    auto hint = m.begin();
    for (uint64_t i = 0; i < nSize; i++) {
        std::pair<typename std::remove_const<K>::type, T> item;
        Unserialize(is, item, nType, nVersion);
        hint = m.insert(hint, std::move(item));
    }
}

template <typename Stream, typename K, typename Pred, typename A>
void Serialize(Stream& os, const std::set<K, Pred, A>& m, int nType, int nVersion)
{
    WriteCompactSize(os, m.size());
    for (const K& key : m)
        Serialize(os, key, nType, nVersion);
}
template <typename Stream, typename K, typename Pred, typename A>
void Unserialize(Stream& is, std::set<K, Pred, A>& m, int nType, int nVersion)
{
    m.clear();
    const uint64_t nSize = ReadCompactSize(is);
    auto hint = m.begin();
    for (uint64_t i = 0; i < nSize; i++) {
        K key;
        Unserialize(is, key, nType, nVersion);
        hint = m.insert(hint, std::move(key));
    }
}

template <typename Stream, typename T> void Serialize(Stream& os, const std::shared_ptr<T>& p, int nType, int nVersion)
{
    assert(p != nullptr);
    Serialize(os, *p, nType, nVersion);
}
// Reads into a fresh object, so other holders of the old one never see it change.
template <typename Stream, typename T> void Unserialize(Stream& is, std::shared_ptr<T>& p, int nType, int nVersion)
{
    auto pNew = std::make_shared<typename std::remove_const<T>::type>();
    Unserialize(is, *pNew, nType, nVersion);
    p = std::move(pNew);
}

/*
 * Records: a record lists its fields once, in their serialized order, in
 *
 *     ADD_SERIALIZE_METHODS;
 *     template <typename Stream, typename Operation>
 *     void SerializationOp(Stream& s, Operation ser_action, int nType, int nSerVersion)
 *     {
 *         READWRITE(nVersion, hash);
 *         if (nVersion >= 2) READWRITE(VARINT(nHeight));
 *     }
 *
 * and that one list writes, sizes and reads it. READWRITE needs the stream and the action under the names s and
 * ser_action. A condition sees each field as it stands at that step, so when reading, a condition on an earlier
 * field sees the value just read; ser_action.ForRead() tells the directions apart. A record whose two directions
 * differ writes Serialize and Unserialize members itself instead.
 */
template <typename Stream, typename... Args>
void SerReadWriteMany(Stream& s, const CSerActionSerialize& action, const Args&... args)
{
    (Serialize(s, args, action.nType, action.nVersion), ...);
}
template <typename Stream, typename... Args>
void SerReadWriteMany(Stream& s, const CSerActionUnserialize& action, Args&&... args)
{
    (Unserialize(s, args, action.nType, action.nVersion), ...);
}

#define READWRITE(...) (::SerReadWriteMany(s, ser_action, __VA_ARGS__))

// Writing runs the field list on a const object: in the writing direction the list only reads the fields.
#define ADD_SERIALIZE_METHODS                                                                                          \
    template <typename Stream> void Serialize(Stream& s, int nType, int nVersion) const                                \
    {                                                                                                                  \
        typedef typename std::remove_const<typename std::remove_pointer<decltype(this)>::type>::type Self;             \
        const_cast<Self*>(this)->SerializationOp(s, CSerActionSerialize{nType, nVersion}, nType, nVersion);            \
    }                                                                                                                  \
    template <typename Stream> void Unserialize(Stream& s, int nType, int nVersion)                                    \
    {                                                                                                                  \
        SerializationOp(s, CSerActionUnserialize{nType, nVersion}, nType, nVersion);                                   \
    }

/*
 * Sizes, counted without building the bytes
 */
class CSizeComputer
{
    uint64_t nSize = 0;
    const int nType;
    const int nVersion;

public:
    CSizeComputer(int nTypeIn, int nVersionIn) : nType(nTypeIn), nVersion(nVersionIn) {}

    void write(const char*, size_t n) { nSize += n; }
    template <typename T> CSizeComputer& operator<<(const T& obj)
    {
        ::Serialize(*this, obj, nType, nVersion);
        return *this;
    }

    uint64_t size() const { return nSize; }
    int GetType() const { return nType; }
    int GetVersion() const { return nVersion; }
};

template <typename T> uint64_t GetSerializeSize(const T& t, int nType, int nVersion)
{
    return (CSizeComputer(nType, nVersion) << t).size();
}

#endif // CORVANE_PRIMITIVES_SERIALIZE_H
