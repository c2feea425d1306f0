/*
 * Pins the built-in settings of the main, test and regtest networks to literal values, so a
 * changed constant fails here. Genesis blocks are checked twice: against stored hashes, and
 * against a Python script that hashes the same bytes independently. The other tests cover ports,
 * prefixes, target limits, seeds, timed protocol switches, a version-bits deployment and the
 * development fund. The selected network and regtest's deployment window are shared by the whole
 * process, so tests select what they need and the window is put back after its override.
 */
#include "consensus/chainparams.h"

#include "consensus/chainparamsseeds.h"
#include "key/base58.h"
#include "primitives/streams.h"
#include "test/command_test_util.h"
#include "test/serialize_test_util.h"
#include "util/arith_uint256.h"
#include "util/chainparamsbase.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One row for each network, shared by the two genesis tests. Both hashes are in display order, the
// reverse of their byte order in memory.
struct GenesisCase {
    const char* pszChain;
    const char* pszHash;
    const char* pszMerkleRoot;
    uint32_t nTime;
    uint32_t nNonce;
    uint32_t nBits;
};

// Main and test have the same coinbase, including its time, and therefore the same root; their
// headers differ in nonce and bits. Regtest's coinbase has another time, which changes its root.
const char* const MERKLE_MAIN_TEST = "9dd1cd781fbbf2739b0e430e956e808c9e7751aa4c5eeb84fb675af0c2ad14fa";
const GenesisCase GENESIS_CASES[] = {
    {"main", "00000fa4edca746cef5d3e903ca8691f3fa9602e6055e351a53be2e109f9a4e3", MERKLE_MAIN_TEST, 1696771811, 1010055,
     0x1e0fffff},
    {"test", "000054c3da7d354fe66c0c06631682051282f40f8ee0b0815c5e120766112f6a", MERKLE_MAIN_TEST, 1696771811, 73218,
     0x1f00ffff},
    {"regtest", "8d820c891d0e256bef46d86cd6804e16c1461a0e49adadbe7b0f86c83238c99b",
     "ef78ffbb70fb6d35f10f212d98e8a9703c669887bd0a10c1b876a0bd08c90141", 1393221600, 216178, 0x1f00ffff},
};

// For each "header coinbase" pair of hex texts: the coinbase's SHA-256d and the header's hash (scrypt
// up to version 6, SHA-256d above), both in display order, as the system python computes them; "bad"
// when the header does not commit to the coinbase.
std::vector<std::string> PythonGenesisHashes(const std::vector<std::pair<std::string, std::string>>& vIn)
{
    // The script is passed in single quotes, so its own strings must use double quotes. Header
    // bytes 0 to 3 are the version, which picks the hash function, and bytes 36 to 67, after the
    // version and the 32-byte parent hash, are the Merkle root. With one transaction the root is
    // simply that transaction's hash. Scrypt takes the header as both password and salt.
    std::string strCommand = std::string(CORVANE_TEST_PYTHON) +
                             " -c 'import hashlib, sys\n"
                             "d = lambda x: hashlib.sha256(hashlib.sha256(x).digest()).digest()\n"
                             "a = sys.argv[1:]\n"
                             "for h, c in zip(a[0::2], a[1::2]):\n"
                             "    h, c = bytes.fromhex(h), bytes.fromhex(c)\n"
                             "    v = int.from_bytes(h[:4], \"little\", signed=True)\n"
                             "    s = hashlib.scrypt(h, salt=h, n=1024, r=1, p=1, dklen=32) if v <= 6 else d(h)\n"
                             "    ok = len(h) == 80 and h[36:68] == d(c)\n"
                             "    print(d(c)[::-1].hex(), s[::-1].hex() if ok else \"bad\")'";
    // Header and coinbase alternate as arguments, and the script splits them again by even and odd
    // position. They are hex digits only, so they need no quoting.
    for (const auto& in : vIn)
        strCommand += " " + in.first + " " + in.second;
    // The script prints one line for each pair, root then block hash. The caller compares the line
    // count first, so a failed run isn't mistaken for a wrong hash.
    return CommandOutputLines(strCommand);
}

} // namespace

