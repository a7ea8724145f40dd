#pragma once
// What the device layer needs from the window to present, without either
// side including the other's headers. Vulkan handles travel as integers.

#include <cstdint>
#include <vector>

namespace zv {

class Window;

// Instance extensions the window's surface needs; empty for a window-less window.
std::vector<const char*> vulkanSurfaceExtensions(const Window& window);
// Creates the surface of `window` on the VkInstance `instance` (passed as its
// pointer value); the VkSurfaceKHR, or 0 on failure (logged) and for a
// window-less window.
uint64_t createVulkanSurface(const Window& window, void* instance);

}  // namespace zv
