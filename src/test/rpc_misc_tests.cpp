#include "rpc/misc.h"

#include "consensus/chainparams.h"
#include "crypto/sha256.h"
#include "node/validation.h"
#include "rpc/protocol.h"
#include "rpc/server.h"
#include "test/exception_test_util.h"
#include "util/chainparamsbase.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <univalue.h>

namespace {

// A miscellaneous command of a table of the test's own, run past the table's checks of its parameters, so that
// the handler's own errors reach the test as they are thrown.
std::function<UniValue(const UniValue&)> MiscHandler(const std::string& name)
{
    static CRPCTable table;
    static const bool fRegistered = (RegisterMiscRPCCommands(table), true);
    (void)fRegistered;
    const CRPCCommand* pcmd = table[name];
    if (!pcmd) return nullptr;
    return [pcmd](const UniValue& params) { return pcmd->call(params); };
}

UniValue Params1(const UniValue& v)
{
    UniValue params(UniValue::VARR);
    params.push_back(v);
    return params;
}

// The message hash is double SHA-256 over the magic and the message, each behind its CompactSize length; lengths
// from 253 on take the marker and two little-endian bytes.
TEST(RPCMiscTest, SignedMessageHashFraming)
{
    for (size_t nLength : {0u, 5u, 252u, 253u, 300u, 70000u}) {
        const std::string strMessage(nLength, 'm');
        std::vector<unsigned char> vch;
        vch.push_back(static_cast<unsigned char>(strMessageMagic.size()));
        vch.insert(vch.end(), strMessageMagic.begin(), strMessageMagic.end());
        if (nLength < 253) {
            vch.push_back(static_cast<unsigned char>(nLength));
        } else if (nLength <= 0xffff) {
            vch.insert(vch.end(),
                       {253, static_cast<unsigned char>(nLength & 0xff), static_cast<unsigned char>(nLength >> 8)});
        } else {
            vch.insert(vch.end(), {254, static_cast<unsigned char>(nLength & 0xff),
                                   static_cast<unsigned char>((nLength >> 8) & 0xff),
                                   static_cast<unsigned char>((nLength >> 16) & 0xff), 0});
        }
        vch.insert(vch.end(), strMessage.begin(), strMessage.end());
        unsigned char first[CSHA256::OUTPUT_SIZE];
        uint256 want;
        CSHA256().Write(vch.data(), vch.size()).Finalize(first);
        CSHA256().Write(first, sizeof(first)).Finalize(want.begin());
        EXPECT_EQ(SignedMessageHash(strMessage), want) << "length " << nLength;
    }
    EXPECT_EQ(strMessageMagic, "SabreLon Signed Message:\n");
}

// Only a network that mines on demand lets the clock be set, and the refusal comes before the parameter is read.
TEST(RPCMiscTest, SetMockTimeOnlyOnRegtest)
{
    const auto setmocktime = MiscHandler("setmocktime");
    ASSERT_NE(setmocktime, nullptr);
    for (const std::string& strNetwork : {CBaseChainParams::MAIN, CBaseChainParams::TESTNET}) {
        SelectParams(strNetwork);
        EXPECT_EQ(ThrownMessage<std::runtime_error>([&] { setmocktime(Params1(UniValue("not a number"))); }),
                  "setmocktime for regression testing (-regtest mode) only")
            << strNetwork;
    }

    SelectParams(CBaseChainParams::REGTEST);
    try {
        setmocktime(Params1(UniValue("1")));
        ADD_FAILURE() << "a string was taken";
    } catch (const UniValue& error) {
        EXPECT_EQ(find_value(error, "code").get_int(), RPCERR_TYPE);
        EXPECT_EQ(find_value(error, "message").get_str(), "Expected type number, got string");
    }
    setmocktime(Params1(UniValue(int64_t(2000000000))));
    EXPECT_EQ(GetTime(), 2000000000);
    setmocktime(Params1(UniValue(0)));
    EXPECT_NE(GetTime(), 2000000000);
    SelectParams(CBaseChainParams::MAIN);
}

} // namespace
