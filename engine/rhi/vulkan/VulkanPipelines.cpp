// Shader modules from the SPIR-V files beside the executable, graphics
// pipelines for dynamic rendering, and their rebuild on shader reload.

#include <algorithm>

#include "core/Files.h"
#include "core/JobSystem.h"
#include "rhi/vulkan/VulkanInternal.h"

namespace zv::rhi {

namespace {

VkCompareOp compareOp(CompareOp op) {
    switch (op) {
        case CompareOp::Never: return VK_COMPARE_OP_NEVER;
        case CompareOp::Less: return VK_COMPARE_OP_LESS;
        case CompareOp::LessEqual: return VK_COMPARE_OP_LESS_OR_EQUAL;
        case CompareOp::Greater: return VK_COMPARE_OP_GREATER;
        case CompareOp::GreaterEqual: return VK_COMPARE_OP_GREATER_OR_EQUAL;
        case CompareOp::Equal: return VK_COMPARE_OP_EQUAL;
        default: return VK_COMPARE_OP_ALWAYS;
    }
}

VkPipelineColorBlendAttachmentState blendState(BlendMode mode) {
    VkPipelineColorBlendAttachmentState s{};
    s.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    s.colorBlendOp = VK_BLEND_OP_ADD;
    s.alphaBlendOp = VK_BLEND_OP_ADD;
    switch (mode) {
        case BlendMode::Alpha:
            s.blendEnable = VK_TRUE;
            s.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
            s.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
            s.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
            s.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
            break;
        case BlendMode::Additive:
            s.blendEnable = VK_TRUE;
            s.srcColorBlendFactor = s.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
            s.srcAlphaBlendFactor = s.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
            break;
        case BlendMode::Premultiplied:
            s.blendEnable = VK_TRUE;
            s.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
            s.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
            s.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
            s.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
            break;
        default: break;
    }
    return s;
}

std::string pipelineFailure(const PipelineDesc& desc) {
    return fmt::format("Impossible de créer le pipeline « {} » (shaders compilés ?)", desc.name);
}

// The pipelines made at start-up are the program's minimum: without one it cannot draw a frame.
[[noreturn]] void pipelineFailed(const PipelineDesc& desc) { fatalError(pipelineFailure(desc), __FILE__, __LINE__); }

}  // namespace

void Device::Impl::createPipelineCache() {
    const std::filesystem::path& file = desc.pipelineCacheFile;
    std::vector<uint8_t> bytes;
    if (!file.empty()) {
        if (std::optional<std::vector<uint8_t>> read = readFileBytes(file)) {
            const detail::PipelineCacheCheck check = detail::checkPipelineCacheFile(
                *read, properties.vendorID, properties.deviceID, properties.pipelineCacheUUID);
            if (check == detail::PipelineCacheCheck::Valid) {
                bytes = std::move(*read);
            } else {
                log(LogLevel::Warn, "Cache de pipelines ignoré ({}) : {}",
                    check == detail::PipelineCacheCheck::Damaged ? "fichier endommagé" : "autre GPU ou pilote",
                    pathToUtf8(file));
            }
        }
    }
    auto ci = vkStruct<VkPipelineCacheCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO);
    if (!bytes.empty()) {
        ci.initialDataSize = bytes.size() - detail::kPipelineCachePrefix;
        ci.pInitialData = bytes.data() + detail::kPipelineCachePrefix;
    }
    if (vkCreatePipelineCache(device, &ci, nullptr, &pipelineCache) != VK_SUCCESS && !bytes.empty()) {
        log(LogLevel::Warn, "Cache de pipelines ignoré (refusé par le pilote) : {}", pathToUtf8(file));
        ci.initialDataSize = 0;
        ci.pInitialData = nullptr;
        ZV_VK_CHECK(vkCreatePipelineCache(device, &ci, nullptr, &pipelineCache));
        bytes.clear();
    }
    if (!bytes.empty())
        log(LogLevel::Info, "Cache de pipelines lu : {} ({} octets)", pathToUtf8(file), ci.initialDataSize);
    pipelineCacheRead = std::move(bytes);
}

