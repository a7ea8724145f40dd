#pragma once
// Tests that read the shared test data skip with the reason when it is absent,
// and fail instead when ZV_REQUIRE_TESTDATA=1 (as CI sets it).

#include <gtest/gtest.h>

#include "support/TestDataDir.h"

// First statement of a test (or SetUp) that reads the shared test data.
#define ZV_NEED_TESTDATA()                                                                  \
    do {                                                                                    \
        if (!::zv::test::testDataPresent()) {                                               \
            if (::zv::test::testDataRequired())                                             \
                FAIL() << "test data not found at " << ::zv::test::testDataDir().string();  \
            GTEST_SKIP() << "test data not found at " << ::zv::test::testDataDir().string(); \
        }                                                                                   \
    } while (0)
