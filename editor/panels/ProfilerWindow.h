#pragma once
// What the "Profileur" and "Statistiques" windows compute from the engine's
// counters before drawing them.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zv {

struct RenderStats;
struct TextureCacheStats;

// The mean of the frame-time ring (ms) and the frame rate it reads as (0
// while the mean is not above 0). Entries not yet written count as 0 ms.
struct FrameRate {
    float meanMs = 0;
    float perSecond = 0;
};
FrameRate frameRateOf(const std::array<float, 120>& frameTimes);

// A CPU stage's bar against the 60 Hz budget: its fill (0 to 1) and colour
// (sRGB RGBA). "Attente GPU" is grey whatever its length.
inline constexpr float kFrameBudgetMs = 16.6f;
struct StageBar {
    float fill = 0;
    std::array<float, 4> color{};
};
StageBar stageBar(const char* name, float smoothedMs);

// The label and value of each row of the statistics table, in table order.
std::vector<std::pair<std::string, std::string>> statisticsRows(const RenderStats& render,
                                                                const TextureCacheStats& textures, uint32_t bodies,
                                                                uint32_t voices);

}  // namespace zv
