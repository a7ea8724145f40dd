#pragma once

#include <cstdint>
#include <filesystem>

namespace zv {

// Writes RGBA8 pixels (rows top to bottom) as a PNG, creating missing parent
// folders; false when the file cannot be written.
bool writePng(const std::filesystem::path& path, int width, int height, const uint8_t* rgba);

}  // namespace zv