// The names are exact: "test" selects a network and "testnet" throws.
TEST(ChainParamsTest, NamesSelectNetworks)
{
    for (const char* pszChain : {"main", "test", "regtest"}) {
        EXPECT_EQ(Params(pszChain).NetworkId(), pszChain);
    }
    EXPECT_THROW(Params("testnet"), std::runtime_error);

    SelectParams("regtest");
    // Addresses are compared, not values: the selection must be the same object that a lookup by
    // name returns. SelectParams has to move the base parameters along with the full ones.
    EXPECT_EQ(&Params(), &Params("regtest"));
    EXPECT_EQ(&BaseParams(), &BaseParams("regtest"));
    // An unknown name changes neither selection.
    EXPECT_THROW(SelectParams("testnet"), std::runtime_error);
    EXPECT_EQ(&Params(), &Params("regtest"));
    EXPECT_EQ(&BaseParams(), &BaseParams("regtest"));
    // The selection outlives the test, so main is selected again at the end.
    SelectParams("main");
}

// Each genesis block: its hash and root, its one 101-byte coinbase, and the checkpoints that name it.
TEST(ChainParamsTest, GenesisBlocks)
{
    // The script is 00 (an empty push), 01 2a (a push of one byte) and 21 (a push of 0x21 = 33
    // bytes), followed by the 33 characters of text: 37 bytes in all.
    const std::string strScriptSig = "00012a21" + HexStr(std::string("So sad to code on Valentine's Day"));
    for (const GenesisCase& c : GENESIS_CASES) {
        SCOPED_TRACE(c.pszChain);
        const CChainParams& params = Params(c.pszChain);
        const CBlock& genesis = params.GenesisBlock();
        EXPECT_EQ(genesis.GetHash().GetHex(), c.pszHash);
        // The consensus copy of the hash is a separate field and must agree with the block itself.
        EXPECT_EQ(params.GetConsensus().hashGenesisBlock, genesis.GetHash());
        EXPECT_EQ(genesis.hashMerkleRoot.GetHex(), c.pszMerkleRoot);
        EXPECT_EQ(genesis.nVersion, 1);
        EXPECT_TRUE(genesis.hashPrevBlock.IsNull());
        EXPECT_EQ(genesis.nTime, c.nTime);
        EXPECT_EQ(genesis.nNonce, c.nNonce);
        EXPECT_EQ(genesis.nBits, c.nBits);
        EXPECT_TRUE(genesis.vchBlockSig.empty());

        // Asserted because the next line takes element 0; the same holds for the outputs further
        // down.
        ASSERT_EQ(genesis.vtx.size(), 1u);
        const CTransaction& coinbase = genesis.vtx[0];
        // The size adds up as 4 version, 4 time, 1 input count, 36 outpoint, 1 + 37 script, 4
        // sequence, 1 output count, 8 value, 1 empty script and 4 lock time = 101. The time inside
        // the transaction accounts for four of these bytes.
        EXPECT_EQ(SerializedBytes(coinbase).size(), 101u);
        EXPECT_TRUE(coinbase.IsCoinBase());
        EXPECT_EQ(coinbase.nTime, c.nTime);
        EXPECT_EQ(HexStr(coinbase.vin[0].scriptSig), strScriptSig);
        ASSERT_EQ(coinbase.vout.size(), 1u);
        EXPECT_TRUE(coinbase.vout[0].IsEmpty());
    }
    const MapCheckpoints& main = Params("main").Checkpoints().checkpointsByHeight;
    ASSERT_EQ(main.size(), 2u);
    EXPECT_EQ(main.at(0), Params("main").GenesisBlock().GetHash());
    // Height 500 is also main's last proof-of-work height, as the network table below expects.
    EXPECT_EQ(main.at(500).GetHex(), "b8cdca879671881ff5b30a873f6a5aec4fac38bd41d709a657a0f6dfa5089d09");
    const MapCheckpoints& test = Params("test").Checkpoints().checkpointsByHeight;
    ASSERT_EQ(test.size(), 1u);
    EXPECT_EQ(test.at(0), Params("test").GenesisBlock().GetHash());
    EXPECT_TRUE(Params("regtest").Checkpoints().checkpointsByHeight.empty());
}