// Under a temporary name renamed over the file: an engine that starts while
// another one writes reads the previous file whole.
void Device::Impl::savePipelineCache() {
    if (!pipelineCache || desc.pipelineCacheFile.empty()) return;
    size_t size = 0;
    if (vkGetPipelineCacheData(device, pipelineCache, &size, nullptr) != VK_SUCCESS || size == 0) return;
    std::vector<uint8_t> data(size);
    if (vkGetPipelineCacheData(device, pipelineCache, &size, data.data()) != VK_SUCCESS) return;
    const std::vector<uint8_t> file = detail::wrapPipelineCacheData(data.data(), size);
    // A run that compiled nothing new leaves the file alone (no write, no flush to disk).
    if (file == pipelineCacheRead) return;
    if (!writeFileAtomically(desc.pipelineCacheFile, file.data(), file.size()))
        log(LogLevel::Warn, "Cache de pipelines non écrit : {}", pathToUtf8(desc.pipelineCacheFile));
}

VkShaderModule Device::Impl::loadShader(const std::string& name, const char* stage) const {
    const std::filesystem::path path = executableDirectory() / "shaders" / (name + "." + stage + ".spv");
    const std::optional<std::vector<uint8_t>> bytes = readFileBytes(path);
    // A file without the SPIR-V magic word never reaches the driver.
    const auto magic = [&] { return (*bytes)[0] == 0x03 && (*bytes)[1] == 0x02 && (*bytes)[2] == 0x23 && (*bytes)[3] == 0x07; };
    if (!bytes || bytes->empty() || bytes->size() % 4 != 0 || !magic()) {
        log(LogLevel::Error, "Shader introuvable ou invalide : {}", pathToUtf8(path));
        return VK_NULL_HANDLE;
    }
    auto mi = vkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    mi.codeSize = bytes->size();
    mi.pCode = reinterpret_cast<const uint32_t*>(bytes->data());
    VkShaderModule module = VK_NULL_HANDLE;
    if (vkCreateShaderModule(device, &mi, nullptr, &module) != VK_SUCCESS) return VK_NULL_HANDLE;
    return module;
}

bool Device::Impl::buildPipeline(PipelineRecord& record) {
    const PipelineDesc& d = record.desc;
    const VkShaderModule vs = loadShader(d.vertexShader, "vs");
    if (!vs) return false;
    VkShaderModule ps = VK_NULL_HANDLE;
    if (!d.pixelShader.empty()) {
        ps = loadShader(d.pixelShader, "ps");
        if (!ps) {
            vkDestroyShaderModule(device, vs, nullptr);
            return false;
        }
    }

    VkPipelineShaderStageCreateInfo stages[2] = {
        vkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO),
        vkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO)};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vs;
    stages[0].pName = "VSMain";
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = ps;
    stages[1].pName = "PSMain";

    const uint32_t colorCount = std::min(d.colorCount, 4u);
    VkFormat colorFormats[4];
    VkPipelineColorBlendAttachmentState blends[4];
    for (uint32_t i = 0; i < colorCount; ++i) {
        colorFormats[i] = toVkFormat(d.colorFormats[i]);
        blends[i] = blendState(d.blend);
    }
    auto rendering = vkStruct<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
    rendering.colorAttachmentCount = colorCount;
    rendering.pColorAttachmentFormats = colorFormats;
    rendering.depthAttachmentFormat = toVkFormat(d.depthFormat);
    rendering.stencilAttachmentFormat =
        d.depthFormat == Format::D24S8 ? VK_FORMAT_D24_UNORM_S8_UINT : VK_FORMAT_UNDEFINED;

    auto vertexInput = vkStruct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    auto assembly = vkStruct<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    assembly.topology = d.topology == Topology::LineList        ? VK_PRIMITIVE_TOPOLOGY_LINE_LIST
                        : d.topology == Topology::TriangleStrip ? VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP
                                                                : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    auto viewport = vkStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    const VkDynamicState dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    auto dynamic = vkStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamicStates;

    auto raster = vkStruct<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    raster.depthClampEnable = d.depthClamp ? VK_TRUE : VK_FALSE;
    raster.polygonMode = d.wireframe ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
    raster.cullMode = d.cullMode == CullMode::Back    ? VK_CULL_MODE_BACK_BIT
                      : d.cullMode == CullMode::Front ? VK_CULL_MODE_FRONT_BIT
                                                      : VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.depthBiasEnable = d.depthBiasConstant != 0.0f || d.depthBiasSlope != 0.0f ? VK_TRUE : VK_FALSE;
    raster.depthBiasConstantFactor = d.depthBiasConstant;
    raster.depthBiasClamp = 0.0f;
    raster.depthBiasSlopeFactor = d.depthBiasSlope;
    raster.lineWidth = 1.0f;

    auto multisample = vkStruct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(d.samples);

    auto depth = vkStruct<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    depth.depthTestEnable = d.depthTest ? VK_TRUE : VK_FALSE;
    depth.depthWriteEnable = d.depthWrite ? VK_TRUE : VK_FALSE;
    depth.depthCompareOp = compareOp(d.depthCompare);

    auto blend = vkStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    blend.attachmentCount = colorCount;
    blend.pAttachments = blends;

    auto ci = vkStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO, &rendering);
    ci.stageCount = ps ? 2 : 1;
    ci.pStages = stages;
    ci.pVertexInputState = &vertexInput;
    ci.pInputAssemblyState = &assembly;
    ci.pViewportState = &viewport;
    ci.pRasterizationState = &raster;
    ci.pMultisampleState = &multisample;
    ci.pDepthStencilState = &depth;
    ci.pColorBlendState = &blend;
    ci.pDynamicState = &dynamic;
    ci.layout = pipelineLayout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    const VkResult r = vkCreateGraphicsPipelines(device, pipelineCache, 1, &ci, nullptr, &pipeline);
    vkDestroyShaderModule(device, vs, nullptr);
    if (ps) vkDestroyShaderModule(device, ps, nullptr);
    if (r != VK_SUCCESS) {
        log(LogLevel::Error, "Échec de création du pipeline {} ({})", d.name, detail::resultName(r));
        return false;
    }
    setObjectName(VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<uint64_t>(pipeline), d.name);
    // Only a reload replaces a pipeline, and it has waited for the device.
    if (record.pipeline) vkDestroyPipeline(device, record.pipeline, nullptr);
    record.pipeline = pipeline;
    return true;
}

