#pragma once
// The frame renderer: meshes and materials in their pools, and the frame
// recorded into the device's back buffer.

#include <cstdint>
#include <memory>
#include <string>

#include "core/RenderSettings.h"
#include "ecs/Handles.h"
#include "render/CameraView.h"
#include "render/Material.h"
#include "render/MeshData.h"

namespace zv {

class World;
namespace rhi {
class Device;
class CommandList;
}  // namespace rhi

class Renderer {
public:
    explicit Renderer(rhi::Device& device);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Uploads a mesh; source is the text the asset manager can rebuild it from.
    MeshHandle createMesh(const MeshData& data, const std::string& name, const std::string& source);
    void destroyMesh(MeshHandle mesh);
    bool hasMesh(MeshHandle mesh) const;
    const std::string* meshName(MeshHandle mesh) const;
    const std::string* meshSource(MeshHandle mesh) const;
    MaterialHandle createMaterial(const Material& material);
    void destroyMaterial(MaterialHandle material);
    Material* getMaterial(MaterialHandle material);

    // Records the whole scene frame into the back buffer.
    void render(rhi::CommandList& commands, World& world, const CameraView& camera, const RenderSettings& settings);

    float time = 0;  // seconds, set by the frame loop before each render

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace zv
