// Script text as users write it (createrawtransaction tools, tests): parsed, and the compact text written for the
// result parses back into the same bytes.
#include "test/fuzz/fuzz.h"

#include "key/core_io.h"
#include "primitives/script.h"

#include <stdexcept>

FUZZ_TARGET(script_parse)
{
    CScript script;
    try {
        script = ParseScript(fuzz::ToString(data, size));
    } catch (const std::runtime_error&) {
        return; // the parser's own refusal
    }
    FUZZ_ASSERT(ParseScript(FormatScript(script)) == script);
    ScriptToAsmStr(script, true);
}