PipelineHandle Device::createPipeline(const PipelineDesc& desc) {
    Impl& d = *m_impl;
    PipelineRecord record{VK_NULL_HANDLE, desc};
    if (!d.buildPipeline(record))
        pipelineFailed(desc);
    return d.pipelines.allocate(std::move(record));
}

void Device::Impl::finishPipelineBuilds() {
    if (!pipelineBuilds) return;
    const std::unique_ptr<PipelineBuilds> b = std::move(pipelineBuilds);
    b->jobs->wait(b->counter);
    for (size_t i = 0; i < b->records.size(); ++i) {
        if (!b->built[i]) pipelineFailed(b->records[i].desc);
        if (pipelines.contains(b->handles[i])) pipelines.get(b->handles[i]).pipeline = b->records[i].pipeline;
        else vkDestroyPipeline(device, b->records[i].pipeline, nullptr);  // destroyed before it was needed
    }
}

// Past start-up a feature that cannot be drawn costs its own draws, not the run.
void Device::Impl::lazyBuildFailed(PipelineRecord& record) {
    record.failed = true;
    log(LogLevel::Error, "{} : ses dessins sont ignorés", pipelineFailure(record.desc));
    if (!record.counted) {
        record.counted = true;
        ++lazyFailures;
    }
}

VkPipeline Device::Impl::compiledPipeline(PipelineRecord& record) {
    if (!record.pipeline) finishPipelineBuilds();
    if (!record.pipeline && !record.failed && !buildPipeline(record)) lazyBuildFailed(record);
    return record.pipeline;
}

namespace {

// The driver compiles each pipeline on the calling thread and its cache is
// internally synchronised: the builds share nothing else. Returns, per
// record, whether it was built.
std::vector<uint8_t> buildInParallel(Device::Impl& d, const std::vector<PipelineRecord*>& records, JobSystem* jobs) {
    std::vector<uint8_t> built(records.size(), 0);
    const auto build = [&](unsigned begin, unsigned end) {
        for (unsigned i = begin; i < end; ++i) built[i] = d.buildPipeline(*records[i]) ? 1 : 0;
    };
    const auto count = static_cast<unsigned>(records.size());
    if (jobs && count > 1) {
        JobCounter counter;
        jobs->parallelFor(counter, count, 1, build);
        jobs->wait(counter);
    } else {
        build(0, count);
    }
    return built;
}

}  // namespace

