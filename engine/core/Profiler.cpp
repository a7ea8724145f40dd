/*
 * Collects the timed scopes of one frame and publishes them when the frame ends. begin appends a
 * sample and returns its index, end fills in the duration through that index, and endFrame
 * averages, swaps the finished list out and starts an empty one.
 */
#include "core/Profiler.h"

#include <thread>
#include <unordered_map>

namespace zv {
namespace {

struct ProfilerState {
    // The owner is whichever thread first reaches state(), so the main thread must make the first
    // profiler call.
    std::thread::id owner = std::this_thread::get_id();
    std::vector<ProfileSample> current;
    std::vector<ProfileSample> last;
    std::vector<bool> open;  // per current sample: begun and not yet ended
    std::unordered_map<const char*, float> smoothed;
    int32_t depth = 0;
    std::chrono::steady_clock::time_point frameStart = std::chrono::steady_clock::now();
    float frameMs = 0;

    // Both sample lists reserve the full limit because endFrame swaps their buffers; no scope then
    // reallocates mid-frame.
    ProfilerState() {
        current.reserve(Profiler::kMaxSamples);
        last.reserve(Profiler::kMaxSamples);
        open.reserve(Profiler::kMaxSamples);
    }
};

ProfilerState& state() {
    static ProfilerState s;
    return s;
}

}  // namespace

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Profiler::begin(const char* name) {
    ProfilerState& s = state();
    if (std::this_thread::get_id() != s.owner || s.current.size() >= kMaxSamples) return -1;
    s.current.push_back({name, s.depth, 0.0f, 0.0f});
    s.open.push_back(true);
    ++s.depth;
    return static_cast<int>(s.current.size() - 1);
}

void Profiler::end(int id, float ms) {
    if (id == -1) return;
    ProfilerState& s = state();
    // An id from an earlier frame, or ended twice, would corrupt the depth of
    // every later scope: ignore it.
    if (id < 0 || static_cast<size_t>(id) >= s.current.size() || !s.open[static_cast<size_t>(id)]) return;
    s.open[static_cast<size_t>(id)] = false;
    s.current[static_cast<size_t>(id)].ms = ms;
    if (s.depth > 0) --s.depth;
}

void Profiler::endFrame() {
    ProfilerState& s = state();
    const auto now = std::chrono::steady_clock::now();
    s.frameMs = static_cast<float>(std::chrono::duration<double, std::milli>(now - s.frameStart).count());
    s.frameStart = now;
    for (ProfileSample& sample : s.current) {
        float& avg = s.smoothed[sample.name];
        // Zero means no average yet, so the first sample is taken whole. Later an average of 10 ms
        // and a sample of 20 ms give 1 + 9.5 = 10.5 ms.
        avg = avg == 0.0f ? sample.ms : sample.ms * 0.05f + avg * 0.95f;
        sample.smoothedMs = avg;
    }
    s.last.swap(s.current);
    s.current.clear();
    s.open.clear();
    s.depth = 0;
}

// The reference stays valid, but the next endFrame replaces the contents.
const std::vector<ProfileSample>& Profiler::lastFrame() { return state().last; }

float Profiler::frameMs() { return state().frameMs; }

}  // namespace zv
