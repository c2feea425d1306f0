// The mining commands: block templates for outside miners and the checks of their blocks, the node's own
// proof-of-work generation, transaction prioritisation, the mining summary and the fee and priority estimates.
// The template cache is shared by all callers under cs_main.
#ifndef CORVANE_RPC_MINING_H
#define CORVANE_RPC_MINING_H

#include "util/sync.h"

#include <cstdint>

class CRPCTable;

extern CCriticalSection cs_main;

// The network's stake weight estimated from the difficulties and time spans of the last 72 pairs of proof-of-stake
// blocks on the active chain; 0 without two such blocks or when their times do not move.
double GetPoSKernelPS() EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The "netstakeweight" of getstakinginfo: the estimate above times 1.1429, truncated. A negative estimate (stake
// times running backwards) shows as 0 and one beyond the 64-bit range as the largest value, never a wrapped one.
uint64_t NetStakeWeight(double dKernelPS);

// The "expectedtime" of a staking wallet: seconds until it can expect a stake, from the network's stake weight and
// its own (which is not 0 while it stakes), truncated.
uint64_t ExpectedStakeTime(uint64_t nNetworkWeight, uint64_t nWeight);

// Adds the mining commands to the table (before the server starts; names already present keep their rows).
void RegisterMiningRPCCommands(CRPCTable& t);

#endif // CORVANE_RPC_MINING_H
