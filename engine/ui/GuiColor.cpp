#include "ui/GuiColor.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace zv {
namespace {
std::atomic<bool> g_srgb{false};

float toLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
uint32_t byte(float c) {
    if (!(c > 0.0f)) return 0;  // NaN too
    return c >= 1.0f ? 255u : static_cast<uint32_t>(c * 255.0f + 0.5f);
}
float unit(float c) { return c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f; }
}  // namespace

void setGuiSrgbOutput(bool srgb) { g_srgb = srgb; }
bool guiSrgbOutput() { return g_srgb; }

uint32_t guiColorU32(float r, float g, float b, float a) {
    if (g_srgb) {
        r = toLinear(unit(r));
        g = toLinear(unit(g));
        b = toLinear(unit(b));
    }
    // The GUI's packing: red in the low byte, alpha in the high one.
    return byte(r) | byte(g) << 8 | byte(b) << 16 | byte(a) << 24;
}

}  // namespace zv
