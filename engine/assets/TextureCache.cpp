/*
 * Derives a key from encoded image bytes and keeps block-compressed textures on disk in files
 * named by that key. Reading goes from key to path to bytes to decodeTextureCacheFile, and writing
 * runs the other way through encodeTextureCacheFile. The settings come from texturePipelineConfig,
 * where an empty cacheDir turns reading and writing off. A failed read gives an empty result,
 * which the caller takes as a miss.
 */
#include "assets/TextureCache.h"

#include <cstring>
#include <system_error>

#include <fmt/format.h>
#include <unistd.h>

#include "core/Files.h"

namespace zv {
namespace {

constexpr unsigned char kMagic[4] = {'Z', 'V', 'T', 'X'};
// Decoding turns away any other value, so raising it makes existing files misses.
constexpr uint32_t kVersion = 1;

// Assembled byte by byte, so the files read the same whatever the host's byte order and p needs no
// alignment.
uint32_t readU32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void writeU32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Checked on writing and on reading. Files store the enum's own numbers, so renumbering
// rhi::Format changes what existing files mean.
bool isCachedFormat(uint32_t format) { return format >= 17 && format <= 21; }

}  // namespace

// Takes eight bytes at a time, then the rest singly: 19 bytes are two words and three bytes. Any
// change to it gives new keys, and files stored under the old ones are no longer found.
uint64_t hashTextureBytes(const unsigned char* data, size_t size) {
    uint64_t h = uint64_t(size) ^ 0x14650FB0739D0383ull;
    size_t offset = 0;
    for (; offset + 8 <= size; offset += 8) {
        uint64_t w = 0;
        for (int i = 0; i < 8; ++i) w |= uint64_t(data[offset + size_t(i)]) << (8 * i);
        h ^= w;
        h *= 0x100000001B3ull;
        // Multiplying carries bits only upwards; this brings high bits back down.
        h ^= h >> 29;
    }
    for (; offset < size; ++offset) {
        h ^= data[offset];
        h *= 0x100000001B3ull;
    }
    return h;
}

// The same bytes get different keys for each colour space and compression setting, because the
// prepared results differ.
uint64_t textureContentKey(const unsigned char* data, size_t size, bool srgb) {
    return hashTextureBytes(data, size) ^ (srgb ? 0x9E3779B97F4A7C15ull : 0) ^
           (texturePipelineConfig().compress ? 0x51ull : 0);
}

std::filesystem::path textureCachePath(uint64_t key) {
    return texturePipelineConfig().cacheDir / fmt::format("{:016x}.zvtex", key);
}

// gpuMips is not stored, as the cached formats carry their levels with them; decoding sets it to
// false.
std::vector<unsigned char> encodeTextureCacheFile(const PreparedTexture& texture) {
    std::vector<unsigned char> bytes(kTextureCacheHeaderSize + texture.data.size());
    std::memcpy(bytes.data(), kMagic, 4);
    writeU32(&bytes[4], kVersion);
    writeU32(&bytes[8], static_cast<uint32_t>(texture.format));
    writeU32(&bytes[12], texture.width);
    writeU32(&bytes[16], texture.height);
    writeU32(&bytes[20], texture.mips);
    writeU32(&bytes[24], static_cast<uint32_t>(texture.data.size()));
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!texture.data.empty()) std::memcpy(bytes.data() + kTextureCacheHeaderSize, texture.data.data(), texture.data.size());
    return bytes;
}

std::optional<PreparedTexture> decodeTextureCacheFile(std::vector<unsigned char> bytes) {
    // The size test comes first: it keeps the header reads in bounds and the subtraction below
    // from wrapping.
    if (bytes.size() < 32 || std::memcmp(bytes.data(), kMagic, 4) != 0) return {};
    if (readU32(&bytes[4]) != kVersion) return {};
    const uint32_t format = readU32(&bytes[8]) & 0xFFu;
    if (!isCachedFormat(format)) return {};
    const uint32_t payload = readU32(&bytes[24]);
    if (bytes.size() - kTextureCacheHeaderSize < payload) return {};

    PreparedTexture texture;
    texture.format = static_cast<rhi::Format>(format);
    texture.width = readU32(&bytes[12]);
    texture.height = readU32(&bytes[16]);
    texture.mips = readU32(&bytes[20]);
    texture.gpuMips = false;
    // The upload reads the whole chain that the header describes: a payload of
    // any other size, or a size the device cannot create, is not a texture.
    const std::optional<uint64_t> expected =
        preparedDataSize(texture.format, texture.width, texture.height, texture.mips);
    if (!expected || *expected != payload) return {};

    // Cuts off bytes after the payload, then shifts the levels over the header, reusing the
    // buffer.
    bytes.resize(kTextureCacheHeaderSize + payload);
    bytes.erase(bytes.begin(), bytes.begin() + kTextureCacheHeaderSize);
    texture.data = std::move(bytes);
    return texture;
}

std::optional<PreparedTexture> readTextureCache(uint64_t key) {
    if (texturePipelineConfig().cacheDir.empty()) return {};
    const std::filesystem::path path = textureCachePath(key);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    std::optional<std::vector<uint8_t>> bytes = readFileBytes(path);
    if (!bytes) return {};
    return decodeTextureCacheFile(std::move(*bytes));
}

void writeTextureCache(uint64_t key, const PreparedTexture& texture) {
    const std::filesystem::path& dir = texturePipelineConfig().cacheDir;
    if (dir.empty() || !isCachedFormat(static_cast<uint32_t>(texture.format))) return;
    std::error_code ec;
    // Neither this error nor the write's outcome is looked at; without a stored file the texture
    // is prepared again next time.
    std::filesystem::create_directories(dir, ec);
    const std::vector<unsigned char> bytes = encodeTextureCacheFile(texture);
    writeFileAtomically(textureCachePath(key), bytes.data(), bytes.size());
}

}  // namespace zv
