/*
 * Runs the probe as a child process and judges it by how it died and what its log holds. The child
 * is needed because the expected SIGABRT would otherwise kill the test runner too.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/Files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

TEST(FatalPath, LastLogLineIsFatalAndProcessEndsAbnormally) {
    const fs::path log = fs::temp_directory_path() / ("zv_fatal_" + std::to_string(::getpid()) + ".log");
    std::string probe = FATAL_PROBE_PATH;
    std::string logArg = log.string();
    // posix_spawn takes non-const char pointers, hence the two local strings, which must outlive
    // the call.
    char* argv[] = {probe.data(), logArg.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, probe.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the process must end abnormally";
    EXPECT_EQ(WTERMSIG(status), SIGABRT);

    std::string text = zv::readFileToString(log);
    fs::remove(log);
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.back(), '\n');
    // Without this, rfind would hit the final newline and "a\nb\n" would give "" instead of "b".
    // With a single line, npos + 1 wraps to 0 and keeps it whole.
    text.pop_back();
    const std::string last = text.substr(text.rfind('\n') + 1);
    EXPECT_NE(text.find("info  sonde : avant la vérification"), std::string::npos);
    EXPECT_EQ(text.find("jamais écrit"), std::string::npos);
    EXPECT_NE(last.find("] FATAL Vérification échouée : argc == 0 ("), std::string::npos) << last;
    // The source file relative to the source root: no folder of the build machine.
    EXPECT_NE(last.find(" (tests/program/FatalProbeCheck.h:"), std::string::npos) << last;
    EXPECT_EQ(last.back(), ')');
}

}  // namespace
