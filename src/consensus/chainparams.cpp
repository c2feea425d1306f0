/*
 * Builds one parameter object for each of three networks and hands out the one selected at
 * start-up. Each constructor takes the shared consensus values, sets its own, and makes a genesis
 * block whose hash then goes into the consensus rules. The objects live in function-local statics,
 * all built during static initialisation, and pCurrentParams merely points at one of them.
 * SelectParams must therefore run before Params() without an argument, while Params(chain) works
 * at any time. The regression-test object alone is handed out as mutable, for the two update
 * functions at the end.
 */
#include "consensus/chainparams.h"

#include "script/standard.h"

#include "consensus/chainparamsseeds.h"
#include "primitives/merkle.h"
#include "util/chainparamsbase.h"
#include "util/tinyformat.h"

#include <cassert>
#include <cstring>
#include <stdexcept>

namespace {

// Target limits: 2^236 - 1, 2^240 - 1 and 2^208 - 1.
const char* const TARGET_LIMIT_236 = "00000fffffffffffffffffffffffffffffffffffffffffffffffffffffffffff";
const char* const TARGET_LIMIT_240 = "0000ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff";
// Twelve of the 64 hex digits are zero, which leaves 52 * 4 = 208 one bits. As plain pointers to
// literals, these limits are ready before any static initialiser runs, so a constructor called
// early from another file can already parse them.
const char* const TARGET_LIMIT_208 = "000000000000ffffffffffffffffffffffffffffffffffffffffffffffffffff";

// The test deployment's window, on every network until start-up overrides it on regression test.
const Consensus::VersionBitsDeploymentParams TEST_DEPLOYMENT = {28, 1199145601, 1230767999};

// Hashed into every network's genesis block through the coinbase: changing one character changes
// the merkle roots and block hashes, and trips the asserts for main and test.
const char* const GENESIS_COINBASE_TEXT = "So sad to code on Valentine's Day";

// One coinbase stamped with the block time: its input script is OP_0, a push of 42 and a push of
// the text; its one output pays nReward to an empty script.
CBlock CreateGenesisBlock(uint32_t nTime, uint32_t nNonce, uint32_t nBits, CAmount nReward)
{
    // strlen leaves out the terminating zero, so the push holds just the 33 characters of the
    // text.
    const std::vector<unsigned char> vchText(GENESIS_COINBASE_TEXT,
                                             GENESIS_COINBASE_TEXT + std::strlen(GENESIS_COINBASE_TEXT));
    CMutableTransaction tx;
    tx.nVersion = 1;
    tx.nTime = nTime;
    tx.vin.emplace_back(COutPoint(), CScript() << OP_0 << std::vector<unsigned char>{42} << vchText);
    tx.vout.emplace_back(nReward, CScript());
    tx.nLockTime = 0;

    CBlock genesis;
    genesis.nVersion = 1;
    genesis.nTime = nTime;
    genesis.nBits = nBits;
    genesis.nNonce = nNonce;
    genesis.vtx.emplace_back(std::move(tx));
    // The root is taken once the coinbase is in vtx, and before any caller asks for the block's
    // hash, which covers the root through the header.
    genesis.hashMerkleRoot = BlockMerkleRoot(genesis);
    return genesis;
}

// An empty address gives an empty list, not a list holding an empty string, so
// devFundAddresses.empty() tells that there is no fund.
std::vector<std::string> DevFundList()
{
    if (*DEV_FUND_ADDRESS == '\0') return {};
    return {DEV_FUND_ADDRESS};
}

// The consensus values that are the same on every network; each network's constructor sets the rest.
void SetSharedConsensus(Consensus::Params& consensus)
{
    consensus.nBip34Height = -1;
    consensus.deployments[Consensus::DEPLOYMENT_TESTDUMMY] = TEST_DEPLOYMENT;
    consensus.posTargetLimit = uint256S(TARGET_LIMIT_236);
    consensus.posTargetLimitV2 = uint256S(TARGET_LIMIT_208);
    // In seconds: 16 blocks at a spacing of 60, or 15 at a spacing of 64.
    consensus.nTargetTimespan = 960;
    consensus.nStakeTimeMask = 15;
}

class CMainParams : public CChainParams
{
public:
    CMainParams()
    {
        SetSharedConsensus(consensus);
        consensus.nMaxReorgDepth = 500;
        // 95% of the window, rounded up: 0.95 * 2016 = 1915.2.
        consensus.nVersionBitsThreshold = 1916;
        consensus.nVersionBitsWindow = 2016;
        consensus.powTargetLimit = uint256S(TARGET_LIMIT_236);
        consensus.fAllowMinDifficulty = false;
        consensus.nTargetSpacingV1 = 60;
        consensus.fPowFixedTarget = false;
        consensus.fPosFixedTarget = false;
        consensus.nTargetSpacing = 60;
        // This is the genesis block's own time, and the next two switches follow one second apart,
        // so a block dated 1696771814 or later is past all three.
        consensus.nProtocolV1RetargetFixTime = 1696771811;
        consensus.nProtocolV2Time = 1696771812;
        consensus.nProtocolV3Time = 1696771813;
        // 2099: the fourth switch is not yet scheduled on this network.
        consensus.nProtocolV4Time = 4102437600;
        // The checkpoint at height 500 below pins this same block; a change to one calls for a
        // look at the other.
        consensus.nLastPowHeight = 500;
        consensus.nCoinMaturity = 100;
        // Exactly the work of the genesis block: its target is 0xfffff * 2^216, and 2^256 /
        // (target + 1) rounds down to 2^20 + 1 = 0x100001.
        consensus.minChainWork = uint256S("0x100001");

        // These bytes also open the records in the block files, so changing them makes existing
        // data files unrecognisable as well as cutting the node off from its peers.
        messageStart[0] = 0xe7;
        messageStart[1] = 0xe3;
        messageStart[2] = 0xe2;
        messageStart[3] = 0xe1;
        nDefaultP2pPort = 31242;
        nPruneMinHeight = 100000;

        // The arguments are time, nonce, bits and reward. Bits 0x1e0fffff decode to 0xfffff * 2^(8
        // * (30 - 3)), just below 2^236: the proof-of-work limit above in compact form.
        genesis = CreateGenesisBlock(1696771811, 1010055, 0x1e0fffff, 0);
        consensus.hashGenesisBlock = genesis.GetHash();
        assert(consensus.hashGenesisBlock ==
               uint256S("0x00000fa4edca746cef5d3e903ca8691f3fa9602e6055e351a53be2e109f9a4e3"));
        assert(genesis.hashMerkleRoot ==
               uint256S("0x9dd1cd781fbbf2739b0e430e956e808c9e7751aa4c5eeb84fb675af0c2ad14fa"));

        // Every host gets the same label, and fFiltersServiceBits keeps its default of false.
        for (const std::string& strHost : MainDNSSeedHosts())
            dnsSeeds.emplace_back(MAIN_DNS_SEED_DOMAIN, strHost);

        addressPrefixes[PREFIX_PUBKEY_ADDRESS] = {43};
        addressPrefixes[PREFIX_SCRIPT_ADDRESS] = {44};
        addressPrefixes[PREFIX_SECRET_KEY] = {171};
        addressPrefixes[PREFIX_EXT_PUBLIC_KEY] = {0x04, 0x88, 0xB2, 0x1E};
        addressPrefixes[PREFIX_EXT_SECRET_KEY] = {0x04, 0x88, 0xAD, 0xE4};
        cashAddrPrefix = "corvane";
        networkId = "main";

        fixedSeeds = MainFixedSeeds();

        fConsistencyChecksDefault = false;
        fStandardOnly = true;
        fMineOnDemand = false;
        fRpcTestnetField = false;

        // Needs hashGenesisBlock, so it has to come after the genesis block is hashed.
        checkpointTable.checkpointsByHeight = {
            {0, consensus.hashGenesisBlock},
            {500, uint256S("0xb8cdca879671881ff5b30a873f6a5aec4fac38bd41d709a657a0f6dfa5089d09")},
        };
        checkpointTable.nLastCheckpointTime = 1705793460;
        // Heights 0 to 500 hold 501 coinbases, which leaves 10 other transactions. Time and count
        // describe the last entry of the table and must change together with it.
        checkpointTable.nTxCountAtLastCheckpoint = 511;
        checkpointTable.dTxPerDay = 3500.0;

        devFundAddresses = DevFundList();
    }
};

class CTestNetParams : public CChainParams
{
public:
    CTestNetParams()
    {
        SetSharedConsensus(consensus);
        consensus.nMaxReorgDepth = 500;
        // 75% of the window: 0.75 * 2016 = 1512.
        consensus.nVersionBitsThreshold = 1512;
        consensus.nVersionBitsWindow = 2016;
        consensus.powTargetLimit = uint256S(TARGET_LIMIT_240);
        consensus.fAllowMinDifficulty = true;
        consensus.nTargetSpacingV1 = 60;
        consensus.fPowFixedTarget = false;
        consensus.fPosFixedTarget = false;
        consensus.nTargetSpacing = 64;
        consensus.nProtocolV1RetargetFixTime = 1696771811;
        consensus.nProtocolV2Time = 1696771812;
        consensus.nProtocolV3Time = 1696771813;
        // Before the genesis block: the fourth switch holds for every block of this network.
        consensus.nProtocolV4Time = 1667779200;
        // The largest 32-bit int: no nHeight can lie above it, so the proof-of-work phase has no
        // end by height here.
        consensus.nLastPowHeight = 2147483647;
        consensus.nCoinMaturity = 10;
        consensus.minChainWork = uint256S("0x3aaf405e01eda716e7");

        messageStart[0] = 0xcd;
        messageStart[1] = 0xf2;
        messageStart[2] = 0xc0;
        messageStart[3] = 0xef;
        nDefaultP2pPort = 25714;
        nPruneMinHeight = 1000;

        // Bits 0x1f00ffff decode to 0xffff * 2^224, just below this network's limit of 2^240 - 1.
        genesis = CreateGenesisBlock(1696771811, 73218, 0x1f00ffff, 0);
        consensus.hashGenesisBlock = genesis.GetHash();
        assert(consensus.hashGenesisBlock ==
               uint256S("0x000054c3da7d354fe66c0c06631682051282f40f8ee0b0815c5e120766112f6a"));
        // The same root as on main: the coinbase depends on time and reward, which are equal, and
        // not on the nonce or bits, which differ.
        assert(genesis.hashMerkleRoot ==
               uint256S("0x9dd1cd781fbbf2739b0e430e956e808c9e7751aa4c5eeb84fb675af0c2ad14fa"));

        // The list is already empty in a new object; peers for this network come from the fixed
        // seeds below.
        dnsSeeds.clear();

        addressPrefixes[PREFIX_PUBKEY_ADDRESS] = {111};
        addressPrefixes[PREFIX_SCRIPT_ADDRESS] = {196};
        addressPrefixes[PREFIX_SECRET_KEY] = {239};
        addressPrefixes[PREFIX_EXT_PUBLIC_KEY] = {0x04, 0x35, 0x87, 0xCF};
        addressPrefixes[PREFIX_EXT_SECRET_KEY] = {0x04, 0x35, 0x83, 0x94};
        cashAddrPrefix = "corvtest";
        networkId = "test";

        fixedSeeds = TestNetFixedSeeds();

        fConsistencyChecksDefault = false;
        fStandardOnly = true;
        fMineOnDemand = false;
        fRpcTestnetField = true;

        checkpointTable.checkpointsByHeight = {{0, consensus.hashGenesisBlock}};
        checkpointTable.nLastCheckpointTime = 1685643568;
        checkpointTable.nTxCountAtLastCheckpoint = 0;
        checkpointTable.dTxPerDay = 2.0;

        // Main's text, which is not an address of this network: it pays nothing here.
        devFundAddresses = DevFundList();
    }
};

class CRegTestParams : public CChainParams
{
public:
    CRegTestParams()
    {
        SetSharedConsensus(consensus);
        consensus.nMaxReorgDepth = 50;
        // 75% of a window of 144 blocks.
        consensus.nVersionBitsThreshold = 108;
        consensus.nVersionBitsWindow = 144;
        consensus.powTargetLimit = uint256S(TARGET_LIMIT_240);
        consensus.fAllowMinDifficulty = true;
        consensus.nTargetSpacingV1 = 64;
        consensus.fPowFixedTarget = true;
        consensus.fPosFixedTarget = true;
        consensus.nTargetSpacing = 64;
        // The genesis time, 1393221600, lies before all four switches here, so block times decide
        // which rules a test chain runs under.
        consensus.nProtocolV1RetargetFixTime = 1395631999;
        consensus.nProtocolV2Time = 1407053625;
        consensus.nProtocolV3Time = 1444028400;
        consensus.nProtocolV4Time = 4102437600;
        consensus.nLastPowHeight = 1000;
        consensus.nCoinMaturity = 10;
        // Zero, so a chain of any length has enough work.
        consensus.minChainWork = uint256();

        messageStart[0] = 0x70;
        messageStart[1] = 0x35;
        messageStart[2] = 0x22;
        messageStart[3] = 0x06;
        nDefaultP2pPort = 35714;
        nPruneMinHeight = 100000;

        // Its hash does not meet its own target; the genesis block of every network is exempt
        // from the proof-of-work test.
        genesis = CreateGenesisBlock(1393221600, 216178, 0x1f00ffff, 0);
        consensus.hashGenesisBlock = genesis.GetHash();

        dnsSeeds.clear();

        addressPrefixes[PREFIX_PUBKEY_ADDRESS] = {111};
        addressPrefixes[PREFIX_SCRIPT_ADDRESS] = {196};
        addressPrefixes[PREFIX_SECRET_KEY] = {239};
        // Both extended-key prefixes equal main's, whereas the three above equal the test
        // network's, so an extended key's text does not tell this network from main.
        addressPrefixes[PREFIX_EXT_PUBLIC_KEY] = {0x04, 0x88, 0xB2, 0x1E};
        addressPrefixes[PREFIX_EXT_SECRET_KEY] = {0x04, 0x88, 0xAD, 0xE4};
        cashAddrPrefix = "corvreg";
        networkId = "regtest";

        fixedSeeds.clear();

        fConsistencyChecksDefault = true;
        fStandardOnly = false;
        fMineOnDemand = true;
        fRpcTestnetField = false;

        // No checkpoints at all, not even genesis; the time, count and rate are zero.
        checkpointTable = CCheckpointData();
        devFundAddresses.clear();
    }

