// What start-up says of the options it was given, before it reads any: names no program knows (a typing mistake,
// an option under a section header of corvane.conf) are named and ignored, and numbers that an option cannot take
// are refused with the option and the value named, where they would otherwise be read as 0 or some other number.
#ifndef CORVANE_UTIL_OPTIONCHECK_H
#define CORVANE_UTIL_OPTIONCHECK_H

#include <cstdint>
#include <string>
#include <vector>

// The bounds of a numeric option whose every value outside them is a mistake.
struct COptionRange {
    const char* pszName;
    int64_t nMin;
    int64_t nMax;
};

// The rows of the bounds table, and the bounds of one option (null: any 64-bit number).
const COptionRange* OptionRangesBegin();
const COptionRange* OptionRangesEnd();
const COptionRange* FindOptionRange(const std::string& strName);

// Whether the text is a whole decimal number (a sign, digits, nothing else) within 64 bits; fOverflow tells a
// number that does not fit from a text that is none.
bool ParseOptionInt(const std::string& strValue, int64_t& nOut, bool& fOverflow);

// Looks at every option given on the command line and in the configuration file: the name of each unknown one
// goes to vUnknown (its value stays unsaid: it may be a password), and a message naming the option and its value
// to vInvalid for each numeric value that is no whole number or lies outside the option's bounds.
void CheckGivenOptions(std::vector<std::string>& vUnknown, std::vector<std::string>& vInvalid);

#endif // CORVANE_UTIL_OPTIONCHECK_H
