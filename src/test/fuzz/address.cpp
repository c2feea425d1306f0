// Address texts as users and RPC clients type them: Base58, Base58Check, cash addresses and the destination
// reader that accepts both forms. Whatever decodes encodes to a text that decodes to the same value.
#include "test/fuzz/fuzz.h"

#include "consensus/chainparams.h"
#include "key/base58.h"
#include "key/cashaddr.h"
#include "key/cashaddrenc.h"
#include "key/dstencode.h"

static void Initialize() { SelectParams("regtest"); }

FUZZ_TARGET_INIT(address, Initialize)
{
    const std::string str = fuzz::ToString(data, size);

    std::vector<unsigned char> vch;
    if (DecodeBase58(str, vch)) {
        std::vector<unsigned char> vchAgain;
        FUZZ_ASSERT(DecodeBase58(EncodeBase58(vch), vchAgain) && vchAgain == vch);
    }
    if (DecodeBase58Check(str, vch)) {
        std::vector<unsigned char> vchAgain;
        FUZZ_ASSERT(DecodeBase58Check(EncodeBase58Check(vch), vchAgain) && vchAgain == vch);
    }

    const auto decoded = cashaddr::Decode(str, Params().CashAddrPrefix());
    if (!decoded.first.empty()) {
        const auto again = cashaddr::Decode(cashaddr::Encode(decoded.first, decoded.second), "");
        FUZZ_ASSERT(again == decoded);
    }

    const CTxDestination dest = DecodeDestination(str, Params());
    if (IsValidDestination(dest)) {
        FUZZ_ASSERT(DecodeDestination(EncodeLegacyAddr(dest, Params()), Params()) == dest);
        FUZZ_ASSERT(DecodeDestination(EncodeCashAddr(dest, Params()), Params()) == dest);
    }
}
