#pragma once
// Named, nested CPU scopes of the main thread, one frame at a time. Names are
// identified by address: pass string literals.

#include <chrono>
#include <cstdint>
#include <vector>

namespace zv {

struct ProfileSample {
    const char* name = nullptr;  // not copied; static lifetime
    int32_t depth = 0;           // nesting depth when the scope began
    float ms = 0;                // duration; 0 until the scope ends
    float smoothedMs = 0;        // running average for this name, set at frame end
};

double secondsSince(std::chrono::steady_clock::time_point start);

class Profiler {
public:
    static constexpr int kMaxSamples = 4096;

    // Starts a scope; -1 off the owner thread or past kMaxSamples this frame.
    static int begin(const char* name);
    // Ends a scope; ignores -1 and ids that are not open in this frame.
    static void end(int id, float ms);
    // Closes the frame in progress; called first thing every frame.
    static void endFrame();
    // Samples of the last finished frame, in order of beginning.
    static const std::vector<ProfileSample>& lastFrame();
    // Duration of the last finished frame.
    static float frameMs();
};

// Times the enclosing block.
class ProfileScope {
public:
    explicit ProfileScope(const char* name)
        : m_id(Profiler::begin(name)), m_start(std::chrono::steady_clock::now()) {}
    ~ProfileScope() { Profiler::end(m_id, static_cast<float>(secondsSince(m_start) * 1000.0)); }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    int m_id;
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace zv