    // Replaces the whole list, so the last call wins. An empty strAddress still makes
    // GetDevFundAddress return "", as with no entry.
    void SetDevFundAddress(const std::string& strAddress) { devFundAddresses = {strAddress}; }

    // Moves the two times and leaves the deployment's bit as it was. d is used directly as an
    // array index, so it must name a real deployment.
    void UpdateBIP9Parameters(Consensus::DeploymentPos d, int64_t nStartTime, int64_t nTimeout)
    {
        consensus.deployments[d].nStartTime = nStartTime;
        consensus.deployments[d].nTimeout = nTimeout;
    }
};

// Built on first use, so that static initialisers of other files may already ask for them.
const CMainParams& MainParams()
{
    static const CMainParams params;
    return params;
}

const CTestNetParams& TestNetParams()
{
    static const CTestNetParams params;
    return params;
}

CRegTestParams& RegTestParams()
{
    // Not const, unlike the other two. Params("regtest") returns this same object, so references
    // taken earlier see later updates, while copies do not.
    static CRegTestParams params;
    return params;
}

// Built while the program starts in any case: a genesis block that does not hash as it must stops
// the program before anything else runs.
struct CBuildAllParams {
    CBuildAllParams()
    {
        MainParams();
        TestNetParams();
        RegTestParams();
    }
} buildAllParams;

// Borrowed from the statics above and never freed; null until SelectParams runs.
const CChainParams* pCurrentParams = nullptr;

} // namespace