// The header and coinbase bytes hash to the same root and block hash in python; only main's genesis
// meets its own target.
TEST(ChainParamsTest, GenesisHashesAgreeWithPython)
{
    std::vector<std::pair<std::string, std::string>> vIn;
    for (const GenesisCase& c : GENESIS_CASES) {
        const CBlock& genesis = Params(c.pszChain).GenesisBlock();
        // Both sides serialize the live objects, so Python sees the bytes the program would hash
        // and not the literals of the table.
        vIn.emplace_back(HexStr(SerializedBytes(genesis.GetBlockHeader())), HexStr(SerializedBytes(genesis.vtx[0])));
    }
    const std::vector<std::string> vOut = PythonGenesisHashes(vIn);
    // A missing or failing Python gives another number of lines; stopping here keeps the loop from
    // indexing past the results.
    ASSERT_EQ(vOut.size(), vIn.size()) << "python failed";
    for (size_t i = 0; i < vOut.size(); i++) {
        const GenesisCase& c = GENESIS_CASES[i];
        EXPECT_EQ(vOut[i], std::string(c.pszMerkleRoot) + " " + c.pszHash) << c.pszChain;

        arith_uint256 target;
        target.SetCompact(c.nBits);
        // Main's bits 0x1e0fffff expand to a target starting 00000fffff, and its hash 00000fa4
        // lies below it. Test's target starts 0000ffff and its hash 000054c3 is below that too.
        // Regtest has the same target, but its hash starts 8d82, so it is the one network expected
        // to miss.
        const bool fMeetsTarget = UintToArith256(Params(c.pszChain).GenesisBlock().GetPoWHash()) <= target;
        EXPECT_EQ(fMeetsTarget, std::string(c.pszChain) != "regtest") << c.pszChain;
    }
}

