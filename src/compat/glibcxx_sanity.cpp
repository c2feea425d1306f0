/*
 * Checks a few C++ standard library behaviours at run time and reports each as a bool.
 * glibcxx_sanity_test chains the checks and stops at the first failure; the string access is
 * passed in as a function, with StringAt as the real one.
 */
#include "compat/sanity.h"

#include <list>
#include <locale>
#include <stdexcept>

namespace {

bool sanity_test_widen(char testchar)
{
    const std::ctype<char>& test(std::use_facet<std::ctype<char>>(std::locale()));
    // The fallback 'b' must differ from testchar, or a failed narrowing would look like success.
    return test.narrow(test.widen(testchar), 'b') == testchar;
}

bool sanity_test_list(unsigned int size)
{
    std::list<unsigned int> test;
    for (unsigned int i = 0; i != size; ++i)
        test.push_back(i + 1);

    if (test.size() != size) return false;

    while (!test.empty()) {
        // The values are 1 to size, so the last element equals the current size after every pop.
        if (test.back() != test.size()) return false;
        test.pop_back();
    }
    return true;
}

char StringAt(const std::string& str, size_t pos) { return str.at(pos); }

} // namespace

bool sanity_detail::sanity_test_range_fmt(CharAtFunction at)
{
    std::string test;
    try {
        // Position 1 lies past the end of an empty string; returning normally or throwing another
        // type counts as failure.
        at(test, 1);
    } catch (const std::out_of_range&) {
        return true;
    } catch (...) {
    }
    return false;
}

bool sanity_detail::glibcxx_sanity_test(CharAtFunction at)
{
    return sanity_test_widen('a') && sanity_test_list(100) && sanity_detail::sanity_test_range_fmt(at);
}

bool sanity_test_range_fmt() { return sanity_detail::sanity_test_range_fmt(StringAt); }

bool glibcxx_sanity_test() { return sanity_detail::glibcxx_sanity_test(StringAt); }