std::string CChainParams::GetDevFundAddress() const
{
    return devFundAddresses.empty() ? std::string() : devFundAddresses.front();
}

const CChainParams& Params()
{
    assert(pCurrentParams);
    return *pCurrentParams;
}

const CChainParams& Params(const std::string& chain)
{
    // Compared as literals: the CBaseChainParams names may not be built yet when a static
    // initialiser of another file calls this.
    if (chain == "main") return MainParams();
    if (chain == "test") return TestNetParams();
    if (chain == "regtest") return RegTestParams();
    throw std::runtime_error(strprintf("%s: Unknown chain %s.", "Params", chain));
}

void SelectParams(const std::string& chain)
{
    SelectBaseParams(chain);
    // The lookup finishes before the assignment, so if it throws, the earlier selection stays.
    // References obtained from Params() before a new selection keep naming the old network.
    pCurrentParams = &Params(chain);
}

// Reaches the regression-test object directly, whichever network is selected, so it may run before
// or after SelectParams.
void UpdateRegtestBIP9Parameters(Consensus::DeploymentPos d, int64_t nStartTime, int64_t nTimeout)
{
    RegTestParams().UpdateBIP9Parameters(d, nStartTime, nTimeout);
}

void UpdateRegtestDevFundAddress(const std::string& strAddress) { RegTestParams().SetDevFundAddress(strAddress); }
