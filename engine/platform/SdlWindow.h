#pragma once

#include <memory>

#include "platform/Window.h"

namespace zv {

// A desktop window over SDL with a Vulkan-capable surface; fatal when the
// display or the window cannot be had.
std::unique_ptr<Window> createSdlWindow(const WindowDesc& desc);

}  // namespace zv
