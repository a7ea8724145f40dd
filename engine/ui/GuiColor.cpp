#include "ui/GuiColor.h"

#include <atomic>
#include <cmath>

namespace zv {
namespace {
std::atomic<bool> g_srgb{false};

float toLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float unit(float c) { return c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f; }  // NaN to 0
uint32_t byte(float c) {
    if (!(c > 0.0f)) return 0;
    return c >= 1.0f ? 255u : static_cast<uint32_t>(c * 255.0f + 0.5f);
}
}  // namespace

void setGuiSrgbOutput(bool srgb) { g_srgb = srgb; }
bool guiSrgbOutput() { return g_srgb; }

ImVec4 guiColor(const ImVec4& c) {
    if (!g_srgb) return c;
    return {toLinear(unit(c.x)), toLinear(unit(c.y)), toLinear(unit(c.z)), c.w};
}

uint32_t guiColorU32(float r, float g, float b, float a) {
    const ImVec4 c = guiColor({r, g, b, a});
    // The GUI's packing: red in the low byte, alpha in the high one.
    return byte(c.x) | byte(c.y) << 8 | byte(c.z) << 16 | byte(c.w) << 24;
}

}  // namespace zv
