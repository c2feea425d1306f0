// Entry point of the unit-test binary.
#include "init/init_wallet.h"
#include "util/logging.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // No test opens debug.log unless it asks for it; without this every log line of the run
    // would wait in memory for a file that never opens.
    fPrintToDebugLog = false;
    // The command tables of the tests find the wallet a test publishes, as the node's table does.
    ConnectWalletToRPC();
    return RUN_ALL_TESTS();
}
