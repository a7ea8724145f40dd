#pragma once
// Asset paths under the asset root, and the caches of what was loaded from them.

#include <filesystem>
#include <memory>
#include <string>

#include "ecs/Handles.h"
#include "rhi/vulkan/RhiTypes.h"

namespace zv {

class Renderer;
struct Model;

class AssetManager {
public:
    AssetManager(Renderer* renderer, std::filesystem::path root);
    ~AssetManager();
    AssetManager(const AssetManager&) = delete;
    AssetManager& operator=(const AssetManager&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    // An absolute path is returned unchanged; any other is joined to the root.
    std::filesystem::path resolvePath(const std::string& assetPath) const;
    // The asset path of a file: relative to the root with '/' separators, or
    // the path itself when it lies outside.
    std::string relativePath(const std::filesystem::path& path) const;

    std::shared_ptr<Model> getModel(const std::string& assetPath);
    rhi::TextureHandle getTexture(const std::string& assetPath, bool srgb);
    rhi::TextureHandle findTexture(const std::string& key) const;
    MeshHandle resolveMesh(const std::string& name, const std::string& source);

private:
    Renderer* m_renderer;
    std::filesystem::path m_root;
};

}  // namespace zv
