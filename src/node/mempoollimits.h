// The memory pool's limits as the options set them: the pool's memory and age, the package limits of admission
// and the free-relay allowance. Options are read at every call; start-up writes them before other threads run, so
// any thread may call these.
#ifndef CORVANE_NODE_MEMPOOLLIMITS_H
#define CORVANE_NODE_MEMPOOLLIMITS_H

#include <cstdint>
#include <string>

// The package limits of admission: counts include the transaction itself, sizes are in bytes.
struct CPackageLimits {
    uint64_t nAncestorCount;
    uint64_t nAncestorSize;
    uint64_t nDescendantCount;
    uint64_t nDescendantSize;
};

// Each scaled value is the option times its unit, with the option first clamped to the range that
// CheckMempoolLimitOptions accepts, so that no option value can overflow the product.
int64_t GetMempoolSizeLimit(); // bytes
int64_t GetMempoolExpiry();    // seconds
int64_t GetFreeRelayLimit();   // bytes in the decaying window of the free-relay limiter
CPackageLimits GetPackageLimits();

// Start-up's check of these options: false, with the message for InitError in strError, when an option's product
// would not fit, when an option is negative, or when -maxmempool cannot hold 40 packages of -limitdescendantsize.
bool CheckMempoolLimitOptions(std::string& strError);

#endif // CORVANE_NODE_MEMPOOLLIMITS_H
