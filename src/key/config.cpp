/*
 * Holds the single GlobalConfig and takes its chain parameters from Params().
 */
#include "key/config.h"

#include "consensus/chainparams.h"

const CChainParams& GlobalConfig::GetChainParams() const { return Params(); }

namespace {
GlobalConfig gConfig;
} // namespace

Config& GetConfig() { return gConfig; }
