#pragma once
// Colours for the GUI: authored in sRGB, converted when the swapchain itself
// encodes sRGB on write.

#include <cstdint>

#include <imgui.h>

namespace zv {

// Set by the GUI host from the back buffer's format; false while the GUI
// blends in a unorm layer over an sRGB back buffer.
void setGuiSrgbOutput(bool srgb);
bool guiSrgbOutput();
// r, g, b to linear light while the flag is set (clamped to 0..1 first); alpha as given.
ImVec4 guiColor(const ImVec4& c);
// guiColor packed as the GUI's draw lists take it.
uint32_t guiColorU32(float r, float g, float b, float a);

// The editor's two status colours, in sRGB: what went well, and what failed.
inline constexpr ImVec4 kSuccessColor{0.55f, 0.85f, 0.6f, 1.0f};
inline constexpr ImVec4 kFailureColor{1.0f, 0.45f, 0.35f, 1.0f};

}  // namespace zv
