#include "assets/AssetManager.h"

#include "core/Files.h"
#include "core/Log.h"

namespace zv {

AssetManager::AssetManager(Renderer* renderer, std::filesystem::path root)
    : m_renderer(renderer), m_root(std::move(root)) {
    std::error_code ec;
    std::filesystem::create_directories(m_root, ec);
}

AssetManager::~AssetManager() = default;

std::filesystem::path AssetManager::resolvePath(const std::string& assetPath) const {
    const std::filesystem::path p = pathFromUtf8(assetPath);
    return p.is_absolute() ? p : m_root / p;
}

std::string AssetManager::relativePath(const std::filesystem::path& path) const {
    std::error_code ec;
    const std::filesystem::path root = std::filesystem::weakly_canonical(m_root, ec);
    const std::filesystem::path full = std::filesystem::weakly_canonical(path, ec);
    if (ec) return pathToUtf8(path);
    const std::filesystem::path rel = full.lexically_relative(root);
    if (rel.empty() || *rel.begin() == "..") return pathToUtf8(path);
    return rel.generic_string();
}

std::shared_ptr<Model> AssetManager::getModel(const std::string&) { return nullptr; }

rhi::TextureHandle AssetManager::getTexture(const std::string& assetPath, bool) {
    log(LogLevel::Warn, "Texture introuvable : {}", assetPath);
    return {};
}

rhi::TextureHandle AssetManager::findTexture(const std::string&) const { return {}; }

MeshHandle AssetManager::resolveMesh(const std::string&, const std::string&) {
    (void)m_renderer;
    return {};
}

}  // namespace zv
