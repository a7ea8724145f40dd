#pragma once
// Preparing textures ahead of use on one background thread, so that a later
// load finds them in the in-memory cache. Requests run one at a time, in
// order; requests still queued when the pipeline shuts down never run.

#include <cstdint>
#include <filesystem>

namespace zv {

// Queues the warming of one image file (unreadable files are skipped).
void prefetchTextureFile(const std::filesystem::path& path, bool srgb);
// Queues the warming of the material images of a ".glb" or ".gltf" file;
// other extensions are ignored.
void prefetchModelFile(const std::filesystem::path& path);
// Requests queued plus running; 0 once every preload has finished.
int32_t prefetchPendingCount();

}  // namespace zv