std::vector<PipelineHandle> Device::createPipelines(const std::vector<PipelineDesc>& descs, JobSystem* jobs,
                                                    const std::vector<bool>& deferred) {
    Impl& d = *m_impl;
    d.finishPipelineBuilds();
    std::vector<PipelineHandle> handles;
    handles.reserve(descs.size());
    for (const PipelineDesc& desc : descs) handles.push_back(d.pipelines.allocate({VK_NULL_HANDLE, desc}));
    std::vector<size_t> now;
    for (size_t i = 0; i < descs.size(); ++i)
        if (i >= deferred.size() || !deferred[i]) now.push_back(i);
    if (!jobs) {
        // Nobody to build them meanwhile: now, one after the other.
        std::vector<PipelineRecord*> records;
        for (const size_t i : now) records.push_back(&d.pipelines.get(handles[i]));
        const std::vector<uint8_t> built = buildInParallel(d, records, nullptr);
        for (size_t i = 0; i < records.size(); ++i)
            if (!built[i]) pipelineFailed(records[i]->desc);
        return handles;
    }
    // On the workers while the caller goes on; their first use waits.
    auto builds = std::make_unique<Impl::PipelineBuilds>();
    builds->jobs = jobs;
    for (const size_t i : now) {
        builds->handles.push_back(handles[i]);
        builds->records.push_back({VK_NULL_HANDLE, descs[i]});
    }
    builds->built.assign(now.size(), 0);
    Impl::PipelineBuilds* b = builds.get();
    jobs->parallelFor(b->counter, static_cast<unsigned>(now.size()), 1, [&d, b](unsigned begin, unsigned end) {
        for (unsigned i = begin; i < end; ++i) b->built[i] = d.buildPipeline(b->records[i]) ? 1 : 0;
    });
    d.pipelineBuilds = std::move(builds);
    return handles;
}

void Device::preparePipelines(const std::vector<PipelineHandle>& pipelines, JobSystem* jobs) {
    Impl& d = *m_impl;
    d.finishPipelineBuilds();
    std::vector<PipelineRecord*> pending;
    for (const PipelineHandle h : pipelines) {
        if (!d.pipelines.contains(h)) continue;
        PipelineRecord& record = d.pipelines.get(h);
        if (!record.pipeline && !record.failed && std::find(pending.begin(), pending.end(), &record) == pending.end())
            pending.push_back(&record);
    }
    if (pending.empty()) return;
    const std::vector<uint8_t> built = buildInParallel(d, pending, jobs);
    for (size_t i = 0; i < pending.size(); ++i)
        if (!built[i]) d.lazyBuildFailed(*pending[i]);
}

uint32_t Device::pipelineFailures() const { return m_impl->lazyFailures; }

uint32_t Device::shaderReloads() const { return m_impl->shaderReloads; }

bool Device::pipelineCompiled(PipelineHandle pipeline) const {
    m_impl->finishPipelineBuilds();
    const Impl& d = *m_impl;
    return d.pipelines.contains(pipeline) && d.pipelines.get(pipeline).pipeline != VK_NULL_HANDLE;
}

uint32_t Device::reloadShaders() {
    Impl& d = *m_impl;
    d.finishPipelineBuilds();
    ZV_VK_CHECK(vkDeviceWaitIdle(d.device));
    ++d.shaderReloads;
    uint32_t built = 0, failed = 0;
    d.pipelines.forEachAlive([&](PipelineHandle, PipelineRecord& record) {
        // Still deferred, or failed at its first use: it reads the new files when next used.
        record.failed = false;
        if (!record.pipeline) return;
        if (d.buildPipeline(record)) ++built;
        else ++failed;
    });
    if (failed > 0)
        log(LogLevel::Warn, "Rechargement des shaders : {} pipeline(s) en échec, anciennes versions conservées",
            failed);
    else
        log(LogLevel::Info, "Shaders rechargés ({} pipelines)", built);
    return failed;
}

}  // namespace zv::rhi
