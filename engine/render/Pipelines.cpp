// The renderer's pipelines and the full-screen pass. Each description
// derives from an earlier one where they share states.

#include <algorithm>

#include "render/Renderer.h"
#include "rhi/vulkan/CommandList.h"
#include "rhi/vulkan/Device.h"

namespace zv {

// Collects all descriptions first, then creates them in one call. Several blocks reuse and modify
// the same description, so their order matters: a state set for one pipeline carries over to the
// next until it is changed back.
void Renderer::createPipelines() {
    using rhi::BlendMode;
    using rhi::CullMode;
    using rhi::Format;
    rhi::Device& d = *device;
    // Built together at the end, in parallel: none depends on another.
    std::vector<rhi::PipelineDesc> descs;
    // descs, targets and deferred grow together in add; index i means the same pipeline in all
    // three.
    std::vector<rhi::PipelineHandle*> targets;
    // Every frame binds these; the others wait for a frame whose settings or
    // contents use them (preparePipelines), so a feature left off costs
    // neither compile time nor driver memory.
    static constexpr const char* kEveryFrame[] = {"DepthPrepass", "PBR",     "Sky",     "SkyLUT",
                                                  "SkyIrradiance", "BloomDown", "BloomUp", "Tonemap"};
    std::vector<bool> deferred;
    // Stores a copy of the description, so the caller can go on changing its own. A pipeline whose
    // name is not in kEveryFrame is deferred, which means that renaming one there or here changes
    // when it is compiled.
    const auto add = [&](const rhi::PipelineDesc& desc, rhi::PipelineHandle& target) {
        descs.push_back(desc);
        targets.push_back(&target);
        deferred.push_back(std::find(std::begin(kEveryFrame), std::end(kEveryFrame), desc.name) ==
                           std::end(kEveryFrame));
    };

    // A mirrored instance's triangles reach the rasteriser with the other
    // winding: each culled mesh pipeline has a twin culling front faces (the
    // shaders correct the facing from the instance's flag).
    const auto twin = [&add](rhi::PipelineDesc desc, rhi::PipelineHandle& target) {
        desc.name += " (miroir)";
        desc.cullMode = CullMode::Front;
        add(desc, target);
    };

    rhi::PipelineDesc p;
    p.name = "DepthPrepass";
    p.vertexShader = "depth";
    p.depthFormat = Format::D32F;
    p.samples = 4;
    p.cullMode = CullMode::Back;
    p.depthTest = p.depthWrite = true;
    add(p, depthPrepassPipeline);
    twin(p, depthPrepassMirroredPipeline);

    // Alpha-tested surfaces need a pixel shader in the prepass to discard their holes, and the
    // full vertex shader to feed it.
    p.name = "DepthPrepassMasked";
    p.vertexShader = "pbr";
    p.pixelShader = "depthmask";
    add(p, depthPrepassMaskedPipeline);
    twin(p, depthPrepassMaskedMirroredPipeline);

    p.name = "PBR";
    p.pixelShader = "pbr";
    p.colorCount = 1;
    p.colorFormats[0] = Format::RGBA16F;
    add(p, pbrPipeline);
    twin(p, pbrMirroredPipeline);

    p.name = "PBR (fil de fer)";
    // Culls nothing, so mirrored instances need no twin.
    p.cullMode = CullMode::None;
    p.wireframe = true;
    add(p, pbrWireframePipeline);

    p.name = "PBR (transparent)";
    // Undoes the wireframe states before adding blending. Depth is still tested but no longer
    // written, so transparent surfaces do not hide one another.
    p.cullMode = CullMode::Back;
    p.wireframe = false;
    p.depthWrite = false;
    p.blend = BlendMode::Alpha;
    add(p, pbrTransparentPipeline);
    twin(p, pbrTransparentMirroredPipeline);

    rhi::PipelineDesc sky;
    sky.name = "Sky";
    sky.vertexShader = sky.pixelShader = "sky";
    sky.colorCount = 1;
    sky.colorFormats[0] = Format::RGBA16F;
    sky.depthFormat = Format::D32F;
    sky.samples = 4;
    sky.cullMode = CullMode::None;
    sky.depthTest = true;
    add(sky, skyPipeline);

    // A copy, so the changes for the grid leave sky as it was for the probe variant further down.
    rhi::PipelineDesc grid = sky;
    grid.name = "Grid";
    grid.vertexShader = grid.pixelShader = "grid";
    grid.blend = BlendMode::Premultiplied;
    add(grid, gridPipeline);

    // Keeps the grid's premultiplied blending, under which one pipeline can serve both additive
    // and blended particles.
    grid.name = "Particles";
    grid.vertexShader = grid.pixelShader = "particle";
    add(grid, particlesPipeline);

    rhi::PipelineDesc shadow;
    shadow.name = "Shadow";
    shadow.vertexShader = "shadow";
    shadow.depthFormat = Format::D32F;
    shadow.cullMode = CullMode::None;
    shadow.depthTest = shadow.depthWrite = true;
    shadow.depthClamp = true;
    shadow.depthBiasConstant = -1.0f;
    shadow.depthBiasSlope = -1.75f;
    add(shadow, shadowPipeline);

    // Starts from the directional shadow's states, without the depth clamp and with a stronger
    // bias.
    shadow.name = "PointShadow";
    shadow.vertexShader = "shadowpoint";
    shadow.depthClamp = false;
    shadow.depthBiasConstant = -2.0f;
    shadow.depthBiasSlope = -2.5f;
    add(shadow, pointShadowPipeline);

    // From the last state of the scene description: the transparent one.
    p.name = "ProbePBR";
    // Undoes the blending and the depth setting. With a single sample and no culling, one pipeline
    // also covers mirrored instances.
    p.blend = BlendMode::Opaque;
    p.depthWrite = true;
    p.samples = 1;
    p.cullMode = CullMode::None;
    add(p, probePbrPipeline);

    sky.name = "ProbeSky";
    sky.samples = 1;
    add(sky, probeSkyPipeline);

    // No depth format is set: the full-screen pipelines write one colour target and nothing else.
    rhi::PipelineDesc fs;
    fs.colorCount = 1;
    fs.cullMode = CullMode::None;
    // The vertex and pixel stages share one shader name. fs is reused between calls, so each call
    // sets all the fields that differ.
    const auto fullscreen = [&](rhi::PipelineHandle& target, const char* name, const char* shader, Format format,
                                BlendMode blend) {
        fs.name = name;
        fs.vertexShader = fs.pixelShader = shader;
        fs.colorFormats[0] = format;
        fs.blend = blend;
        add(fs, target);
    };
    fullscreen(skyLutPipeline, "SkyLUT", "skylut", Format::RGBA16F, BlendMode::Opaque);
    fullscreen(skyIrradiancePipeline, "SkyIrradiance", "skyirr", Format::RGBA16F, BlendMode::Opaque);
    fullscreen(ssaoPipeline, "SSAO", "ssao", Format::RG16F, BlendMode::Opaque);
    fullscreen(ssaoBlurPipeline, "SSAOBlur", "ssaoblur", Format::RG16F, BlendMode::Opaque);
    fullscreen(bloomDownPipeline, "BloomDown", "bloom", Format::RGBA16F, BlendMode::Opaque);
    // Same shader as BloomDown; the additive blend is what lets each step up add to the level
    // already there.
    fullscreen(bloomUpPipeline, "BloomUp", "bloom", Format::RGBA16F, BlendMode::Additive);
    fullscreen(postFxPipeline, "PostFx", "post", Format::RGBA16F, BlendMode::Opaque);
    // Writes to the back buffer, hence the device's format instead of a fixed one.
    fullscreen(tonemapPipeline, "Tonemap", "tonemap", d.backbufferFormat(), BlendMode::Opaque);

    // The handles come back in the order of descs, which lets the loop below store each one in its
    // member.
    const std::vector<rhi::PipelineHandle> handles = d.createPipelines(descs, jobs, deferred);
    for (size_t i = 0; i < handles.size(); ++i) *targets[i] = handles[i];
}

// Call it once the frame's batches, particle upload, shadow candidates and capture slot are known,
// since the choice rests on them. Its conditions must follow those of the passes: a pipeline left
// out here would only be compiled at its first bind, during recording.
void Renderer::preparePipelines(const CameraView& camera, const RenderSettings& settings) {
    // The pipelines this frame's passes will bind, compiled side by side
    // before recording rather than one by one at their first bind.
    std::vector<rhi::PipelineHandle>& wanted = pipelineScratch;
    wanted.clear();
    if (settings.shadows) wanted.push_back(shadowPipeline);
    if (!pointShadowCandidates.empty()) wanted.push_back(pointShadowPipeline);
    if (captureSlot >= 0) wanted.insert(wanted.end(), {probePbrPipeline, probeSkyPipeline});
    // Ambient occlusion is not prepared for an orthographic camera, even when the setting is on.
    if (settings.ssao && !camera.orthographic) wanted.insert(wanted.end(), {ssaoPipeline, ssaoBlurPipeline});
    if (settings.wireframe) wanted.push_back(pbrWireframePipeline);
    if (settings.grid) wanted.push_back(gridPipeline);
    if (!particleUpload.empty()) wanted.push_back(particlesPipeline);
    if (!transparentBatches.empty()) wanted.push_back(pbrTransparentPipeline);
    if (postFxWanted(camera, settings)) wanted.push_back(postFxPipeline);
    // Which prepass and mirrored variants the batches use, each named once:
    // the walk ends as soon as every variant is seen.
    bool masked = false, mirrored = false, mirroredMasked = false;
    for (const DrawBatch& b : opaqueBatches) {
        if (masked && mirrored && mirroredMasked) break;
        const Material* m = materials.find(b.material);
        // A batch whose material is gone counts as unmasked.
        const bool isMasked = m && m->alphaCutoff > 0;
        masked |= isMasked;
        // Chooses which of the two flags to set, so a mirrored batch marks just the variant its
        // prepass needs.
        if (b.mirrored) (isMasked ? mirroredMasked : mirrored) = true;
    }
    if (masked) wanted.push_back(depthPrepassMaskedPipeline);
    if (mirrored) wanted.push_back(mirroredTwin(depthPrepassPipeline));
    if (mirroredMasked) wanted.push_back(mirroredTwin(depthPrepassMaskedPipeline));
    // Masked or not, mirrored batches are shaded by the same colour pipeline, requested once for
    // both.
    if (mirrored || mirroredMasked) wanted.push_back(mirroredTwin(pbrPipeline));
    for (const DrawBatch& b : transparentBatches)
        if (b.mirrored) {
            wanted.push_back(pbrTransparentMirroredPipeline);
            // One mirrored batch is enough to need the twin, and stopping here keeps it from being
            // listed twice.
            break;
        }
    device->preparePipelines(wanted, jobs);
}

// Gives 0 while there is no device.
uint32_t Renderer::failedPipelines() const { return device ? device->pipelineFailures() : 0; }

// Maps a culled mesh pipeline to its front-culling twin. Others come back unchanged, which suits
// those that cull nothing, such as the wireframe one. A new pair made in createPipelines must be
// added here, or mirrored instances would be drawn with the wrong faces culled.
rhi::PipelineHandle Renderer::mirroredTwin(rhi::PipelineHandle p) const {
    if (p == depthPrepassPipeline) return depthPrepassMirroredPipeline;
    if (p == depthPrepassMaskedPipeline) return depthPrepassMaskedMirroredPipeline;
    if (p == pbrPipeline) return pbrMirroredPipeline;
    if (p == pbrTransparentPipeline) return pbrTransparentMirroredPipeline;
    return p;
}

// Opens and closes its own rendering scope, so it must be called outside any other. For an
// additive pipeline such as BloomUp, load has to keep the target's contents, or there is nothing
// to add to.
void Renderer::fullscreenPass(rhi::CommandList& commands, rhi::PipelineHandle pipeline, rhi::TextureHandle target,
                              rhi::LoadOp load, const FullscreenPushConstants& constants) {
    rhi::RenderingDesc pass;
    pass.colorCount = 1;
    pass.colors[0].texture = target;
    pass.colors[0].load = load;
    // Opaque black, used only when load asks for a clear.
    pass.colors[0].clearColor = {0, 0, 0, 1};
    commands.beginRendering(pass);
    commands.bindPipeline(pipeline);
    commands.pushConstants(&constants, sizeof(constants));
    // Three vertices and no vertex buffer bound here: the vertex shader has to derive the covering
    // triangle from the vertex index.
    commands.draw(3, 1, 0, 0);
    commands.endRendering();
}

}  // namespace zv
