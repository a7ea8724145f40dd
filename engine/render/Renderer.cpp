#include "render/Renderer.h"

#include <algorithm>

#include "core/Handle.h"
#include "core/Log.h"
#include "core/Profiler.h"
#include "ecs/World.h"
#include "rhi/vulkan/CommandList.h"
#include "rhi/vulkan/Device.h"

namespace zv {

namespace {

struct MeshRecord {
    std::string name;
    std::string source;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    Aabb bounds;
};

}  // namespace

struct Renderer::Impl {
    rhi::Device& device;
    HandlePool<MeshRecord, MeshTag> meshes;
    HandlePool<Material, MaterialTag> materials;
};

Renderer::Renderer(rhi::Device& device) : m_impl(std::make_unique<Impl>(Impl{device, {}, {}})) {
}

Renderer::~Renderer() = default;

MeshHandle Renderer::createMesh(const MeshData& data, const std::string& name, const std::string& source) {
    MeshRecord r{name, source, static_cast<uint32_t>(data.vertices.size()), static_cast<uint32_t>(data.indices.size()),
                 data.bounds};
    if (r.bounds.max.x < r.bounds.min.x) {
        MeshData copy;
        copy.vertices = data.vertices;
        copy.computeBounds();
        r.bounds = copy.bounds;
    }
    return (m_impl->meshes.allocate(std::move(r)));
}

void Renderer::destroyMesh(MeshHandle mesh) {
    if (m_impl->meshes.contains(mesh)) m_impl->meshes.release(mesh);
}

bool Renderer::hasMesh(MeshHandle mesh) const { return m_impl->meshes.contains(mesh); }

const std::string* Renderer::meshName(MeshHandle mesh) const {
    const MeshRecord* r = m_impl->meshes.find(mesh);
    return r ? &r->name : nullptr;
}

const std::string* Renderer::meshSource(MeshHandle mesh) const {
    const MeshRecord* r = m_impl->meshes.find(mesh);
    return r ? &r->source : nullptr;
}

MaterialHandle Renderer::createMaterial(const Material& material) {
    Material copy = material;
    return (m_impl->materials.allocate(std::move(copy)));
}

void Renderer::destroyMaterial(MaterialHandle material) {
    const auto h = material;
    if (m_impl->materials.contains(h)) m_impl->materials.release(h);
}

Material* Renderer::getMaterial(MaterialHandle material) {
    return m_impl->materials.find(material);
}

void Renderer::render(rhi::CommandList& commands, World&, const CameraView&, const RenderSettings& settings) {
    ProfileScope scope("Rendu : commandes GPU");
    // Until the scene passes exist the frame is the sky's colour at the horizon,
    // brighter with the sun's elevation.
    const float day = std::clamp(settings.sunDirection().y * 2.0f + 0.3f, 0.05f, 1.0f);
    rhi::RenderingDesc pass;
    pass.colorCount = 1;
    pass.colors[0].texture = m_impl->device.backbuffer();
    pass.colors[0].load = rhi::LoadOp::Clear;
    pass.colors[0].clearColor = {0.35f * day, 0.55f * day, 0.85f * day, 1.0f};
    commands.beginScope("Ciel");
    commands.transition(pass.colors[0].texture, rhi::TextureState::ColorTarget);
    commands.beginRendering(pass);
    commands.endRendering();
    commands.endScope();
}

}  // namespace zv
