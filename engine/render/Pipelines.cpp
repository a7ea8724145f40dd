// The renderer's pipelines and the full-screen pass. Each description
// derives from an earlier one where they share states.

#include "render/Renderer.h"
#include "rhi/vulkan/CommandList.h"
#include "rhi/vulkan/Device.h"

namespace zv {

void Renderer::createPipelines() {
    using rhi::BlendMode;
    using rhi::CullMode;
    using rhi::Format;
    rhi::Device& d = *device;

    // A mirrored instance's triangles reach the rasteriser with the other
    // winding: each culled mesh pipeline has a twin culling front faces (the
    // shaders correct the facing from the instance's flag).
    const auto twin = [&d](rhi::PipelineDesc desc) {
        desc.name += " (miroir)";
        desc.cullMode = CullMode::Front;
        return d.createPipeline(desc);
    };

    rhi::PipelineDesc p;
    p.name = "DepthPrepass";
    p.vertexShader = "pbr";
    p.depthFormat = Format::D32F;
    p.samples = 4;
    p.cullMode = CullMode::Back;
    p.depthTest = p.depthWrite = true;
    depthPrepassPipeline = d.createPipeline(p);
    depthPrepassMirroredPipeline = twin(p);

    p.name = "DepthPrepassMasked";
    p.pixelShader = "depthmask";
    depthPrepassMaskedPipeline = d.createPipeline(p);
    depthPrepassMaskedMirroredPipeline = twin(p);

    p.name = "PBR";
    p.pixelShader = "pbr";
    p.colorCount = 1;
    p.colorFormats[0] = Format::RGBA16F;
    pbrPipeline = d.createPipeline(p);
    pbrMirroredPipeline = twin(p);

    p.name = "PBR (fil de fer)";
    p.cullMode = CullMode::None;
    p.wireframe = true;
    pbrWireframePipeline = d.createPipeline(p);

    p.name = "PBR (transparent)";
    p.cullMode = CullMode::Back;
    p.wireframe = false;
    p.depthWrite = false;
    p.blend = BlendMode::Alpha;
    pbrTransparentPipeline = d.createPipeline(p);
    pbrTransparentMirroredPipeline = twin(p);

    rhi::PipelineDesc sky;
    sky.name = "Sky";
    sky.vertexShader = sky.pixelShader = "sky";
    sky.colorCount = 1;
    sky.colorFormats[0] = Format::RGBA16F;
    sky.depthFormat = Format::D32F;
    sky.samples = 4;
    sky.cullMode = CullMode::None;
    sky.depthTest = true;
    skyPipeline = d.createPipeline(sky);

    rhi::PipelineDesc grid = sky;
    grid.name = "Grid";
    grid.vertexShader = grid.pixelShader = "grid";
    grid.blend = BlendMode::Premultiplied;
    gridPipeline = d.createPipeline(grid);

    grid.name = "Particles";
    grid.vertexShader = grid.pixelShader = "particle";
    particlesPipeline = d.createPipeline(grid);

    rhi::PipelineDesc shadow;
    shadow.name = "Shadow";
    shadow.vertexShader = "shadow";
    shadow.depthFormat = Format::D32F;
    shadow.cullMode = CullMode::None;
    shadow.depthTest = shadow.depthWrite = true;
    shadow.depthClamp = true;
    shadow.depthBiasConstant = -1.0f;
    shadow.depthBiasSlope = -1.75f;
    shadowPipeline = d.createPipeline(shadow);

    shadow.name = "PointShadow";
    shadow.vertexShader = "shadowpoint";
    shadow.depthClamp = false;
    shadow.depthBiasConstant = -2.0f;
    shadow.depthBiasSlope = -2.5f;
    pointShadowPipeline = d.createPipeline(shadow);

    // From the last state of the scene description: the transparent one.
    p.name = "ProbePBR";
    p.blend = BlendMode::Opaque;
    p.depthWrite = true;
    p.samples = 1;
    p.cullMode = CullMode::None;
    probePbrPipeline = d.createPipeline(p);

    sky.name = "ProbeSky";
    sky.samples = 1;
    probeSkyPipeline = d.createPipeline(sky);

    rhi::PipelineDesc fs;
    fs.colorCount = 1;
    fs.cullMode = CullMode::None;
    const auto fullscreen = [&](const char* name, const char* shader, Format format, BlendMode blend) {
        fs.name = name;
        fs.vertexShader = fs.pixelShader = shader;
        fs.colorFormats[0] = format;
        fs.blend = blend;
        return d.createPipeline(fs);
    };
    skyLutPipeline = fullscreen("SkyLUT", "skylut", Format::RGBA16F, BlendMode::Opaque);
    skyIrradiancePipeline = fullscreen("SkyIrradiance", "skyirr", Format::RGBA16F, BlendMode::Opaque);
    ssaoPipeline = fullscreen("SSAO", "ssao", Format::RG16F, BlendMode::Opaque);
    ssaoBlurPipeline = fullscreen("SSAOBlur", "ssaoblur", Format::RG16F, BlendMode::Opaque);
    bloomDownPipeline = fullscreen("BloomDown", "bloom", Format::RGBA16F, BlendMode::Opaque);
    bloomUpPipeline = fullscreen("BloomUp", "bloom", Format::RGBA16F, BlendMode::Additive);
    postFxPipeline = fullscreen("PostFx", "post", Format::RGBA16F, BlendMode::Opaque);
    tonemapPipeline = fullscreen("Tonemap", "tonemap", d.backbufferFormat(), BlendMode::Opaque);
}

rhi::PipelineHandle Renderer::mirroredTwin(rhi::PipelineHandle p) const {
    if (p == depthPrepassPipeline) return depthPrepassMirroredPipeline;
    if (p == depthPrepassMaskedPipeline) return depthPrepassMaskedMirroredPipeline;
    if (p == pbrPipeline) return pbrMirroredPipeline;
    if (p == pbrTransparentPipeline) return pbrTransparentMirroredPipeline;
    return p;
}

void Renderer::fullscreenPass(rhi::CommandList& commands, rhi::PipelineHandle pipeline, rhi::TextureHandle target,
                              rhi::LoadOp load, const FullscreenPushConstants& constants) {
    rhi::RenderingDesc pass;
    pass.colorCount = 1;
    pass.colors[0].texture = target;
    pass.colors[0].load = load;
    pass.colors[0].clearColor = {0, 0, 0, 1};
    commands.beginRendering(pass);
    commands.bindPipeline(pipeline);
    commands.pushConstants(&constants, sizeof(constants));
    commands.draw(3, 1, 0, 0);
    commands.endRendering();
}

}  // namespace zv
