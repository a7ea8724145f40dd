/*
 * Turns encoded pictures into packed RGBA bytes with stb_image, scales them into square thumbnails
 * and encodes pixels as PNG with stb_image_write. Both decoding functions ask stb for four
 * channels and hand its buffer to one helper, which copies and frees it, so callers only ever hold
 * vectors. Writing a file runs through the in-memory encoder first. Failures come back as an empty
 * optional, an empty vector or false, and only loading from a path logs them.
 */
#include "assets/Image.h"

#include <algorithm>
#include <cstdint>

#include <stb_image.h>
#include <stb_image_write.h>

#include "core/Files.h"
#include "core/Log.h"

namespace zv {
namespace {

// Takes over a buffer from stb and frees it once copied. The buffer must hold four bytes per
// pixel, whatever the file had; null, stb's failure value, gives nothing.
std::optional<Image> takeDecoded(unsigned char* pixels, int width, int height) {
    if (!pixels) return std::nullopt;
    Image image;
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    // Widened before multiplying: 40000 x 40000 x 4 is 6.4 billion, past what 32 bits hold.
    const size_t bytes = size_t(image.width) * image.height * 4;
    image.pixels.assign(pixels, pixels + bytes);
    stbi_image_free(pixels);
    return image;
}

}  // namespace

std::optional<Image> loadImage(const std::filesystem::path& path) {
    const std::string name = pathToUtf8(path);
    // Read through the engine's reader, which takes only regular files.
    const std::optional<std::vector<uint8_t>> bytes = readFileBytes(path);
    // stb takes the length as an int, so larger files are turned away before the cast below.
    if (!bytes || bytes->empty() || bytes->size() > static_cast<size_t>(INT32_MAX)) {
        log(LogLevel::Warn, "Image illisible : {} ({})", name, "fichier introuvable ou illisible");
        return std::nullopt;
    }
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels =
        stbi_load_from_memory(bytes->data(), static_cast<int>(bytes->size()), &width, &height, &channels, 4);
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        log(LogLevel::Warn, "Image illisible : {} ({})", name, reason ? reason : "raison inconnue");
        return std::nullopt;
    }
    return takeDecoded(pixels, width, height);
}

std::optional<Image> decodeImage(const unsigned char* data, int32_t size) {
    if (!data || size <= 0) return std::nullopt;
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load_from_memory(data, size, &width, &height, &channels, 4);
    return takeDecoded(pixels, width, height);
}

// Averages the block of source pixels behind each output pixel when shrinking, and repeats the
// nearest one when enlarging.
Image makeThumbnail(const Image& src, uint32_t size) {
    Image out;
    out.width = out.height = size;
    out.pixels.assign(size_t(size) * size * 4, 0);
    const uint32_t W = src.width, H = src.height;
    // A source without pixels, or with fewer bytes than its size calls for, gives the blank
    // square.
    if (W == 0 || H == 0 || src.pixels.size() < size_t(W) * H * 4) return out;

    // The longer side decides: 200 x 100 into 50 gives a scale of 0.25, a 50 x 25 picture and
    // offsets 0 and 12. Very thin pictures keep at least one pixel across.
    const float scale = static_cast<float>(size) / static_cast<float>(std::max(W, H));
    const uint32_t dw = std::max(1u, static_cast<uint32_t>(static_cast<float>(W) * scale + 0.5f));
    const uint32_t dh = std::max(1u, static_cast<uint32_t>(static_cast<float>(H) * scale + 0.5f));
    // Clamped first, because an unsigned difference would wrap if the scaled side came out larger
    // than the square.
    const uint32_t offX = (size - std::min(dw, size)) / 2;
    const uint32_t offY = (size - std::min(dh, size)) / 2;
    // Source span [first, end) of output coordinate i along an axis of n pixels.
    auto span = [scale](uint32_t i, uint32_t n, uint32_t& first, uint32_t& end) {
        // At scale 0.25, output 3 covers source 12 to 15. At scale 4, output 5 gives 1 for both
        // bounds, and the maximum below widens that to the single pixel 1.
        first = static_cast<uint32_t>(static_cast<float>(i) / scale);
        const uint32_t next = static_cast<uint32_t>(static_cast<float>(i + 1) / scale);
        end = std::max(first + 1, std::min(next, n));
    };

    for (uint32_t y = 0; y < dh && y < size; ++y) {
        uint32_t y0, yEnd;
        span(y, H, y0, yEnd);
        for (uint32_t x = 0; x < dw && x < size; ++x) {
            uint32_t x0, xEnd;
            span(x, W, x0, xEnd);
            float sumR = 0, sumG = 0, sumB = 0, sumA = 0;
            uint32_t count = 0;
            for (uint32_t sy = y0; sy < yEnd && sy < H; ++sy) {
                for (uint32_t sx = x0; sx < xEnd && sx < W; ++sx) {
                    const unsigned char* p = &src.pixels[(size_t(sy) * W + sx) * 4];
                    const float a = static_cast<float>(p[3]) / 255.0f;
                    ++count;
                    sumA += a;
                    sumR += static_cast<float>(p[0]) * a;
                    sumG += static_cast<float>(p[1]) * a;
                    sumB += static_cast<float>(p[2]) * a;
                }
            }
            // Leaves the transparent fill in place and avoids dividing by zero below.
            if (count == 0) continue;
            // Alpha-weighted colour: transparent pixels lower the alpha but add no colour.
            auto channel = [sumA](float sum) {
                // One opaque red and one clear green pixel give pure red with alpha 128; a fully
                // clear block gives black instead of 0/0.
                const float v = sumA > 0.0f ? sum / sumA : 0.0f;
                return static_cast<unsigned char>(std::clamp(v, 0.0f, 255.0f));
            };
            unsigned char* o = &out.pixels[(size_t(y + offY) * size + (x + offX)) * 4];
            o[0] = channel(sumR);
            o[1] = channel(sumG);
            o[2] = channel(sumB);
            o[3] = static_cast<unsigned char>(
                std::clamp(sumA / static_cast<float>(count) * 255.0f + 0.5f, 0.0f, 255.0f));
        }
    }
    return out;
}

std::vector<unsigned char> encodePng(int32_t width, int32_t height, const unsigned char* rgba) {
    if (width <= 0 || height <= 0 || !rgba) return {};
    std::vector<unsigned char> bytes;
    // stb may deliver the file in several pieces, so each is appended. The lambda captures
    // nothing, as it must convert to a plain function pointer; the vector travels as the context.
    auto sink = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<unsigned char>*>(context);
        const auto* p = static_cast<const unsigned char*>(data);
        out->insert(out->end(), p, p + size);
    };
    if (!stbi_write_png_to_func(sink, &bytes, width, height, 4, rgba, width * 4)) return {};
    return bytes;
}

bool writePng(const std::filesystem::path& path, int width, int height, const uint8_t* rgba) {
    const std::vector<unsigned char> encoded = encodePng(width, height, rgba);
    // Bad sizes or null pixels end here too, before the path is touched.
    if (encoded.empty()) return false;
    // Encoded in memory first, then written whole: a failure never leaves half a picture.
    return writeFileAtomically(path, encoded.data(), encoded.size());
}

}  // namespace zv
