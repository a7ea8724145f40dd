#pragma once
// The reverberation of the effects group: eight damped feedback combs and
// four all-passes per stereo side, fed with a mono sum of the input and added
// to the untouched dry signal. The main thread sets targets; the device
// thread smooths toward them, so zones blend in without clicks.

#include <atomic>
#include <cstdint>
#include <vector>

#include <miniaudio.h>

namespace zv {

struct CombFilter {
    std::vector<float> buffer;  // the delay line
    uint32_t position = 0;
    float filterStore = 0.0f;   // state of the damping low-pass
};

struct AllPassFilter {
    std::vector<float> buffer;
    uint32_t position = 0;
};

struct ReverbNode {
    // First, so that the node graph can treat a ReverbNode as a node.
    ma_node_base base;
    uint32_t channels = 2;
    CombFilter combs[16];          // 0..7 left, 8..15 right
    AllPassFilter allPasses[8];    // 0..3 left, 4..7 right
    std::atomic<float> targetRoomSize{0.5f};
    std::atomic<float> targetDamping{0.5f};
    std::atomic<float> targetWet{0.0f};
    // Smoothed values: the device thread's own.
    float roomSize = 0.5f;
    float damping = 0.5f;
    float wet = 0.0f;

    ReverbNode() : base{} {}
    ReverbNode(const ReverbNode&) = delete;
    ReverbNode& operator=(const ReverbNode&) = delete;

    // Sizes the delay lines for the engine's rate; before ma_node_init.
    void setup(uint32_t sampleRate, uint32_t channelCount);
    // Processes min(frameCountIn, frameCountOut) interleaved frames and
    // reports that count through frameCountOut. No allocation, no lock.
    void process(const float* framesIn, uint32_t frameCountIn, float* framesOut, uint32_t& frameCountOut);
    // Initialises the library's node on `graph` with one input and one
    // output bus of `channels` channels, started.
    ma_result init(ma_node_graph* graph);
    void uninit();

    static const ma_node_vtable vtable;
};

}  // namespace zv
