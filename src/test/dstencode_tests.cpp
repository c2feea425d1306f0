/*
 * Checks the conversion between destinations and address text in both directions. Fixed key and
 * script hashes are encoded in the legacy or the cash form, as a config switch selects, and the
 * text is decoded and compared with the destination it came from. A table of altered spellings and
 * addresses of other networks then shows what the reader refuses. The last test uses the overloads
 * that take no network and so depend on the one chosen by SelectParams.
 */
#include "key/dstencode.h"

#include "consensus/chainparams.h"
#include "key/base58.h"
#include "key/cashaddrenc.h"
#include "key/config.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

const CKeyID keyId(uint160(std::vector<unsigned char>(20, 0x5c)));
const CScriptID scriptId(uint160(std::vector<unsigned char>(20, 0xa3)));

std::string Upper(std::string str)
{
    // The cast keeps a negative char from reaching std::toupper, whose behaviour is undefined for
    // it.
    for (char& c : str)
        c = std::toupper(static_cast<unsigned char>(c));
    return str;
}

} // namespace

// The switch picks the written form; both forms read back on every network.
TEST(DstEncodeTest, SwitchPicksFormAndBothRead)
{
    GlobalConfig config;
    for (const char* pszChain : {"main", "test", "regtest"}) {
        const CChainParams& params = Params(pszChain);
        for (const CTxDestination& dest : {CTxDestination(keyId), CTxDestination(scriptId)}) {
            config.SetCashAddrEncoding(false);
            const std::string strLegacy = EncodeDestination(dest, params, config);
            EXPECT_EQ(strLegacy, EncodeLegacyAddr(dest, params));
            config.SetCashAddrEncoding(true);
            const std::string strCash = EncodeDestination(dest, params, config);
            EXPECT_EQ(strCash, EncodeCashAddr(dest, params));
            // The 1 is the colon. A version byte and a 20-byte hash make 168 bits, which fill 34
            // five-bit characters after padding; 8 checksum characters bring that to 42.
            EXPECT_EQ(strCash.size(), params.CashAddrPrefix().size() + 1 + 42) << strCash;
            EXPECT_EQ(strCash.substr(0, params.CashAddrPrefix().size() + 1), params.CashAddrPrefix() + ":");

            for (const std::string& str : {strLegacy, strCash}) {
                EXPECT_TRUE(DecodeDestination(str, params) == dest) << str;
                EXPECT_TRUE(IsValidDestinationString(str, params)) << str;
            }
            // The switch is still on here, so the empty text is checked with the cash form
            // selected.
            EXPECT_EQ(EncodeDestination(CNoDestination(), params, config), "");
        }
    }
}

// Upper case alone and a missing prefix are read; mixed case and foreign prefixes are not.
TEST(DstEncodeTest, CashAddressSpellings)
{
    const CChainParams& params = Params("main");
    const std::string strCash = EncodeCashAddr(keyId, params);
    const std::string strBody = strCash.substr(strCash.find(':') + 1);
    // One letter of the checksum in upper case.
    std::string strMixed = strCash;
    // Digits have no case, so changing one would leave the text valid; the search skips any at the
    // end.
    const size_t nLetter = strMixed.find_last_not_of("0123456789");
    strMixed[nLetter] = std::toupper(static_cast<unsigned char>(strMixed[nLetter]));
    const struct {
        std::string strText;
        bool fValid;
    } cases[] = {
        {strCash, true},
        {Upper(strCash), true},
        {strBody, true},
        {Upper(strBody), true},
        {strMixed, false},
        {"corvtest:" + strBody, false},
        {EncodeCashAddr(keyId, Params("test")), false},
        {EncodeCashAddr(keyId, Params("regtest")), false},
        {"", false},
        {"corvane:", false},
        {EncodeLegacyAddr(keyId, Params("test")), false},
        {EncodeLegacyAddr(scriptId, Params("test")), false},
    };
    for (const auto& c : cases) {
        const CTxDestination dest = DecodeDestination(c.strText, params);
        EXPECT_EQ(IsValidDestination(dest), c.fValid) << c.strText;
        EXPECT_EQ(IsValidDestinationString(c.strText, params), c.fValid) << c.strText;
        if (c.fValid) {
            EXPECT_TRUE(dest == CTxDestination(keyId)) << c.strText;
        }
    }
}

TEST(DstEncodeTest, SelectedNetworkForms)
{
    SelectParams("test");
    const std::string strLegacy = EncodeDestination(scriptId);
    EXPECT_EQ(strLegacy, EncodeLegacyAddr(scriptId, Params("test")));
    EXPECT_TRUE(IsValidDestinationString(strLegacy));
    EXPECT_TRUE(DecodeDestination(strLegacy) == CTxDestination(scriptId));
    // The same text must fail once the selected network changes. This also leaves main selected,
    // as the selection outlives the test.
    SelectParams("main");
    EXPECT_FALSE(IsValidDestinationString(strLegacy));
}
