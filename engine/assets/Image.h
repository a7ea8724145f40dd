#pragma once
// The engine's only image I/O: encoded files to 8-bit RGBA and back.
// Stateless; every function may run on any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace zv {

// A decoded image: width x height pixels of red, green, blue, alpha bytes,
// top row first, rows packed.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<unsigned char> pixels;
};

// Reads and decodes an image file; logs "Image illisible" and returns nothing on failure.
std::optional<Image> loadImage(const std::filesystem::path& path);
// Decodes a whole encoded file held in memory; silent on failure.
std::optional<Image> decodeImage(const unsigned char* data, int32_t size);
// A size x size image holding the source scaled to fit, centred, on a transparent background.
Image makeThumbnail(const Image& image, uint32_t size);
// The bytes of a PNG file of width x height RGBA pixels; empty on failure.
std::vector<unsigned char> encodePng(int32_t width, int32_t height, const unsigned char* rgba);
// Writes RGBA8 pixels (rows top to bottom) as a PNG, creating missing parent
// folders; false when the file cannot be written.
bool writePng(const std::filesystem::path& path, int width, int height, const uint8_t* rgba);

}  // namespace zv
