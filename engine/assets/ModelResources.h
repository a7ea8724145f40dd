#pragma once
// Where importers and the asset manager put what they make on the GPU. The
// engine's implementation forwards to the renderer; tools and tests can
// record instead.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "ecs/Handles.h"
#include "render/Material.h"
#include "render/MeshData.h"
#include "rhi/vulkan/RhiTypes.h"

namespace zv {

class Renderer;

// An image to turn into a texture: encoded bytes in memory, or a file.
struct TextureSource {
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::filesystem::path file;  // used when data is null
    bool srgb = true;
    std::string name;
};

class ModelResources {
public:
    virtual ~ModelResources() = default;
    // name and source are kept with the mesh for lookups and scene files.
    virtual MeshHandle createMesh(const MeshData& data, const std::string& name, const std::string& source) = 0;
    // The first live mesh of that name, or the null handle.
    virtual MeshHandle findMesh(const std::string& name) = 0;
    virtual bool hasMesh(MeshHandle mesh) const = 0;
    virtual MaterialHandle createMaterial(const Material& material) = 0;
    // The null handle when the image cannot be read or decoded.
    virtual rhi::TextureHandle createTexture(const TextureSource& source) = 0;
};

// Forwards to the renderer.
class RendererResources final : public ModelResources {
public:
    explicit RendererResources(Renderer& renderer) : m_renderer(renderer) {}
    MeshHandle createMesh(const MeshData& data, const std::string& name, const std::string& source) override;
    MeshHandle findMesh(const std::string& name) override;
    bool hasMesh(MeshHandle mesh) const override;
    MaterialHandle createMaterial(const Material& material) override;
    rhi::TextureHandle createTexture(const TextureSource& source) override;
    Renderer& renderer() { return m_renderer; }

private:
    Renderer& m_renderer;
};

}  // namespace zv
