// The allocator's implementation, compiled once. Leaks found when the
// allocator is destroyed are logged instead of asserted.

#include <cstdarg>
#include <cstdio>

#include "core/Log.h"

namespace zv::rhi::detail {

void logVmaLeak(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log(LogLevel::Error, "VMA : {}", text);
}

}  // namespace zv::rhi::detail

#define VMA_IMPLEMENTATION
#define VMA_STATIC_VULKAN_FUNCTIONS 0
#define VMA_DYNAMIC_VULKAN_FUNCTIONS 1
#define VMA_LEAK_LOG_FORMAT(...) ::zv::rhi::detail::logVmaLeak(__VA_ARGS__)
#define VMA_ASSERT_LEAK(expr) \
    do {                      \
        if (!(expr)) ::zv::rhi::detail::logVmaLeak("%s", #expr); \
    } while (0)
#include <volk.h>
#include <vk_mem_alloc.h>
