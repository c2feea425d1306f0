// The RPC argument readers: amounts, hashes and hex data, given the input as a JSON string and, when it parses, as
// the JSON value it is. They return a value or throw a JSON-RPC error; a value they return reads back the same from
// its own text.
#include "test/fuzz/fuzz.h"

#include "primitives/amount.h"
#include "rpc/util.h"
#include "util/utilstrencodings.h"

#include <univalue.h>

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string str)
{
    std::transform(str.begin(), str.end(), str.begin(), [](unsigned char c) { return std::tolower(c); });
    return str;
}

void Check(const UniValue& value)
{
    try {
        const CAmount amount = AmountFromValue(value, true);
        FUZZ_ASSERT(amount >= 0);
        FUZZ_ASSERT(AmountFromValue(ValueFromAmount(amount), true) == amount);
    } catch (const UniValue&) {
    }
    try {
        const uint256 hash = ParseHashV(value, "hash");
        FUZZ_ASSERT(hash.GetHex() == Lower(value.get_str()));
    } catch (const UniValue&) {
    }
    try {
        const std::vector<unsigned char> vch = ParseHexV(value, "data");
        FUZZ_ASSERT(HexStr(vch) == Lower(value.get_str()));
    } catch (const UniValue&) {
    }
}

} // namespace

FUZZ_TARGET(rpc_args)
{
    const std::string str = fuzz::ToString(data, size);
    Check(UniValue(str));
    UniValue value;
    if (value.read(str)) {
        Check(value);
        if (value.isArray() || value.isObject())
            for (const UniValue& element : value.getValues())
                Check(element);
    }
}
