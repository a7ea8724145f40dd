#pragma once
// Where the shared test data lives, for tests and benchmarks alike. Content no
// one here wrote lives beside the project, not in it: a clone of the project
// alone has none. CI sets ZV_REQUIRE_TESTDATA=1 so that a missing folder fails
// instead of hiding what reads it.

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace zv::test {

// "../shared/testdata" beside the source tree, or ZV_TESTDATA when set.
inline std::filesystem::path testDataLocation() {
    if (const char* env = std::getenv("ZV_TESTDATA"); env && *env) return env;
    return ZV_TESTDATA_DIR;
}

// Installed by the test support (support/TestData.h): every path handed out
// to a test is checked against the test's guard. Benchmarks have none.
inline void (*testDataAccessCheck)() = nullptr;

// The folder itself, for reading from it.
inline std::filesystem::path testDataDir() {
    if (testDataAccessCheck) testDataAccessCheck();
    return testDataLocation();
}

inline bool testDataRequired() {
    const char* env = std::getenv("ZV_REQUIRE_TESTDATA");
    return env && std::string_view(env) != "" && std::string_view(env) != "0";
}

inline bool testDataPresent() { return std::filesystem::is_directory(testDataLocation()); }

}  // namespace zv::test
