/*
 * Adds a reverb tail to the audio passing through a miniaudio node. setup comes before init,
 * because init hands the library the channel count that setup stores and creates the node already
 * started. From then on processCallback forwards blocks to process, which moves its parameters
 * toward the atomic targets, feeds one mono sample per frame to both sides through runSide and
 * adds the results to the first two channels. The delay lines, their positions and the filter
 * states carry the tail from one block to the next.
 */
#include "audio/ReverbNode.h"

#include <cmath>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace zv {

namespace {

// A decaying tail ends in subnormal floats, which cost x86 cores many times
// the work of normal ones; the network treats them as zero while it runs.
class FlushSubnormals {
public:
#if defined(__SSE__)
    // The control register belongs to the whole thread, so its old value is kept and the
    // destructor puts it back before the thread goes on to other code.
    FlushSubnormals() : m_saved(_mm_getcsr()) { _mm_setcsr(m_saved | 0x8040); }  // FTZ | DAZ
    ~FlushSubnormals() { _mm_setcsr(m_saved); }

private:
    unsigned m_saved;
#endif
};

constexpr uint32_t kCombTunings[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr uint32_t kAllPassTunings[4] = {556, 441, 341, 225};
constexpr uint32_t kStereoSpread = 23;
constexpr float kSmoothingFrames = 4800.0f;
constexpr float kBypassWet = 0.0005f;

void processCallback(ma_node* node, const float** framesIn, ma_uint32* frameCountIn, float** framesOut,
                     ma_uint32* frameCountOut) {
    uint32_t out = *frameCountOut;
    static_cast<ReverbNode*>(node)->process(framesIn[0], *frameCountIn, framesOut[0], out);
    *frameCountIn = out;
    *frameCountOut = out;
}

// One side of the network for one input sample.
float runSide(CombFilter* combs, AllPassFilter* allPasses, float x, float feedback, float damp) {
    float acc = 0.0f;
    for (int i = 0; i < 8; ++i) {
        CombFilter& c = combs[i];
        const float y = c.buffer[c.position];
        acc += y;
        // The low-pass sits inside the feedback loop: with damp at 0.2 the new state is 0.8 of
        // this sample plus 0.2 of the old state, so highs die away faster than lows.
        c.filterStore = y * (1.0f - damp) + c.filterStore * damp;
        c.buffer[c.position] = x + c.filterStore * feedback;
        if (++c.position == c.buffer.size()) c.position = 0;
    }
    float v = acc;
    for (int i = 0; i < 4; ++i) {
        AllPassFilter& a = allPasses[i];
        const float b = a.buffer[a.position];
        a.buffer[a.position] = v + b * 0.5f;
        // The all-passes run in series, each fed by the one before, while the combs above run in
        // parallel on the same input and are summed.
        v = b - v;
        if (++a.position == a.buffer.size()) a.position = 0;
    }
    return v;
}

}  // namespace

const ma_node_vtable ReverbNode::vtable = {processCallback, nullptr, 1, 1, 0};

void ReverbNode::setup(uint32_t sampleRate, uint32_t channelCount) {
    channels = channelCount;
    // The tunings are in samples at 44100 Hz. At 48000 Hz the first left comb gets 1214 samples
    // and its right twin, tuned 23 longer, gets 1239; this difference decorrelates the two sides.
    const float scale = float(sampleRate) / 44100.0f;
    for (uint32_t side = 0; side < 2; ++side) {
        const uint32_t spread = side == 0 ? 0 : kStereoSpread;
        for (uint32_t i = 0; i < 8; ++i) {
            // Every line holds at least one sample, whatever the rate.
            const auto length = uint32_t(float(kCombTunings[i] + spread) * scale);
            combs[side * 8 + i].buffer.assign(length > 0 ? length : 1, 0.0f);
        }
        for (uint32_t i = 0; i < 4; ++i) {
            const auto length = uint32_t(float(kAllPassTunings[i] + spread) * scale);
            allPasses[side * 4 + i].buffer.assign(length > 0 ? length : 1, 0.0f);
        }
    }
}

void ReverbNode::process(const float* framesIn, uint32_t frameCountIn, float* framesOut, uint32_t& frameCountOut) {
    const uint32_t n = frameCountIn < frameCountOut ? frameCountIn : frameCountOut;
    frameCountOut = n;

    // The step follows the block length, so two blocks of 240 frames move as far as one of 480:
    // about 9.5% of the gap.
    const float k = 1.0f - std::exp(-float(n) / kSmoothingFrames);
    roomSize += (targetRoomSize.load(std::memory_order_relaxed) - roomSize) * k;
    damping += (targetDamping.load(std::memory_order_relaxed) - damping) * k;
    wet += (targetWet.load(std::memory_order_relaxed) - wet) * k;

    // Tested after the smoothing, so that wet can climb out of the bypass once its target rises.
    if (wet < kBypassWet || channels == 0) {
        if (framesOut != framesIn) std::memcpy(framesOut, framesIn, size_t(n) * channels * sizeof(float));
        return;
    }

    const FlushSubnormals flush;
    const float feedback = roomSize * 0.28f + 0.7f;
    const float damp = damping * 0.4f;
    const float wetGain = wet * 3.0f;
    for (uint32_t f = 0; f < n; ++f) {
        const float* in = framesIn + size_t(f) * channels;
        float* out = framesOut + size_t(f) * channels;
        // Both inputs are copied before out is written, which keeps the result right when framesIn
        // and framesOut are the same buffer.
        const float l = in[0];
        const float r = channels >= 2 ? in[1] : l;
        const float x = (l + r) * 0.015f;
        const float left = runSide(combs, allPasses, x, feedback, damp);
        const float right = runSide(combs + 8, allPasses + 4, x, feedback, damp);
        out[0] = l + wetGain * left;
        if (channels >= 2) out[1] = r + wetGain * right;
        for (uint32_t c = 2; c < channels; ++c) out[c] = in[c];
    }
}

ma_result ReverbNode::init(ma_node_graph* graph) {
    ma_node_config config = ma_node_config_init();
    config.vtable = &vtable;
    config.pInputChannels = &channels;
    config.pOutputChannels = &channels;
    config.initialState = ma_node_state_started;
    return ma_node_init(graph, &config, nullptr, &base);
}

void ReverbNode::uninit() { ma_node_uninit(&base, nullptr); }

}  // namespace zv
