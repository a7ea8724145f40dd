#pragma once
// Content keys of encoded texture bytes and the ".zvtex" files that keep
// block-compressed results between runs. Nothing here logs: an unusable file
// is simply not a cache hit.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "assets/TexturePipeline.h"

namespace zv {

inline constexpr size_t kTextureCacheHeaderSize = 28;

uint64_t hashTextureBytes(const unsigned char* data, size_t size);
// hashTextureBytes mixed with the colour space and the pipeline's compression switch.
uint64_t textureContentKey(const unsigned char* data, size_t size, bool srgb);
// "<cacheDir>/{:016x}.zvtex"
std::filesystem::path textureCachePath(uint64_t key);

// The whole file for a compressed texture: 28-byte header, then the levels.
std::vector<unsigned char> encodeTextureCacheFile(const PreparedTexture& texture);
// The texture of a cache file's bytes, or nothing when the file is damaged,
// foreign, or describes anything the device could not upload from it.
std::optional<PreparedTexture> decodeTextureCacheFile(std::vector<unsigned char> bytes);

std::optional<PreparedTexture> readTextureCache(uint64_t key);
// Stores a block-compressed texture (others are ignored) under a per-thread
// temporary name, then renames it over the final one.
void writeTextureCache(uint64_t key, const PreparedTexture& texture);

}  // namespace zv
