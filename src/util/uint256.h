// Fixed-size opaque byte strings: uint256 carries every 256-bit hash, uint160 the key and script
// identifiers. Bytes, not numbers (see arith_uint256.h for arithmetic). Plain values: copy freely;
// an object written by one thread must not be read by another at the same time.
#ifndef CORVANE_UTIL_UINT256_H
#define CORVANE_UTIL_UINT256_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// data[0] is the first byte in memory and on the wire; the hex text shows it last.
template <unsigned int BITS> class base_blob
{
protected:
    static constexpr unsigned int WIDTH = BITS / 8;
    uint8_t data[WIDTH];

public:
    base_blob() : data{} {}
    // vch must hold exactly WIDTH bytes.
    explicit base_blob(const std::vector<unsigned char>& vch);

    bool IsNull() const
    {
        for (uint8_t b : data) {
            if (b != 0) return false;
        }
        return true;
    }
    void SetNull() { std::memset(data, 0, sizeof(data)); }

    // Byte order from data[0] up (memcmp order), which is not the order of the hex texts.
    int Compare(const base_blob& other) const { return std::memcmp(data, other.data, sizeof(data)); }
    friend bool operator==(const base_blob& a, const base_blob& b) { return a.Compare(b) == 0; }
    friend bool operator!=(const base_blob& a, const base_blob& b) { return a.Compare(b) != 0; }
    friend bool operator<(const base_blob& a, const base_blob& b) { return a.Compare(b) < 0; }

    std::string GetHex() const;
    // Never fails; see the .cpp for what it accepts. Callers that must reject bad text check it first.
    void SetHex(const char* psz);
    void SetHex(const std::string& str);
    std::string ToString() const;

    unsigned char* begin() { return &data[0]; }
    unsigned char* end() { return &data[WIDTH]; }
    const unsigned char* begin() const { return &data[0]; }
    const unsigned char* end() const { return &data[WIDTH]; }
    unsigned int size() const { return sizeof(data); }

    // Byte form: the WIDTH bytes of data in order, no length prefix.
    template <typename Stream> void Serialize(Stream& s, int, int) const
    {
        s.write(reinterpret_cast<const char*>(data), sizeof(data));
    }
    template <typename Stream> void Unserialize(Stream& s, int, int)
    {
        s.read(reinterpret_cast<char*>(data), sizeof(data));
    }
};

// 160-bit opaque blob: the base of CKeyID and CScriptID.
class uint160 : public base_blob<160>
{
public:
    uint160() {}
    explicit uint160(const std::vector<unsigned char>& vch) : base_blob<160>(vch) {}
};

// 256-bit opaque blob: hashes, chain codes, random values.
class uint256 : public base_blob<256>
{
public:
    uint256() {}
    explicit uint256(const std::vector<unsigned char>& vch) : base_blob<256>(vch) {}
};

// A uint256 from hex text by the tolerant rules of SetHex, for constants and tests.
uint256 uint256S(const char* psz);
uint256 uint256S(const std::string& str);

#endif // CORVANE_UTIL_UINT256_H
