// Test fixture that sends the log to standard output without timestamps, so a test can
// capture exactly what was logged; the switches are restored afterwards.
#ifndef CORVANE_TEST_LOG_CAPTURE_H
#define CORVANE_TEST_LOG_CAPTURE_H

#include "util/logging.h"

#include <gtest/gtest.h>

class ConsoleLogFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fPrintToConsole = true;
        fLogTimestamps = false;
    }
    void TearDown() override
    {
        fPrintToConsole = false;
        fLogTimestamps = true;
    }
};

#endif // CORVANE_TEST_LOG_CAPTURE_H
