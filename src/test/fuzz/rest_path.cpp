// The last part of a REST path, "<param>.<format>", split into the parameter and its data format.
#include "test/fuzz/fuzz.h"

#include "rpc/rest.h"

FUZZ_TARGET(rest_path)
{
    const std::string strReq = fuzz::ToString(data, size);
    std::string strParam;
    const RestDataFormat rf = ParseDataFormat(strParam, strReq);
    // A text that ends in a bare dot has the empty suffix, which names no format either.
    if (rf == RF_UNDEF) {
        FUZZ_ASSERT(strParam == strReq || strParam + "." == strReq);
    } else {
        // The parameter is the text before the last dot.
        FUZZ_ASSERT(strReq.size() > strParam.size() && strReq.compare(0, strParam.size(), strParam) == 0);
        FUZZ_ASSERT(strReq[strParam.size()] == '.');
        FUZZ_ASSERT(strReq.find('.', strParam.size() + 1) == std::string::npos);
    }
}
