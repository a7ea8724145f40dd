#include "assets/Image.h"

#include <vector>

#include <stb_image_write.h>

#include "core/Files.h"

namespace zv {

bool writePng(const std::filesystem::path& path, int width, int height, const uint8_t* rgba) {
    if (width <= 0 || height <= 0 || !rgba) return false;
    std::vector<uint8_t> encoded;
    auto sink = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(context);
        const auto* bytes = static_cast<const uint8_t*>(data);
        out->insert(out->end(), bytes, bytes + size);
    };
    if (!stbi_write_png_to_func(sink, &encoded, width, height, 4, rgba, width * 4)) return false;
    // Encoded in memory first, then written whole: a failure never leaves half a picture.
    return writeFileAtomically(path, encoded.data(), encoded.size());
}

}  // namespace zv
