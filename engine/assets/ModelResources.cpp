/*
 * Backs a model import with the renderer: mesh and material calls are passed straight on, while a
 * texture is first read from memory or disk, prepared, then uploaded to the device.
 */
#include "assets/ModelResources.h"

#include "assets/TexturePipeline.h"
#include "core/Files.h"
#include "core/Log.h"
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
    // Without a device the empty handle comes back before any file is read or warning logged.
    if (!m_renderer.device) return {};
    // Declared outside the branch because data points into it until prepareTexture has run.
    std::optional<std::vector<uint8_t>> bytes;
    const uint8_t* data = source.data;
    size_t size = source.size;
    if (!data) {
        bytes = readFileBytes(source.file);
        data = bytes ? bytes->data() : nullptr;
        size = bytes ? bytes->size() : 0;
    }
    // One line per image that cannot be used; the upload reports one too large.
    std::optional<PreparedTexture> texture = data ? prepareTexture(data, size, source.srgb) : std::nullopt;
    if (!texture) {
        // data is null only when the file gave no bytes, so the path is logged then.
        log(LogLevel::Warn, "Texture illisible : {}", data ? source.name : pathToUtf8(source.file));
        return {};
    }
    return createTextureFromPrepared(*m_renderer.device, *texture, source.name);
}

}  // namespace zv
