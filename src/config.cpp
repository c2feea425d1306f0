/*
 * Provides one shared configuration object that forwards to the selected parameters.
 */
#include "config.h"

#include "chainparams.h"

const CChainParams& GlobalConfig::GetChainParams() const { return Params(); }

namespace {
GlobalConfig gConfig;
} // namespace

Config& GetConfig() { return gConfig; }
