/*
 * Drives the profiler by hand with made-up durations: begin returns an id, end closes that id with
 * its milliseconds, and endFrame publishes the samples that lastFrame returns. The state is static
 * and shared by the tests, so each one first calls endFrame to drop what an earlier test left
 * open.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/Profiler.h"

namespace zv {
namespace {

TEST(Profiler, NestingOrderAndSmoothing) {
    Profiler::endFrame();
    const int a = Profiler::begin("a");
    const int b = Profiler::begin("b");
    const int c = Profiler::begin("c");
    Profiler::end(c, 1.0f);
    Profiler::end(b, 2.0f);
    Profiler::end(a, 20.0f);
    Profiler::end(-1, 5.0f);  // ignored
    Profiler::endFrame();
    const auto& last = Profiler::lastFrame();
    ASSERT_EQ(last.size(), 3u);
    EXPECT_STREQ(last[0].name, "a");
    EXPECT_EQ(last[0].depth, 0);
    EXPECT_EQ(last[1].depth, 1);
    EXPECT_EQ(last[2].depth, 2);
    EXPECT_FLOAT_EQ(last[0].smoothedMs, 20.0f);  // first sight: the value itself

    static const char* const kA = "a";
    (void)kA;
    Profiler::end(Profiler::begin(last[0].name), 10.0f);
    Profiler::endFrame();
    // The new value weighs 5 percent: 0.95 * 20 + 0.05 * 10 = 19.5.
    EXPECT_FLOAT_EQ(Profiler::lastFrame()[0].smoothedMs, 19.5f);
    EXPECT_GE(Profiler::frameMs(), 0.0f);
}

TEST(Profiler, ZeroAverageTakesNewValue) {
    static const char kName[] = "zéro";
    Profiler::endFrame();
    Profiler::end(Profiler::begin(kName), 0.0f);
    Profiler::endFrame();
    Profiler::end(Profiler::begin(kName), 4.0f);
    Profiler::endFrame();
    // An average of 0 counts as no history; smoothing would have given 0.05 * 4 = 0.2.
    EXPECT_FLOAT_EQ(Profiler::lastFrame()[0].smoothedMs, 4.0f);
}

TEST(Profiler, OtherThreadsCapAndStaleIds) {
    Profiler::endFrame();
    int fromThread = 0;
    // The join comes before the read of fromThread, so the result is there without a race.
    std::thread([&] { fromThread = Profiler::begin("autre"); }).join();
    EXPECT_EQ(fromThread, -1);

    const int outer = Profiler::begin("outer");
    Profiler::endFrame();  // outer never ended: its id is now stale
    const int fresh = Profiler::begin("fresh");
    Profiler::end(outer + 100, 1.0f);  // out of range: ignored
    const int inner = Profiler::begin("inner");
    Profiler::end(inner, 1.0f);
    Profiler::end(inner, 1.0f);  // ended twice: the second is ignored
    // "fresh" is still open, so the depth here is 1; a second decrement by the double end would
    // make it 0.
    const int next = Profiler::begin("next");
    Profiler::endFrame();
    EXPECT_EQ(fresh, 0);
    ASSERT_EQ(Profiler::lastFrame().size(), 3u);
    EXPECT_EQ(Profiler::lastFrame()[1].depth, 1);
    EXPECT_EQ(Profiler::lastFrame()[2].depth, 1) << "a double end must not lift later scopes";
    (void)next;

    // Closed samples still take up room: once the frame holds kMaxSamples, begin returns -1 until
    // endFrame empties it and ids restart at 0.
    for (int i = 0; i < Profiler::kMaxSamples; ++i) Profiler::end(Profiler::begin("n"), 0.0f);
    EXPECT_EQ(Profiler::begin("de trop"), -1);
    Profiler::endFrame();
    EXPECT_EQ(Profiler::begin("n"), 0);
}

}  // namespace
}  // namespace zv