// What peers, files, addresses and the limits of the targets tell the networks apart by.
TEST(ChainParamsTest, NetworkValues)
{
    // The prefixes are single bytes for addresses and four bytes for extended keys. nPowLimitBits
    // is an exponent: the limit is 2^n - 1.
    struct Case {
        const char* pszChain;
        const char* pszMagic;
        int nPort;
        unsigned char nPubkey, nScript, nSecret;
        const char* pszExtPublic;
        const char* pszExtSecret;
        const char* pszCashAddr;
        int nPowLimitBits;
        int64_t nTargetSpacingV1, nTargetSpacing;
        int nLastPowHeight, nCoinMaturity, nMaxReorgDepth;
    };
    // Test and regtest share their address bytes, while regtest has main's extended key prefixes,
    // so those prefixes alone don't identify a network. Test's last proof-of-work height is the
    // largest 32-bit int, which no int height can exceed.
    const Case cases[] = {
        {"main", "e7e3e2e1", 31242, 43, 44, 171, "0488b21e", "0488ade4", "corvane", 236, 60, 60, 500, 100, 500},
        {"test", "cdf2c0ef", 25714, 111, 196, 239, "043587cf", "04358394", "corvtest", 240, 60, 64, 2147483647, 10,
         500},
        {"regtest", "70352206", 35714, 111, 196, 239, "0488b21e", "0488ade4", "corvreg", 240, 64, 64, 1000, 10, 50},
    };
    const arith_uint256 one(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszChain);
        const CChainParams& params = Params(c.pszChain);
        const Consensus::Params& consensus = params.GetConsensus();
        EXPECT_EQ(HexStr(params.MessageStart(), params.MessageStart() + MESSAGE_START_SIZE), c.pszMagic);
        EXPECT_EQ(params.DefaultP2pPort(), c.nPort);
        EXPECT_EQ(params.AddressPrefix(PREFIX_PUBKEY_ADDRESS), std::vector<unsigned char>{c.nPubkey});
        EXPECT_EQ(params.AddressPrefix(PREFIX_SCRIPT_ADDRESS), std::vector<unsigned char>{c.nScript});
        EXPECT_EQ(params.AddressPrefix(PREFIX_SECRET_KEY), std::vector<unsigned char>{c.nSecret});
        EXPECT_EQ(HexStr(params.AddressPrefix(PREFIX_EXT_PUBLIC_KEY)), c.pszExtPublic);
        EXPECT_EQ(HexStr(params.AddressPrefix(PREFIX_EXT_SECRET_KEY)), c.pszExtSecret);
        EXPECT_EQ(params.CashAddrPrefix(), c.pszCashAddr);

        // With 236 bits the limit has 256 - 236 = 20 leading zero bits and its compact form is
        // 0x1e0fffff; with 240 it has 16 and the form is 0x1f00ffff. These are the bits of the
        // genesis blocks above. The parentheses matter, because subtraction binds tighter than the
        // shift.
        EXPECT_EQ(UintToArith256(consensus.powTargetLimit), (one << c.nPowLimitBits) - one);
        EXPECT_EQ(UintToArith256(consensus.posTargetLimit), (one << 236) - one);
        // The second stake limit is the lower one: 2^208 against 2^236 makes the easiest target
        // 2^28 times smaller.
        EXPECT_EQ(UintToArith256(consensus.posTargetLimitV2), (one << 208) - one);
        EXPECT_EQ(consensus.nTargetSpacingV1, c.nTargetSpacingV1);
        EXPECT_EQ(consensus.nTargetSpacing, c.nTargetSpacing);
        // The timespan holds a whole number of blocks at either spacing: 16 of 60 seconds or 15 of
        // 64.
        EXPECT_EQ(consensus.nTargetTimespan, 960);
        EXPECT_EQ(consensus.nLastPowHeight, c.nLastPowHeight);
        EXPECT_EQ(consensus.nCoinMaturity, c.nCoinMaturity);
        EXPECT_EQ(consensus.nMaxReorgDepth, c.nMaxReorgDepth);
        // The mask 15 covers the low four bits of a time, so times with those bits clear are 16
        // seconds apart.
        EXPECT_EQ(consensus.nStakeTimeMask, 15);
        EXPECT_EQ(consensus.nBip34Height, -1);

        // Built-in peers listen on the network's own port.
        for (const FixedSeedSpec& seed : params.FixedSeeds())
            EXPECT_EQ(seed.port, c.nPort);
    }
}

// Only main has DNS seeds: seed1 to seed8 under the deployment's domain, which labels each.
TEST(ChainParamsTest, DNSSeeds)
{
    // The size is asserted before the loop, and the index gives the host number: element 0 is
    // seed1 and element 7 is seed8.
    const std::vector<CDNSSeedData>& vSeeds = Params("main").DNSSeeds();
    ASSERT_EQ(vSeeds.size(), 8u);
    for (size_t i = 0; i < vSeeds.size(); i++) {
        EXPECT_EQ(vSeeds[i].name, MAIN_DNS_SEED_DOMAIN);
        EXPECT_EQ(vSeeds[i].host, "seed" + std::to_string(i + 1) + "." + MAIN_DNS_SEED_DOMAIN);
        EXPECT_FALSE(vSeeds[i].fFiltersServiceBits);
    }
    // For test and regtest the list must exist but be empty. Regtest has no fixed seeds either, so
    // its port check above runs over nothing.
    EXPECT_TRUE(Params("test").DNSSeeds().empty());
    EXPECT_TRUE(Params("regtest").DNSSeeds().empty());
    EXPECT_TRUE(Params("regtest").FixedSeeds().empty());
}

