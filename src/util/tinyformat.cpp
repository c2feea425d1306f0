// Format-string interpretation behind tinyformat.h.
#include "util/tinyformat.h"

#include <cstring>

namespace tinyformat {
namespace detail {

namespace {

// What a conversion sets on the stream: its base or notation (the bits of flags under mask) and upper case. The
// other conversions keep the stream's defaults.
struct ConversionFlags {
    char chConv;
    std::ios_base::fmtflags flags;
    std::ios_base::fmtflags mask;
    bool fUpper;
};

const std::ios_base::fmtflags BASE = std::ios_base::basefield;
const std::ios_base::fmtflags FLOAT = std::ios_base::floatfield;
// std::hexfloat is fixed and scientific at once.
const std::ios_base::fmtflags HEXFLOAT = std::ios_base::fixed | std::ios_base::scientific;

// Conversions without a row, such as 'd' and 'g', run on the stream's defaults. 'G' has an empty
// mask, so it changes no notation and adds upper case only.
const ConversionFlags CONVERSION_FLAGS[] = {
    {'x', std::ios_base::hex, BASE, false},
    {'X', std::ios_base::hex, BASE, true},
    {'o', std::ios_base::oct, BASE, false},
    {'e', std::ios_base::scientific, FLOAT, false},
    {'E', std::ios_base::scientific, FLOAT, true},
    {'f', std::ios_base::fixed, FLOAT, false},
    {'F', std::ios_base::fixed, FLOAT, false},
    {'G', std::ios_base::fmtflags(), std::ios_base::fmtflags(), true},
    {'a', HEXFLOAT, FLOAT, false},
    {'A', HEXFLOAT, FLOAT, true},
};

} // namespace

// Flags are only ever added, never reset, which works because FormatBody passes a new stream for
// each argument.
void PrepareStream(std::ostream& out, const Directive& directive)
{
    for (const ConversionFlags& conversion : CONVERSION_FLAGS) {
        if (conversion.chConv != directive.chConv) continue;
        out.setf(conversion.flags, conversion.mask);
        if (conversion.fUpper) out << std::uppercase;
        break;
    }
    if (directive.fPlus) out << std::showpos;
    if (directive.fAlt) out << std::showbase << std::showpoint;
    // With 's' the precision is a text length that FormatBody applies itself, so it must not
    // change how many digits a number prints.
    if (directive.nPrecision >= 0 && directive.chConv != 's') out.precision(directive.nPrecision);
}

void WritePadded(std::ostream& out, const Directive& directive, std::string body, bool fNumeric)
{
    // The space goes in before the width is measured, so it counts towards it: "% 05d" of 42 gives
    // " 42", two zeros are added after the space, and the result is " 0042".
    if (fNumeric && directive.fSpace && !directive.fPlus && (body.empty() || (body[0] != '-' && body[0] != '+')))
        body.insert(body.begin(), ' ');
    // The negative test comes first because -1 (no width) cast to size_t would be huge. A body
    // wider than the width is written whole.
    if (directive.nWidth < 0 || body.size() >= (size_t)directive.nWidth) {
        out << body;
        return;
    }
    const size_t nPad = directive.nWidth - body.size();
    if (directive.fLeft) {
        out << body << std::string(nPad, ' ');
    } else if (directive.fZero && fNumeric) {
        // Zeros go after the sign and any radix prefix: "-0012", "0x00ff".
        size_t nPos = 0;
        if (nPos < body.size() && (body[nPos] == '-' || body[nPos] == '+' || body[nPos] == ' ')) ++nPos;
        if (nPos + 1 < body.size() && body[nPos] == '0' && (body[nPos + 1] == 'x' || body[nPos + 1] == 'X')) nPos += 2;
        body.insert(nPos, nPad, '0');
        out << body;
    } else {
        out << std::string(nPad, ' ') << body;
    }
}

namespace {

// Leaves p on the first non-digit and returns 0 when there are no digits.
int ReadNumber(const char*& p)
{
    int n = 0;
    while (*p >= '0' && *p <= '9') {
        // Tested before multiplying: the largest n let through is 100000000, which grows to at
        // most 1000000009 and still fits a 32-bit int.
        if (n > 100000000) throw format_error("tinyformat: Width or precision too large");
        n = n * 10 + (*p - '0');
        ++p;
    }
    return n;
}

// Widths, precisions and values all draw on the one iArg counter, so arguments are used strictly
// in format order.
const Arg& NextArg(const Arg* args, int nArgs, int& iArg)
{
    if (iArg >= nArgs) throw format_error("tinyformat: Not enough format arguments");
    return args[iArg++];
}

// The flag characters that may open a directive, each with the field it sets.
const struct {
    char chFlag;
    bool Directive::*pfSet;
} DIRECTIVE_FLAGS[] = {
    {'-', &Directive::fLeft}, {'+', &Directive::fPlus}, {' ', &Directive::fSpace},
    {'#', &Directive::fAlt},  {'0', &Directive::fZero},
};

// Sets the field of flag character c; false when c is no flag, which ends the flags.
bool SetFlag(char c, Directive& directive)
{
    for (const auto& flag : DIRECTIVE_FLAGS) {
        if (flag.chFlag != c) continue;
        directive.*flag.pfSet = true;
        return true;
    }
    return false;
}

} // namespace

// Writes straight to out as it parses, so text produced before a format_error stays in the stream.
void FormatList(std::ostream& out, const char* fmt, const Arg* args, int nArgs)
{
    int iArg = 0;
    const char* p = fmt;
    while (*p) {
        if (*p != '%') {
            const char* pEnd = std::strchr(p, '%');
            if (!pEnd) pEnd = p + std::strlen(p);
            out.write(p, pEnd - p);
            p = pEnd;
            continue;
        }
        if (p[1] == '%') {
            out << '%';
            p += 2;
            continue;
        }
        ++p;
        Directive directive;
        while (SetFlag(*p, directive))
            ++p;
        if (*p == '*') {
            // The width argument comes before the value: "%*d" with -6 and 42 turns into left
            // alignment at width 6, giving "42" and four spaces.
            directive.nWidth = NextArg(args, nArgs, iArg).ToInt();
            if (directive.nWidth < 0) {
                directive.fLeft = true;
                directive.nWidth = -directive.nWidth;
            }
            ++p;
        } else if (*p >= '0' && *p <= '9') {
            // Leading zeros were already taken as flags, so "%08x" arrives here at the 8.
            directive.nWidth = ReadNumber(p);
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                directive.nPrecision = NextArg(args, nArgs, iArg).ToInt();
                if (directive.nPrecision < 0) directive.nPrecision = -1;
                ++p;
            } else {
                // A dot without digits means precision 0, as in "%.f".
                directive.nPrecision = ReadNumber(p);
            }
        }
        // strchr also matches the terminating null, so without the first test this loop would run
        // past the end of the string. The check below precedes the conversion lookup for the same
        // reason.
        while (*p != '\0' && std::strchr("hlLqjzt", *p))
            ++p;
        if (*p == '\0') throw format_error("tinyformat: Conversion directive incorrectly terminated by end of string");
        if (!std::strchr("diuoxXeEfFgGaAcsp", *p))
            throw format_error(std::string("tinyformat: Unknown conversion '%") + *p + "' in format string");
        directive.chConv = *p++;
        NextArg(args, nArgs, iArg).Format(out, directive);
    }
    // Surplus arguments are an error too, found only once the whole format has been written.
    if (iArg != nArgs) throw format_error("tinyformat: Not enough conversion specifiers in format string");
}

} // namespace detail
} // namespace tinyformat
