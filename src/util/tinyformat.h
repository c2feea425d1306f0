// Type-safe printf-style formatting: tfm::format and strprintf.
//
// Format strings follow the printf conventions (flags "-+ #0", width, precision, "*" for
// either, length modifiers that are accepted and ignored, and the conversions
// d i u o x X e E f F g G a A c s p). The argument's own type decides how it is printed,
// so "%s" prints any argument and "%d" of a string prints the string. A mismatch between
// the conversions and the arguments raises tinyformat::format_error, a std::runtime_error.
// Stateless; safe to use from any thread.
#ifndef CORVANE_UTIL_TINYFORMAT_H
#define CORVANE_UTIL_TINYFORMAT_H

#include <cstdint>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace tinyformat {

class format_error : public std::runtime_error
{
public:
    explicit format_error(const std::string& what) : std::runtime_error(what) {}
};

namespace detail {

// One parsed conversion directive (a % and what follows it).
struct Directive {
    bool fLeft = false;  // '-'
    bool fPlus = false;  // '+'
    bool fSpace = false; // ' '
    bool fAlt = false;   // '#'
    bool fZero = false;  // '0'
    int nWidth = -1;
    int nPrecision = -1;
    char chConv = 's';
};

// Applies the number-related parts of a directive to a stream before a value is written.
void PrepareStream(std::ostream& out, const Directive& directive);
// Pads a formatted body to the directive's width, honouring '-', '0' and ' '.
void WritePadded(std::ostream& out, const Directive& directive, std::string body, bool fNumeric);

template <typename T>
struct is_char_like
    : std::integral_constant<bool, std::is_same<T, char>::value || std::is_same<T, signed char>::value ||
                                       std::is_same<T, unsigned char>::value> {
};

template <typename T> std::string FormatBody(const Directive& directive, const T& value)
{
    std::ostringstream ss;
    PrepareStream(ss, directive);
    if constexpr (std::is_enum<T>::value) {
        ss << static_cast<typename std::underlying_type<T>::type>(value);
    } else if constexpr (std::is_same<T, bool>::value) {
        ss << (value ? 1 : 0);
    } else if constexpr (is_char_like<T>::value) {
        if (directive.chConv == 'c' || directive.chConv == 's')
            ss << static_cast<char>(value);
        else
            ss << static_cast<int>(value);
    } else if constexpr (std::is_integral<T>::value) {
        if (directive.chConv == 'c')
            ss << static_cast<char>(value);
        else
            ss << value;
    } else if constexpr (std::is_same<typename std::decay<T>::type, const char*>::value ||
                         std::is_same<typename std::decay<T>::type, char*>::value) {
        const char* psz = value; // arrays decay here, so only a real pointer can be null
        if (psz == nullptr)
            ss << "(null)";
        else if (directive.chConv == 'p')
            ss << static_cast<const void*>(psz);
        else
            ss << psz;
    } else {
        ss << value;
    }
    std::string body = ss.str();
    // Precision truncates text conversions, as printf does for "%.3s".
    const bool fText =
        !std::is_arithmetic<T>::value || directive.chConv == 'c' || (is_char_like<T>::value && directive.chConv == 's');
    if (fText && directive.chConv == 's' && directive.nPrecision >= 0 && body.size() > (size_t)directive.nPrecision)
        body.resize(directive.nPrecision);
    return body;
}

// A type-erased reference to one argument.
class Arg
{
public:
    template <typename T>
    explicit Arg(const T& value)
        : m_pValue(&value), m_format(&FormatImpl<T>), m_toInt(&ToIntImpl<T>), m_fNumeric(IsNumeric<T>())
    {
    }

    void Format(std::ostream& out, const Directive& directive) const
    {
        WritePadded(out, directive, m_format(directive, m_pValue),
                    m_fNumeric && directive.chConv != 'c' && directive.chConv != 's');
    }
    int ToInt() const { return m_toInt(m_pValue); }

private:
    template <typename T> static constexpr bool IsNumeric()
    {
        return std::is_arithmetic<T>::value && !std::is_same<T, bool>::value;
    }
    template <typename T> static std::string FormatImpl(const Directive& directive, const void* p)
    {
        return FormatBody(directive, *static_cast<const T*>(p));
    }
    template <typename T> static int ToIntImpl(const void* p)
    {
        if constexpr (std::is_integral<T>::value || std::is_enum<T>::value) {
            return static_cast<int>(*static_cast<const T*>(p));
        } else {
            throw format_error(
                "tinyformat: Cannot convert from argument type to integer for use as variable width or precision");
        }
    }

    const void* m_pValue;
    std::string (*m_format)(const Directive&, const void*);
    int (*m_toInt)(const void*);
    bool m_fNumeric;
};

void FormatList(std::ostream& out, const char* fmt, const Arg* args, int nArgs);

} // namespace detail

template <typename... Args> void format(std::ostream& out, const char* fmt, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        detail::FormatList(out, fmt, nullptr, 0);
    } else {
        const detail::Arg list[] = {detail::Arg(args)...};
        detail::FormatList(out, fmt, list, sizeof...(Args));
    }
}

template <typename... Args> std::string format(const char* fmt, const Args&... args)
{
    std::ostringstream out;
    format(out, fmt, args...);
    return out.str();
}

template <typename... Args> std::string format(const std::string& fmt, const Args&... args)
{
    return format(fmt.c_str(), args...);
}

} // namespace tinyformat

namespace tfm = tinyformat;

#define strprintf tfm::format

#endif // CORVANE_UTIL_TINYFORMAT_H