// Every switch is off at its own time and on one second later, and off at its exempt time on every
// network, also where that time lies after the switch.
TEST(ChainParamsTest, ProtocolSwitches)
{
    // Pointers to members let one loop run the same checks on each switch: fn picks the predicate
    // and pnTime the field it reads.
    typedef bool (Consensus::Params::*Predicate)(int64_t) const;
    struct Switch {
        const char* pszName;
        Predicate fn;
        int64_t Consensus::Params::*pnTime;
        int64_t nExempt;
    };
    // The order here is the order of the columns in nSwitchTimes below; the two are matched by
    // index alone.
    const Switch switches[] = {
        {"V1 retarget fix", &Consensus::Params::IsProtocolV1RetargetFixed,
         &Consensus::Params::nProtocolV1RetargetFixTime, 1395631999},
        {"V2", &Consensus::Params::IsProtocolV2, &Consensus::Params::nProtocolV2Time, 1407053678},
        {"V3", &Consensus::Params::IsProtocolV3, &Consensus::Params::nProtocolV3Time, 1444028400},
        {"V4", &Consensus::Params::IsProtocolV4, &Consensus::Params::nProtocolV4Time, 1667779200},
    };
    struct Network {
        const char* pszChain;
        int64_t nSwitchTimes[4];
    };
    // On main the first three switches are one second apart, starting at the genesis time, so
    // genesis itself comes before them and a block three seconds later has all three on.
    const Network networks[] = {
        {"main", {1696771811, 1696771812, 1696771813, 4102437600}},
        {"test", {1696771811, 1696771812, 1696771813, 1667779200}},
        {"regtest", {1395631999, 1407053625, 1444028400, 4102437600}},
    };
    for (const Network& net : networks) {
        const Consensus::Params& consensus = Params(net.pszChain).GetConsensus();
        for (int i = 0; i < 4; i++) {
            const Switch& sw = switches[i];
            SCOPED_TRACE(std::string(net.pszChain) + " " + sw.pszName);
            const int64_t nSwitch = net.nSwitchTimes[i];
            EXPECT_EQ(consensus.*sw.pnTime, nSwitch);
            EXPECT_FALSE((consensus.*sw.fn)(nSwitch - 1));
            // The comparison is strict: a block stamped exactly at the switch time still follows
            // the old rules.
            EXPECT_FALSE((consensus.*sw.fn)(nSwitch));
            EXPECT_TRUE((consensus.*sw.fn)(nSwitch + 1));
            EXPECT_FALSE((consensus.*sw.fn)(sw.nExempt));
            // An exempt time at or before the switch is off anyway, and its neighbours would say
            // nothing new. In this table V2 and V4 on regtest pass the condition: V2 starts after
            // 1407053625, so 1407053677 and 1407053679 are on while 1407053678 between them is
            // off.
            if (sw.nExempt > nSwitch) {
                EXPECT_TRUE((consensus.*sw.fn)(sw.nExempt - 1));
                EXPECT_TRUE((consensus.*sw.fn)(sw.nExempt + 1));
            }
        }
    }
    // The fourth switch: off on main and regression test until the end of 2099 (here the last second
    // of 2098), on test for every block from genesis on.
    const int64_t nEnd2098 = 4070908799;
    EXPECT_FALSE(Params("main").GetConsensus().IsProtocolV4(nEnd2098));
    EXPECT_FALSE(Params("regtest").GetConsensus().IsProtocolV4(nEnd2098));
    // Test's switch time 1667779200 is earlier than its genesis time 1696771811, which is what
    // puts the whole chain under the fourth switch.
    EXPECT_TRUE(Params("test").GetConsensus().IsProtocolV4(Params("test").GenesisBlock().nTime));
}

