// Text forms of bytes and numbers: hex, base64, base32, strict integer and fixed-point
// parsing, sanitising of untrusted text and word-wrapping of help texts. Every function is
// pure (constant tables only) and may be called from any thread; none throws on bad input.
#ifndef CORVANE_UTIL_UTILSTRENCODINGS_H
#define CORVANE_UTIL_UTILSTRENCODINGS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Which characters SanitizeString keeps.
enum SafeChars {
    SANITIZE_GENERAL,            // letters, digits and " .,;-_/:?@()"
    SANITIZE_USER_AGENT_COMMENT, // letters, digits and " .,;-_?@": nothing that could end a comment
};

// White space as the POSIX locale defines it (space, \t, \n, \v, \f, \r), whatever locale the
// process runs in.
bool IsSpace(char c);

// The text with every character outside the rule's safe set removed.
std::string SanitizeString(const std::string& str, int rule = SANITIZE_GENERAL);

// The value 0-15 of a hex digit of either case, or -1.
signed char HexDigit(char c);
// Non-empty, of even length and hex digits only.
bool IsHex(const std::string& str);
// The longest prefix of byte pairs, white space allowed between (not inside) pairs.
std::vector<unsigned char> ParseHex(const char* psz);
std::vector<unsigned char> ParseHex(const std::string& str);

// Two lower-case hex digits per byte, optionally separated by single spaces.
template <typename T> std::string HexStr(const T itbegin, const T itend, bool fSpaces = false)
{
    static const char hexmap[] = "0123456789abcdef";
    std::string rv;
    rv.reserve((itend - itbegin) * 3);
    for (T it = itbegin; it < itend; ++it) {
        const unsigned char val = static_cast<unsigned char>(*it);
        if (fSpaces && it != itbegin) rv.push_back(' ');
        rv.push_back(hexmap[val >> 4]);
        rv.push_back(hexmap[val & 15]);
    }
    return rv;
}

template <typename T> std::string HexStr(const T& vch, bool fSpaces = false)
{
    return HexStr(vch.begin(), vch.end(), fSpaces);
}

// Padded RFC 4648 base64.
std::string EncodeBase64(const unsigned char* pch, size_t len);
// Decodes up to the first character outside the alphabet. The bytes decoded so far are
// returned even when *pfInvalid is set, which happens only for bad padding or leftover bits.
std::vector<unsigned char> DecodeBase64(const char* p, bool* pfInvalid = nullptr);
std::string DecodeBase64(const std::string& str);

// Padded RFC 4648 base32 with the lower-case alphabet (onion addresses); decoding accepts
// either case and reports malformed endings as DecodeBase64 does.
std::string EncodeBase32(const unsigned char* pch, size_t len);
std::vector<unsigned char> DecodeBase32(const char* p, bool* pfInvalid = nullptr);

// Whole-string decimal integers: no surrounding white space, no trailing characters, no
// overflow. *out may be written even on failure, so read it only after success.
bool ParseInt32(const std::string& str, int32_t* out);
bool ParseInt64(const std::string& str, int64_t* out);

// Lenient leading-number conversion: leading white space and a sign allowed, stops at the
// first non-digit, 0 when there is no number, saturates at the type's limits.
int64_t atoi64(const char* psz);
int64_t atoi64(const std::string& str);
int atoi(const std::string& str);

std::string i64tostr(int64_t n);
std::string itostr(int n);

// Exact decimal number ("-1.5e3" style, no white space) scaled by 10^decimals. Fails when the
// value needs finer resolution or its magnitude reaches 10^18; *amount_out is written only on
// success.
bool ParseFixedPoint(const std::string& val, int decimals, int64_t* amount_out);

// The text wrapped at width columns; continuation lines of a wrapped input line start with
// indent spaces. A word longer than the width stays whole on its own line.
std::string FormatParagraph(const std::string& in, size_t width = 79, size_t indent = 0);

#endif // CORVANE_UTIL_UTILSTRENCODINGS_H
