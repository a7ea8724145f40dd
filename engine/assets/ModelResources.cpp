#include "assets/ModelResources.h"

#include "assets/TexturePipeline.h"
#include "render/Renderer.h"

namespace zv {

MeshHandle RendererResources::createMesh(const MeshData& data, const std::string& name, const std::string& source) {
    return m_renderer.createMesh(data, name, source);
}

MeshHandle RendererResources::findMesh(const std::string& name) { return m_renderer.findMesh(name); }

bool RendererResources::hasMesh(MeshHandle mesh) const { return m_renderer.hasMesh(mesh); }

MaterialHandle RendererResources::createMaterial(const Material& material) {
    return m_renderer.createMaterial(material);
}

rhi::TextureHandle RendererResources::createTexture(const TextureSource& source) {
    if (!m_renderer.device) return {};
    if (source.data)
        return createTextureFromMemory(*m_renderer.device, source.data, source.size, source.srgb, source.name);
    return createTextureFromFile(*m_renderer.device, source.file, source.srgb, source.name);
}

}  // namespace zv
