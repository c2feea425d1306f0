#include "rpc/jsonbatch.h"

namespace {

// The white space of the JSON library's reader; any other byte between tokens makes it refuse the text.
bool IsJSONSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t SkipSpace(const std::string& str, size_t pos)
{
    while (pos < str.size() && IsJSONSpace(str[pos]))
        pos++;
    return pos;
}

// The position of the comma or closing bracket that ends the element starting at pos, or npos when the text ends
// first or a closing brace stands at the array's own level.
size_t ElementEnd(const std::string& str, size_t pos)
{
    size_t nDepth = 0;
    for (; pos < str.size(); pos++) {
        const char c = str[pos];
        if (c == '"') {
            // A backslash always escapes the next byte, so a quote after one never ends the string.
            for (pos++; pos < str.size() && str[pos] != '"'; pos++)
                if (str[pos] == '\\') pos++;
            if (pos >= str.size()) return std::string::npos;
        } else if (c == '[' || c == '{') {
            nDepth++;
        } else if (c == ']' || c == '}') {
            if (nDepth == 0) return c == ']' ? pos : std::string::npos;
            nDepth--;
        } else if (c == ',' && nDepth == 0) {
            return pos;
        }
    }
    return std::string::npos;
}

} // namespace

bool IsJSONArrayText(const std::string& str)
{
    const size_t pos = SkipSpace(str, 0);
    return pos < str.size() && str[pos] == '[';
}

bool ForEachJSONArrayElement(const std::string& str, const std::function<bool(const char* p, size_t n)>& fn)
{
    size_t pos = SkipSpace(str, 0);
    if (pos >= str.size() || str[pos] != '[') return false;
    pos = SkipSpace(str, pos + 1);
    if (pos < str.size() && str[pos] == ']') return SkipSpace(str, pos + 1) == str.size();
    while (true) {
        const size_t nBegin = pos;
        const size_t nEnd = ElementEnd(str, nBegin);
        if (nEnd == std::string::npos) return false;
        // An element of white space only stands beside a stray comma: "[1,]", "[,1]".
        if (SkipSpace(str, nBegin) == nEnd) return false;
        if (!fn(str.data() + nBegin, nEnd - nBegin)) return false;
        if (str[nEnd] == ']') return SkipSpace(str, nEnd + 1) == str.size();
        pos = nEnd + 1;
    }
}
