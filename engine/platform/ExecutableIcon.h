#pragma once
// The icon of an exported game. Executables here carry no icon resource: the
// icon becomes a file beside the executable, named by a ".desktop" launcher.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace zv {

// One icon image, exactly as an icon file stores it (PNG data or a bitmap).
struct IconImage {
    int size = 0;  // width and height in pixels
    std::vector<uint8_t> bytes;
};

// Writes "<name>.png" (the largest PNG image) or else "<name>.ico" (every
// image) and "<name>.desktop" beside the executable. False, and nothing
// written, without images or without the executable; false when a file
// cannot be written.
bool replaceExecutableIcon(const std::filesystem::path& executable, const std::vector<IconImage>& images);

}  // namespace zv
