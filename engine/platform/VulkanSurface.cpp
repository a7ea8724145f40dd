/*
 * Takes the SDL window from nativeHandles() and lets SDL supply what Vulkan needs to present on
 * it. The extension names must be known before the VkInstance is created, so that query comes
 * first and createVulkanSurface then receives the finished instance.
 */
#include "platform/VulkanSurface.h"

#include <SDL.h>
#include <SDL_vulkan.h>

#include "core/Log.h"
#include "platform/Window.h"

namespace zv {

std::vector<const char*> vulkanSurfaceExtensions(const Window& window) {
    auto* sdlWindow = static_cast<SDL_Window*>(window.nativeHandles().window);
    if (!sdlWindow) return {};
    unsigned count = 0;
    // With a null array SDL writes only the count, which sizes the vector for the second call.
    if (!SDL_Vulkan_GetInstanceExtensions(sdlWindow, &count, nullptr)) return {};
    std::vector<const char*> names(count);
    if (!SDL_Vulkan_GetInstanceExtensions(sdlWindow, &count, names.data())) return {};
    names.resize(count);
    return names;
}

uint64_t createVulkanSurface(const Window& window, void* instance) {
    auto* sdlWindow = static_cast<SDL_Window*>(window.nativeHandles().window);
    if (!sdlWindow || !instance) return 0;
    VkSurfaceKHR surface{};
    if (!SDL_Vulkan_CreateSurface(sdlWindow, static_cast<VkInstance>(instance), &surface)) {
        log(LogLevel::Error, "Surface Vulkan impossible à créer : {}", SDL_GetError());
        return 0;
    }
    // The caller owns the surface and must destroy it before the instance.
    return reinterpret_cast<uint64_t>(surface);
}

}  // namespace zv
