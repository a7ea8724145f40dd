#pragma once
// Colours for the GUI's draw lists: authored in sRGB, converted when the
// swapchain itself encodes sRGB on write.

#include <cstdint>

namespace zv {

// Set by the GUI host from the back buffer's format.
void setGuiSrgbOutput(bool srgb);
bool guiSrgbOutput();
uint32_t guiColorU32(float r, float g, float b, float a);

}  // namespace zv
