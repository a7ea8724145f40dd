#pragma once
// Tests that read the shared test data skip with the reason when it is absent,
// and fail instead when ZV_REQUIRE_TESTDATA=1 (as CI sets it).
//
// A test reaches the data only through testDataDir(), which fails the test
// that has not passed ZV_NEED_TESTDATA() first: a forgotten guard shows on a
// machine that has the data, not only on a clone without it.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "support/TestDataDir.h"

namespace zv::test::detail {

// The test that last passed the guard with the data present.
inline const ::testing::TestInfo* testDataGuarded = nullptr;

inline bool enterTestData() {
    if (!testDataPresent()) return false;
    testDataGuarded = ::testing::UnitTest::GetInstance()->current_test_info();
    return true;
}

inline void checkTestDataAccess() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test) {
        // Before any test runs (a path kept in a static): no guard can cover it.
        std::fprintf(stderr, "shared test data read outside a test: %s\n", testDataLocation().string().c_str());
        std::abort();
    }
    if (test != testDataGuarded)
        ADD_FAILURE() << test->test_suite_name() << "." << test->name()
                      << " reads the shared test data without ZV_NEED_TESTDATA() first";
}

inline const bool testDataCheckInstalled = (testDataAccessCheck = checkTestDataAccess, true);

}  // namespace zv::test::detail

// First statement of a test (or SetUp) that reads the shared test data.
#define ZV_NEED_TESTDATA()                                                                       \
    do {                                                                                         \
        if (!::zv::test::detail::enterTestData()) {                                              \
            if (::zv::test::testDataRequired())                                                  \
                FAIL() << "test data not found at " << ::zv::test::testDataLocation().string();  \
            GTEST_SKIP() << "test data not found at " << ::zv::test::testDataLocation().string(); \
        }                                                                                        \
    } while (0)