// The override moves only the regression test's window, and only of the deployment named.
TEST(ChainParamsTest, RegtestDeploymentOverride)
{
    // The starting values are checked on each network first, so that the later comparison proves a
    // change on regtest and none elsewhere.
    for (const char* pszChain : {"main", "test", "regtest"}) {
        const Consensus::VersionBitsDeploymentParams& dep =
            Params(pszChain).GetConsensus().deployments[Consensus::DEPLOYMENT_TESTDUMMY];
        EXPECT_EQ(dep.nBit, 28) << pszChain;
        EXPECT_EQ(dep.nStartTime, 1199145601) << pszChain;
        EXPECT_EQ(dep.nTimeout, 1230767999) << pszChain;
    }
    // This writes into the regtest parameters shared by the process, not into a copy.
    UpdateRegtestBIP9Parameters(Consensus::DEPLOYMENT_TESTDUMMY, 0, 999999999999LL);
    const Consensus::VersionBitsDeploymentParams& reg =
        Params("regtest").GetConsensus().deployments[Consensus::DEPLOYMENT_TESTDUMMY];
    // The bit number is not an argument of the override and must stay as it was.
    EXPECT_EQ(reg.nBit, 28);
    EXPECT_EQ(reg.nStartTime, 0);
    EXPECT_EQ(reg.nTimeout, 999999999999LL);
    for (const char* pszChain : {"main", "test"}) {
        const Consensus::VersionBitsDeploymentParams& dep =
            Params(pszChain).GetConsensus().deployments[Consensus::DEPLOYMENT_TESTDUMMY];
        EXPECT_EQ(dep.nStartTime, 1199145601) << pszChain;
        EXPECT_EQ(dep.nTimeout, 1230767999) << pszChain;
    }
    // Puts the original window back, because later tests in the same process read the same object.
    UpdateRegtestBIP9Parameters(Consensus::DEPLOYMENT_TESTDUMMY, 1199145601, 1230767999);
}

namespace {

// A network's parameters with another development-fund list.
class CFundParams : public CChainParams
{
public:
    // The base is copied and only the copy's list is replaced, so the network's shared parameters
    // stay untouched.
    CFundParams(const CChainParams& base, const std::vector<std::string>& vAddresses) : CChainParams(base)
    {
        devFundAddresses = vAddresses;
    }
};

} // namespace

// The first listed address pays, decoded under the selected network; anything else pays nothing.
TEST(ChainParamsTest, DevelopmentFundScript)
{
    // Decoding uses the selected network, not the object the script is asked of, so main must be
    // selected before the cases run.
    SelectParams("main");
    const CKeyID keyId(uint160(std::vector<unsigned char>(20, 0x5c)));
    const CScriptID scriptId(uint160(std::vector<unsigned char>(20, 0xa3)));
    // The addresses are encoded here from known hashes, so the expected scripts can be built from
    // the same 20 bytes.
    const std::string strKey = EncodeLegacyAddr(keyId, Params("main"));
    const std::string strScript = EncodeLegacyAddr(scriptId, Params("main"));
    const std::string strKeyHash = HexStr(keyId.begin(), keyId.end());
    struct Case {
        std::vector<std::string> vAddresses;
        std::string strScriptHex;
    };
    // A key address gives the pay-to-pubkey-hash form: 76 a9 14, the 20 bytes, 88 ac. A script
    // address gives a9 14, the 20 bytes, 87. The second case lists both and expects the key's
    // script alone. A test address starts with prefix 111 where main has 43, so it yields no
    // script, just like text that isn't an address.
    const Case cases[] = {
        {{}, ""},
        {{strKey, strScript}, "76a914" + strKeyHash + "88ac"},
        {{strScript}, "a914" + HexStr(scriptId.begin(), scriptId.end()) + "87"},
        {{EncodeLegacyAddr(keyId, Params("test"))}, ""},
        {{"not an address"}, ""},
    };
    for (const Case& c : cases) {
        const CFundParams params(Params("main"), c.vAddresses);
        // The address is returned as listed, even when it can't be decoded; only the script goes
        // empty. An empty list gives an empty text, which keeps the lookup of a first element from
        // failing.
        EXPECT_EQ(params.GetDevFundAddress(), c.vAddresses.empty() ? "" : c.vAddresses[0]);
        EXPECT_EQ(HexStr(params.GetDevRewardScript()), c.strScriptHex) << params.GetDevFundAddress();
    }

    // As shipped no network has a fund address; regression test never has one.
    EXPECT_TRUE(Params("regtest").DevFundAddresses().empty());
    EXPECT_EQ(Params("test").DevFundAddresses(), Params("main").DevFundAddresses());
    // The selection has to follow the network being asked, for the same reason as at the top of
    // the test.
    SelectParams("test");
    EXPECT_TRUE(Params("test").GetDevRewardScript().empty());
}
