// Entry point of the unit-test binary.
#include "util/logging.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // No test opens debug.log unless it asks for it; without this every log line of the run
    // would wait in memory for a file that never opens.
    fPrintToDebugLog = false;
    return RUN_ALL_TESTS();
}
