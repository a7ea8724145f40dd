// The whole-program tests' watch on their children, with a small shell script
// standing in for the engine: a child that keeps writing its log goes on past
// the stall limit; one whose log stands still is given up, and so is one that
// writes on past the last-resort limit.
#include <gtest/gtest-spi.h>

#include "program/ChildWatch.h"

namespace zv::testing {
namespace {

class RunWatch : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("zv_watch_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // A stand-in named like the engine, so that Process starts it too.
    void standIn(const std::string& body) {
        const fs::path script = m_dir / "zorvan";
        ASSERT_TRUE(zv::writeTextFile(script, "#!/bin/sh\n" + body));
        ::chmod(script.c_str(), 0755);
    }
    // A log line every tenth of a second, `lines` times (0: for ever).
    static std::string writer(int lines, const std::string& then = "") {
        const std::string loop = lines ? "i=0; while [ $i -lt " + std::to_string(lines) + " ]; do i=$((i+1)); "
                                       : "while :; do ";
        return loop + "echo ligne >> Zorvan.log; sleep 0.1; done\n" + then;
    }
    // Lines enough to outlast the one-second stall limit several times over,
    // however far the machine's load stretches it.
    static int manyLines() { return 20 + static_cast<int>(30 * machineSlowness()); }
    std::string command() const { return "cd '" + m_dir.string() + "' && ./zorvan"; }

    fs::path m_dir;
};

// The stall limit is one second; each child runs for longer than that.
TEST_F(RunWatch, AChildIsGivenUpOnlyWhenItsLogStandsStillOrAtTheLastResort) {
    const int lines = manyLines();
    const struct {
        const char* what;
        std::string body;
        double cap;
        const char* givenUp;  // the reason, or null when it must run to its end
    } cases[] = {
        {"writing for seconds, then ending", writer(lines, "exit 3\n"), 1800, nullptr},
        {"writing, then silent", writer(3, "exec sleep 3600\n"), 1800, "no progress for"},
        {"writing for ever", writer(0), 2, "still running after"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(m_dir / "Zorvan.log");
        standIn(c.body);
        RunResult r;
        if (c.givenUp) {
            EXPECT_NONFATAL_FAILURE(r = runWatched(command(), m_dir / "Zorvan.log", 1, c.cap), c.givenUp);
            EXPECT_EQ(r.exitCode, -1);
        } else {
            r = runWatched(command(), m_dir / "Zorvan.log", 1, c.cap);
            EXPECT_EQ(r.exitCode, 3);
            EXPECT_EQ(countOf(r.log, "ligne"), size_t(lines));
        }
    }
}

TEST_F(RunWatch, AProcessWaitFollowsItsLog) {
    // A line wanted after seconds of others comes; a wait for a line that
    // never comes ends once the log stands still, the process still running.
    const int lines = manyLines();
    standIn(writer(lines, "echo prêt >> Zorvan.log\nexec sleep 3600\n"));
    Process p(m_dir, {}, 1);
    EXPECT_TRUE(p.waitFor("prêt"));
    EXPECT_EQ(countOf(p.log(), "ligne"), size_t(lines));
    EXPECT_FALSE(p.waitFor("jamais"));
    int code = 0;
    EXPECT_NONFATAL_FAILURE(code = p.wait(), "no progress for");
    EXPECT_EQ(code, -1);
}

}  // namespace
}  // namespace zv::testing
