// The reverb node on its own, fed by hand as the device thread would.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "audio/ReverbNode.h"

namespace zv {
namespace {

// The fixed seed gives the same samples on each run, so a failure can be repeated.
std::vector<float> noise(size_t samples) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(samples);
    for (float& x : v) x = d(rng);
    return v;
}

TEST(ReverbNode, DelayLinesFollowTheSampleRate) {
    struct Case {
        uint32_t rate;
        std::vector<size_t> combs, allPasses;
    } cases[] = {
        {44100,
         {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617, 1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640},
         {556, 441, 341, 225, 579, 464, 364, 248}},
        {48000,
         {1214, 1293, 1389, 1475, 1547, 1622, 1694, 1760, 1239, 1318, 1414, 1500, 1572, 1647, 1719, 1785},
         {605, 480, 371, 244, 630, 505, 396, 269}},
        {100, {2, 2, 2, 3, 3, 3, 3, 3, 2, 2, 2, 3, 3, 3, 3, 3}, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        ReverbNode node;
        node.setup(c.rate, 2);
        for (size_t i = 0; i < 16; ++i) EXPECT_EQ(node.combs[i].buffer.size(), c.combs[i]) << i;
        for (size_t i = 0; i < 8; ++i) EXPECT_EQ(node.allPasses[i].buffer.size(), c.allPasses[i]) << i;
    }
}

TEST(ReverbNode, AtWetZeroTheOutputIsTheInputExactly) {
    for (uint32_t channels : {1u, 2u, 6u}) {
        SCOPED_TRACE(channels);
        ReverbNode node;
        node.setup(48000, channels);
        const std::vector<float> in = noise(size_t(480) * channels);
        // 99 lies outside the range of the noise, so a sample left unwritten shows up in the
        // comparison.
        std::vector<float> out(in.size(), 99.0f);
        for (int block = 0; block < 20; ++block) {
            // n goes in as the room in the output, in frames, and comes back as the frames
            // processed.
            uint32_t n = 480;
            node.process(in.data(), 480, out.data(), n);
            ASSERT_EQ(n, 480u);
            ASSERT_EQ(out, in);
        }
        // Bypassed lines do not advance.
        EXPECT_EQ(node.combs[0].position, 0u);
    }
}

TEST(ReverbNode, WetReverbAddsToTheDrySignalAndLeavesExtraChannels) {
    for (uint32_t channels : {1u, 2u, 6u}) {
        SCOPED_TRACE(channels);
        ReverbNode node;
        node.setup(48000, channels);
        node.targetWet.store(1.0f);
        node.targetRoomSize.store(0.8f);
        // An impulse, then silence: the tail rings on after it.
        std::vector<float> in(size_t(4800) * channels, 0.0f);
        for (uint32_t c = 0; c < channels; ++c) in[c] = 0.5f;
        std::vector<float> out(in.size(), 99.0f);
        uint32_t n = 4800;
        node.process(in.data(), 4800, out.data(), n);
        // The lines start empty: the first frame is the dry one.
        for (uint32_t c = 0; c < channels; ++c) EXPECT_EQ(out[c], 0.5f);
        // The shortest comb at 48000 holds 1214 samples, so the impulse has come round by frame
        // 1500. The input is silent there, and whatever channel 0 still carries is reverb.
        double tail = 0;
        for (size_t f = 1500; f < 4800; ++f) tail += double(std::fabs(out[f * channels]));
        EXPECT_GT(tail, 0.01);
        for (size_t f = 0; f < 4800; ++f)
            for (uint32_t c = 2; c < channels; ++c) ASSERT_EQ(out[f * channels + c], in[f * channels + c]);
    }
}

// 4800 frames at 48000 are 0.1 s, one time constant of the smoothing. Wet climbs from 0 towards 1
// and reaches 1 - 1/e = 0.632; damping falls from 0.5 towards 0 and reaches 0.5/e = 0.184. A fixed
// step per block would end elsewhere for 130 small blocks than for a single large one.
TEST(ReverbNode, SmoothingTakesTheSameTimeWhateverTheBlockSize) {
    for (uint32_t block : {4800u, 480u, 100u, 37u}) {
        SCOPED_TRACE(block);
        ReverbNode node;
        node.setup(48000, 2);
        node.targetWet.store(1.0f);
        node.targetDamping.store(0.0f);
        std::vector<float> in(size_t(block) * 2, 0.0f), out(in.size());
        uint32_t done = 0;
        while (done + block <= 4800) {
            uint32_t n = block;
            node.process(in.data(), block, out.data(), n);
            done += block;
        }
        // What remains of 4800 frames, in one last block.
        if (done < 4800) {
            // Blocks of 37 stop at 129 * 37 = 4773, which leaves 27 frames; the other sizes divide
            // 4800 evenly.
            uint32_t n = 4800 - done;
            node.process(in.data(), n, out.data(), n);
        }
        EXPECT_NEAR(node.wet, 1.0f - std::exp(-1.0f), 1e-4f);
        EXPECT_NEAR(node.damping, 0.5f * std::exp(-1.0f), 1e-4f);
    }
}

TEST(ReverbNode, ProcessesOnlyWhatTheOutputTakes) {
    ReverbNode node;
    node.setup(48000, 2);
    const std::vector<float> in = noise(2 * 480);
    std::vector<float> out(2 * 480, 99.0f);
    uint32_t n = 100;
    node.process(in.data(), 480, out.data(), n);
    EXPECT_EQ(n, 100u);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 200), std::vector<float>(in.begin(), in.begin() + 200));
    // Sample 200 is the first one past 100 stereo frames: still holding the fill value, it shows
    // that nothing was written beyond the room given.
    EXPECT_EQ(out[200], 99.0f);
}

}  // namespace
}  // namespace zv
