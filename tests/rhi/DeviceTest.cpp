// The headless device on the machine's Vulkan driver, under the validation
// layer: every case also fails on any validation message.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "RhiTestSupport.h"
#include "core/JobSystem.h"

namespace zv::rhi::test {
namespace {

class HeadlessDevice : public ::testing::Test {
protected:
    void SetUp() override {
        logPath();
        capture = std::make_unique<LogCapture>();
        device = Device::create(headlessDesc());
    }
    void TearDown() override {
        device.reset();
        EXPECT_EQ(capture->problems(), std::vector<std::string>{});
    }
    // One frame around `record`, waited for.
    template <typename Fn>
    void frame(Fn&& record) {
        CommandList* cl = device->beginFrame();
        ASSERT_NE(cl, nullptr);
        record(*cl);
        device->endFrame();
    }
    // The centre pixel of one frame that draws `scene` through `pipeline`.
    Pixel centreWith(TriangleScene& scene, PipelineHandle pipeline, BufferHandle readback) {
        scene.pipeline = pipeline;
        frame([&](CommandList& cl) {
            scene.record(*device, cl, device->backbuffer());
            cl.copyTextureToBuffer(device->backbuffer(), readback);
        });
        device->waitIdle();
        return toPixels(*device, readback, 64, 48)[24 * 64 + 32];
    }

    std::unique_ptr<LogCapture> capture;
    std::unique_ptr<Device> device;
};

TEST_F(HeadlessDevice, DrawsATexturedTriangleAndReadsItBack) {
    EXPECT_TRUE(capture->contains("Validation Vulkan active"));
    EXPECT_TRUE(capture->contains("GPU : "));
    EXPECT_TRUE(capture->contains("Rendu hors écran 64x48"));
    EXPECT_TRUE(device->isHeadless());
    EXPECT_EQ(device->backbufferFormat(), Format::BGRA8Srgb);
    EXPECT_EQ(device->nativeHandles().imageCount, 2u);

    const TriangleScene scene(*device);
    const BufferHandle readback = createReadback(*device);
    const TextureHandle target = device->backbuffer();
    frame([&](CommandList& cl) {
        cl.beginScope("Triangle");
        scene.record(*device, cl, device->backbuffer());
        cl.endScope();
        cl.copyTextureToBuffer(device->backbuffer(), readback);
    });
    device->waitIdle();

    const std::vector<Pixel> px = toPixels(*device, readback, 64, 48);
    const Pixel red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    EXPECT_EQ(px[24 * 64 + 32], red);  // centre
    EXPECT_EQ(px[0], blue);            // corners stay cleared
    EXPECT_EQ(px[47 * 64 + 63], blue);
    EXPECT_EQ(px[2 * 64 + 32], blue);  // above the top edge

    // Same target every frame, alternating frame slots; timings arrive two frames later.
    EXPECT_EQ(device->frameIndex(), 1u);
    frame([&](CommandList&) {});
    EXPECT_EQ(device->frameIndex(), 0u);
    EXPECT_TRUE(device->gpuTimings().empty());
    frame([&](CommandList&) {});
    EXPECT_EQ(device->backbuffer(), target);
    EXPECT_EQ(device->frameNumber(), 3u);
    ASSERT_EQ(device->gpuTimings().size(), 1u);
    EXPECT_EQ(device->gpuTimings()[0].name, "Triangle");
    EXPECT_GE(device->gpuTimings()[0].milliseconds, 0.0f);
    EXPECT_EQ(device->validationErrorCount(), 0u);
}

TEST_F(HeadlessDevice, DescriptionsIndicesAndMappings) {
    TextureDesc chain;
    chain.width = 1000;
    chain.height = 600;
    chain.mips = 0;
    EXPECT_EQ(device->textureDesc(device->createTexture(chain)).mips, 10u);
    chain.width = chain.height = 1;
    EXPECT_EQ(device->textureDesc(device->createTexture(chain)).mips, 1u);

    TextureDesc cube;
    cube.width = cube.height = 8;
    cube.kind = TextureKind::Cube;
    const TextureHandle c = device->createTexture(cube);
    EXPECT_EQ(device->textureDesc(c).layers, 6u);
    EXPECT_EQ(device->bindlessIndex(c), 0);  // own table: 2D textures do not count
    EXPECT_EQ(device->nativeImageView(TextureHandle{}), nullptr);
    EXPECT_NE(device->nativeImageView(c), nullptr);

    TextureDesc target;
    target.usage = TextureUsage::ColorTarget;
    EXPECT_EQ(device->bindlessIndex(device->createTexture(target)), -1);

    if (device->supportsBlockCompression()) {
        TextureDesc bc;
        bc.width = bc.height = 6;
        bc.mips = 2;
        bc.format = Format::BC1Srgb;
        const std::vector<uint8_t> blocks(32 + 8, 0x55);
        const TextureHandle t = device->createTexture(bc, blocks.data());
        EXPECT_EQ(device->textureDesc(t).mips, 2u);
    }

    BufferDesc plain;
    plain.size = 256;
    plain.usage = BufferUsage::Index;
    const BufferHandle index = device->createBuffer(plain);
    EXPECT_EQ(device->bindlessIndex(index), -1);
    EXPECT_EQ(device->mappedData(index), nullptr);
    BufferDesc upload;
    upload.size = 64;
    upload.memory = MemoryUsage::Upload;
    const uint32_t data[16] = {1, 2, 3};
    const BufferHandle u = device->createBuffer(upload, data);
    ASSERT_NE(device->mappedData(u), nullptr);
    EXPECT_EQ(static_cast<uint32_t*>(device->mappedData(u))[2], 3u);
    EXPECT_EQ(device->bindlessIndex(u), 0);
}

TEST_F(HeadlessDevice, DestructionWaitsForTheFramesThatUsedTheResource) {
    const TriangleScene scene(*device);
    BufferDesc storage;
    storage.size = 16;
    const BufferHandle first = device->createBuffer(storage);
    EXPECT_EQ(device->bindlessIndex(first), 1);  // the scene's vertices hold 0

    // Frame 0 draws with the texture and destroys it, and the buffer, while recording.
    CommandList* cl = device->beginFrame();
    ASSERT_NE(cl, nullptr);
    scene.record(*device, *cl, device->backbuffer());
    device->destroy(scene.texture);
    device->destroy(scene.texture);  // twice: one action
    device->destroy(first);
    EXPECT_EQ(device->pendingDestructionCount(), 2u);
    // The slot serves again at once, under a new generation; the bindless
    // index does not come back before the frames that used it are done.
    const BufferHandle second = device->createBuffer(storage);
    EXPECT_EQ(second.index, first.index);
    EXPECT_NE(second, first);
    EXPECT_EQ(device->bindlessIndex(second), 2);
    device->endFrame();

    frame([&](CommandList&) {});  // frame 1: frame 0 may still run
    EXPECT_EQ(device->pendingDestructionCount(), 2u);
    frame([&](CommandList&) {});  // frame 2 began after frame 0's fence
    EXPECT_EQ(device->pendingDestructionCount(), 0u);
    EXPECT_EQ(device->bindlessIndex(device->createBuffer(storage)), 1);

    // The stale handle leaves the resource that reused its slot alone.
    device->destroy(first);
    EXPECT_EQ(device->pendingDestructionCount(), 0u);
    EXPECT_EQ(device->bindlessIndex(second), 2);
}

TEST_F(HeadlessDevice, ShutdownReleasesLiveAndPendingResources) {
    const TriangleScene scene(*device);
    frame([&](CommandList& cl) { scene.record(*device, cl, device->backbuffer()); });
    TextureDesc rt;
    rt.width = rt.height = 32;
    rt.mips = 3;
    rt.usage = TextureUsage::ColorTarget | TextureUsage::Sampled | TextureUsage::Storage | TextureUsage::CopyDst;
    const TextureHandle t = device->createTexture(rt);
    frame([&](CommandList& cl) {
        RenderingDesc rd;
        rd.colorCount = 1;
        rd.colors[0].texture = t;
        rd.colors[0].mip = 2;
        cl.beginRendering(rd);
        cl.endRendering();
        cl.generateMips(t);
    });
    device->destroy(scene.pipeline);
    device->destroy(t);
    // TearDown destroys the device with the rest alive and checks the log:
    // the layer reports any object left behind, the allocator any memory.
}

TEST_F(HeadlessDevice, ShaderReloadKeepsThePreviousPipelineOfABrokenShader) {
    namespace fs = std::filesystem;
    const fs::path dir = executableDirectory() / "shaders";
    const fs::path vs = dir / "rhi_reload.vs.spv", ps = dir / "rhi_reload.ps.spv";
    fs::copy_file(dir / "rhi_triangle.vs.spv", vs, fs::copy_options::overwrite_existing);
    fs::copy_file(dir / "rhi_textured.ps.spv", ps, fs::copy_options::overwrite_existing);
    const TriangleScene scene(*device, "rhi_reload", "rhi_reload");
    const BufferHandle readback = createReadback(*device);
    const auto centre = [&] {
        frame([&](CommandList& cl) {
            scene.record(*device, cl, device->backbuffer());
            cl.copyTextureToBuffer(device->backbuffer(), readback);
        });
        device->waitIdle();
        return toPixels(*device, readback, 64, 48)[24 * 64 + 32];
    };
    EXPECT_EQ(centre(), (Pixel{255, 0, 0, 255}));

    // A new valid shader is picked up...
    fs::copy_file(dir / "rhi_flat.ps.spv", ps, fs::copy_options::overwrite_existing);
    EXPECT_EQ(device->reloadShaders(), 0u) << "no pipeline failed";
    EXPECT_TRUE(capture->contains("Shaders rechargés (1 pipelines)"));
    EXPECT_EQ(centre(), (Pixel{0, 255, 0, 255}));

    // ...a broken one is reported and the last good version keeps drawing.
    std::ofstream(ps, std::ios::binary | std::ios::trunc).write("0123456789", 10);
    LogCapture reload;
    EXPECT_EQ(device->reloadShaders(), 1u) << "the caller is told how many kept their old version";
    EXPECT_TRUE(reload.contains("ERREUR Shader introuvable ou invalide : " + pathToUtf8(ps)));
    EXPECT_TRUE(reload.contains("Rechargement des shaders : 1 pipeline(s) en échec, anciennes versions conservées"));
    EXPECT_EQ(centre(), (Pixel{0, 255, 0, 255}));
    fs::remove(vs);
    fs::remove(ps);
    // The broken shader's ERREUR line is expected, not a problem of this case.
    capture = std::make_unique<LogCapture>();
}

// Pipelines handed out before they exist: built on workers after
// createPipelines returns, or deferred to their first bind; one destroyed
// before its build was waited for leaks nothing (the layer would say so).
TEST_F(HeadlessDevice, PipelinesBuildOnWorkersOrAtTheirFirstBind) {
    JobSystem jobs(2);
    TriangleScene scene(*device);
    PipelineDesc textured;
    textured.name = "Triangle";
    textured.vertexShader = "rhi_triangle";
    textured.pixelShader = "rhi_textured";
    textured.colorFormats[0] = device->backbufferFormat();
    textured.colorCount = 1;
    textured.cullMode = CullMode::None;
    PipelineDesc flat = textured;
    flat.pixelShader = "rhi_flat";
    const std::vector<PipelineHandle> p = device->createPipelines({textured, flat, textured}, &jobs, {false, true, false});
    ASSERT_EQ(p.size(), 3u);
    device->destroy(p[2]);
    EXPECT_TRUE(device->pipelineCompiled(p[0]));
    EXPECT_FALSE(device->pipelineCompiled(p[1]));
    EXPECT_FALSE(device->pipelineCompiled(p[2]));
    // A reload rebuilds what exists and leaves the deferred one to its first use.
    device->reloadShaders();
    EXPECT_TRUE(capture->contains("Shaders rechargés (2 pipelines)"));
    EXPECT_FALSE(device->pipelineCompiled(p[1]));

    const BufferHandle readback = createReadback(*device);
    const auto centre = [&](PipelineHandle pipeline) { return centreWith(scene, pipeline, readback); };
    EXPECT_EQ(centre(p[1]), (Pixel{0, 255, 0, 255}));
    EXPECT_TRUE(device->pipelineCompiled(p[1]));
    EXPECT_EQ(centre(p[0]), (Pixel{255, 0, 0, 255}));
}

// Deferred pipelines whose shader was damaged after start-up: the first use,
// prepared or bound, logs one error and counts the pipeline once; its draws
// are dropped (the layer sees no bind of a missing pipeline) and it is not
// tried again every frame. Mended and reloaded, it is made at its next use.
TEST_F(HeadlessDevice, DeferredPipelineThatCannotBeMadeDropsItsDrawsAndIsCounted) {
    namespace fs = std::filesystem;
    JobSystem jobs(2);
    const fs::path dir = executableDirectory() / "shaders";
    const fs::path vs = dir / "rhi_lazy.vs.spv", ps = dir / "rhi_lazy.ps.spv";
    fs::copy_file(dir / "rhi_triangle.vs.spv", vs, fs::copy_options::overwrite_existing);
    fs::copy_file(dir / "rhi_textured.ps.spv", ps, fs::copy_options::overwrite_existing);
    TriangleScene scene(*device);
    PipelineDesc desc;
    desc.vertexShader = desc.pixelShader = "rhi_lazy";
    desc.colorFormats[0] = device->backbufferFormat();
    desc.colorCount = 1;
    desc.cullMode = CullMode::None;
    PipelineDesc bound = desc;
    desc.name = "Préparé";
    bound.name = "Lié";
    const std::vector<PipelineHandle> p = device->createPipelines({desc, bound}, &jobs, {true, true});
    std::ofstream(ps, std::ios::binary | std::ios::trunc).write("0123456789", 10);

    const BufferHandle readback = createReadback(*device);
    const auto centre = [&](PipelineHandle pipeline) { return centreWith(scene, pipeline, readback); };
    const Pixel cleared{0, 0, 255, 255}, drawn{255, 0, 0, 255};
    const std::string prepared = "ERREUR Impossible de créer le pipeline « Préparé » (shaders compilés ?) : ses dessins sont ignorés";
    const std::string onBind = "ERREUR Impossible de créer le pipeline « Lié » (shaders compilés ?) : ses dessins sont ignorés";

    device->preparePipelines({p[0]}, &jobs);
    EXPECT_FALSE(device->pipelineCompiled(p[0]));
    EXPECT_EQ(device->pipelineFailures(), 1u);
    EXPECT_EQ(centre(p[1]), cleared) << "the draw after a failed bind is dropped";
    EXPECT_EQ(device->pipelineFailures(), 2u);
    for (int i = 0; i < 2; ++i) {
        device->preparePipelines({p[0], p[1]}, &jobs);
        EXPECT_EQ(centre(p[0]), cleared);
        EXPECT_EQ(centre(p[1]), cleared);
    }
    EXPECT_EQ(capture->count(prepared), 1u) << capture->text();
    EXPECT_EQ(capture->count(onBind), 1u) << capture->text();
    EXPECT_EQ(device->pipelineFailures(), 2u) << "each pipeline counts once";

    fs::copy_file(dir / "rhi_textured.ps.spv", ps, fs::copy_options::overwrite_existing);
    EXPECT_EQ(device->reloadShaders(), 0u);
    EXPECT_EQ(centre(p[1]), drawn);
    device->preparePipelines({p[0]}, &jobs);
    EXPECT_TRUE(device->pipelineCompiled(p[0]));
    EXPECT_EQ(centre(p[0]), drawn);
    EXPECT_EQ(device->pipelineFailures(), 2u) << "the count is of pipelines that ever failed";
    fs::remove(vs);
    fs::remove(ps);
    // The damaged shader's ERREUR lines are expected; the layer's would not be.
    EXPECT_EQ(capture->count("[Vulkan]"), 0u) << capture->text();
    capture = std::make_unique<LogCapture>();
}

// Uploads that fill the staging ring several times over, and one larger than
// a staged piece, each sampled afterwards: every one arrives whole, in order.
TEST_F(HeadlessDevice, UploadsThatWrapTheStagingRingAllArrive) {
    TriangleScene scene(*device);
    const BufferHandle readback = createReadback(*device);
    struct Case {
        uint32_t size;
        uint8_t red, green;
    };
    std::vector<Case> cases;
    for (int i = 0; i < 40; ++i) cases.push_back({512, uint8_t(10 + i * 5), uint8_t(200 - i * 4)});
    cases.push_back({2304, 77, 33});  // 20 MiB: staged in runs of rows
    std::vector<TextureHandle> textures;
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels(size_t(c.size) * c.size * 4);
        for (size_t p = 0; p < pixels.size(); p += 4) {
            pixels[p] = c.red;
            pixels[p + 1] = c.green;
            pixels[p + 2] = 0;
            pixels[p + 3] = 255;
        }
        TextureDesc td;
        td.width = td.height = c.size;
        td.mips = 1;
        td.format = Format::RGBA8Srgb;
        td.name = "couleur";
        textures.push_back(device->createTexture(td, pixels.data()));
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        scene.texture = textures[i];
        frame([&](CommandList& cl) {
            scene.record(*device, cl, device->backbuffer());
            cl.copyTextureToBuffer(device->backbuffer(), readback);
        });
        device->waitIdle();
        EXPECT_EQ(toPixels(*device, readback, 64, 48)[24 * 64 + 32], (Pixel{cases[i].red, cases[i].green, 0, 255}));
    }
}

// The staging ring's memory goes back once uploads have been idle for a while,
// not before; the next upload makes it again and arrives whole.
TEST_F(HeadlessDevice, TheStagingRingGoesWhenUploadsAreIdleAndComesBackForTheNext) {
    TriangleScene scene(*device);
    const BufferHandle readback = createReadback(*device);
    const auto texture = [&](uint8_t red) {
        std::vector<uint8_t> pixels(size_t(64) * 64 * 4, 255);
        for (size_t p = 0; p < pixels.size(); p += 4) pixels[p + 1] = pixels[p + 2] = 0, pixels[p] = red;
        TextureDesc td;
        td.width = td.height = 64;
        td.mips = 1;
        td.format = Format::RGBA8Srgb;
        td.name = "couleur";
        return device->createTexture(td, pixels.data());
    };
    const PipelineHandle pipeline = scene.pipeline;
    scene.texture = texture(90);
    EXPECT_GT(device->stagingBytes(), 0u);
    EXPECT_EQ(centreWith(scene, pipeline, readback), (Pixel{90, 0, 0, 255}));
    for (int i = 0; i < 10; ++i) frame([](CommandList&) {});
    EXPECT_GT(device->stagingBytes(), 0u) << "a few frames between uploads keep the ring";
    for (int i = 0; i < 60; ++i) frame([](CommandList&) {});
    EXPECT_EQ(device->stagingBytes(), 0u);
    scene.texture = texture(170);
    EXPECT_GT(device->stagingBytes(), 0u);
    EXPECT_EQ(centreWith(scene, pipeline, readback), (Pixel{170, 0, 0, 255}));
}

// Bytes that differ from position to position and from upload to upload, so
// a piece copied to the wrong place or from the wrong ring offset shows.
std::vector<uint8_t> pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(((i + seed) * 2654435761u) >> 13 ^ (i >> 9) ^ seed);
    return bytes;
}

// The first byte where a read-back differs, or -1.
int64_t firstDifference(const std::vector<uint8_t>& expected, const void* actual) {
    const auto* got = static_cast<const uint8_t*>(actual);
    for (size_t i = 0; i < expected.size(); ++i)
        if (got[i] != expected[i]) return int64_t(i);
    return -1;
}

// Buffers of every size class, written in place or through the staging ring:
// small ones that share a batch, pieces around the ring's staging limit, one
// larger than the whole ring. Half are created while frames that read the
// others are still in flight; every byte arrives where it belongs, also
// through the rings made after the staging memory was handed back (small at
// first, grown by the larger pieces).
TEST(Uploads, BuffersOfEverySizeArriveWholeInPlaceAndThroughTheRing) {
    logPath();
    const uint64_t kMiB = 1u << 20;
    const uint64_t sizes[] = {4, 1000, 65536 + 12, kMiB, 16 * kMiB - 256, 16 * kMiB + 4, 3, 32 * kMiB - 4,
                              40 * kMiB + 8, 300, 2 * kMiB + 1, 16 * kMiB};
    enum class Mode { InPlace, Ring, RingHandedBack };
    for (const Mode mode : {Mode::InPlace, Mode::Ring, Mode::RingHandedBack}) {
        const bool staged = mode != Mode::InPlace;
        SCOPED_TRACE(mode == Mode::InPlace ? "sur place" : mode == Mode::Ring ? "anneau" : "anneau rendu");
        LogCapture capture;
        DeviceDesc desc = headlessDesc();
        desc.stageUploads = staged;
        auto device = Device::create(desc);
        std::vector<std::vector<uint8_t>> expected;
        std::vector<BufferHandle> buffers, readbacks;
        const auto create = [&](size_t i) {
            expected.push_back(pattern(sizes[i], uint32_t(i * 7 + (staged ? 3 : 0))));
            BufferDesc bd;
            bd.size = sizes[i];
            bd.usage = BufferUsage::Storage;
            bd.name = "motif";
            buffers.push_back(device->createBuffer(bd, expected.back().data()));
            readbacks.push_back(createReadback(*device, sizes[i]));
        };
        // Frames are ended and not waited for: the next uploads overlap them.
        size_t copied = 0;
        const auto copyFrame = [&] {
            CommandList* cl = device->beginFrame();
            ASSERT_NE(cl, nullptr);
            for (; copied < buffers.size(); ++copied)
                cl->copyBuffer(buffers[copied], 0, readbacks[copied], 0, sizes[copied]);
            device->endFrame();
        };
        for (size_t i = 0; i < std::size(sizes); ++i) {
            // Handed back with copies still queued, then again after a grown ring.
            if (mode == Mode::RingHandedBack && (i == 1 || i == 9)) device->releaseStagingMemory();
            create(i);
            if (i % 2 == 1) copyFrame();
        }
        copyFrame();
        device->waitIdle();
        for (size_t i = 0; i < buffers.size(); ++i) {
            SCOPED_TRACE(sizes[i]);
            EXPECT_EQ(firstDifference(expected[i], device->mappedData(readbacks[i])), -1);
        }
        device.reset();
        EXPECT_EQ(capture.problems(), std::vector<std::string>{});
    }
}

// Textures always go through the ring: one that fits a staged piece, one whose
// rows are split over several pieces, and a block-compressed chain whose first
// level is split. Mip 0 reads back exactly as given, also from the ring made
// again after the staging memory was handed back.
TEST_F(HeadlessDevice, TexturesSplitOverSeveralStagedPiecesArriveWhole) {
    struct Case {
        uint32_t width, height, mips;
        Format format;
    };
    std::vector<Case> cases = {{61, 47, 1, Format::RGBA8}, {2048, 2100, 1, Format::RGBA8},
                               {1500, 1500, 0, Format::RGBA8}};
    if (device->supportsBlockCompression()) cases.push_back({4100, 4096, 3, Format::BC3});
    for (size_t c = 0; c < cases.size(); ++c) {
        const Case& k = cases[c];
        SCOPED_TRACE(c);
        TextureDesc td;
        td.width = k.width;
        td.height = k.height;
        td.mips = k.mips;
        td.format = k.format;
        td.usage = TextureUsage::Sampled | TextureUsage::CopySrc;
        td.name = "motif";
        uint64_t total = imageLevelSize(k.format, k.width, k.height);
        if (isBlockCompressed(k.format))
            for (uint32_t level = 1; level < k.mips; ++level)
                total += imageLevelSize(k.format, std::max(1u, k.width >> level), std::max(1u, k.height >> level));
        const std::vector<uint8_t> data = pattern(total, uint32_t(c + 11));
        if (c % 2 == 1) device->releaseStagingMemory();
        const TextureHandle t = device->createTexture(td, data.data());
        const uint64_t level0 = imageLevelSize(k.format, k.width, k.height);
        const BufferHandle readback = createReadback(*device, level0);
        frame([&](CommandList& cl) { cl.copyTextureToBuffer(t, readback); });
        device->waitIdle();
        EXPECT_EQ(firstDifference(std::vector<uint8_t>(data.begin(), data.begin() + int64_t(level0)),
                                  device->mappedData(readback)),
                  -1);
    }
}

// The pipeline cache file: written at shutdown, read by the next device; a
// damaged one is ignored with one warning and pipelines are still built.
TEST(PipelineCache, ReadBackDamagedIgnoredAndNeverHalfWritten) {
    namespace fs = std::filesystem;
    logPath();
    const fs::path dir = fs::temp_directory_path() / ("zv_pipeline_cache_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const fs::path file = dir / "Zorvan" / "pipelines.bin";
    DeviceDesc desc = headlessDesc();
    desc.pipelineCacheFile = file;
    const auto run = [&] {
        auto device = Device::create(desc);
        const TriangleScene scene(*device);
        EXPECT_TRUE(scene.pipeline.isValid());
    };

    {
        LogCapture first;
        run();
        EXPECT_FALSE(first.contains("Cache de pipelines"));
        EXPECT_EQ(first.problems(), std::vector<std::string>{});
    }
    ASSERT_TRUE(fs::exists(file));
    {
        LogCapture second;
        run();
        EXPECT_EQ(second.count("Cache de pipelines lu : " + pathToUtf8(file)), 1u);
        EXPECT_EQ(second.problems(), std::vector<std::string>{});
    }

    std::vector<uint8_t> bytes = *readFileBytes(file);
    bytes[bytes.size() / 2] ^= 0x5A;
    writeFileBytes(file, bytes.data(), bytes.size());
    {
        LogCapture damaged;
        run();
        EXPECT_EQ(damaged.count("warn  Cache de pipelines ignoré (fichier endommagé) : " + pathToUtf8(file)), 1u);
        EXPECT_FALSE(damaged.contains("Cache de pipelines lu"));
    }
    // The run rewrote it whole.
    {
        LogCapture after;
        run();
        EXPECT_TRUE(after.contains("Cache de pipelines lu"));
    }

    // Devices shutting down together, each with a pipeline the (removed) cache
    // lacked, so that each writes: the file is one of theirs, whole, and no
    // temporary is left beside it.
    fs::remove(file);
    {
        std::vector<std::unique_ptr<Device>> devices;
        std::vector<TriangleScene> scenes;
        for (int i = 0; i < 3; ++i) {
            devices.push_back(Device::create(desc));
            scenes.emplace_back(*devices.back());
        }
        std::vector<std::thread> threads;
        for (auto& d : devices) threads.emplace_back([&d] { d.reset(); });
        for (std::thread& t : threads) t.join();
    }
    ASSERT_TRUE(fs::exists(file));
    LogCapture last;
    run();
    EXPECT_TRUE(last.contains("Cache de pipelines lu"));
    size_t entries = 0;
    for ([[maybe_unused]] const fs::directory_entry& e : fs::directory_iterator(file.parent_path())) ++entries;
    EXPECT_EQ(entries, 1u);
    fs::remove_all(dir);
}

// Thousands of textures: without the validation layer, to keep it quick.
TEST(BindlessTable, AFullTextureTableFailsOneTextureSoftly) {
    logPath();
    auto device = Device::create(headlessDesc(16, 16, false));
    TextureDesc td;
    std::vector<TextureHandle> textures;
    for (int i = 0; i < 4096; ++i) textures.push_back(device->createTexture(td));
    EXPECT_TRUE(textures.back().isValid());

    LogCapture capture;
    td.name = "trop";
    EXPECT_FALSE(device->createTexture(td).isValid());
    EXPECT_TRUE(capture.contains(
        "ERREUR Table des textures pleine (4096 emplacements) : texture « trop » non créée, texture par défaut utilisée"));

    // Other tables are unaffected, and a freed index serves again two frames later.
    td.kind = TextureKind::Tex2DArray;
    EXPECT_EQ(device->bindlessIndex(device->createTexture(td)), 0);
    td.kind = TextureKind::Tex2D;
    device->destroy(textures[17]);
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(device->beginFrame(), nullptr);
        device->endFrame();
    }
    EXPECT_FALSE(device->createTexture(td).isValid());
    ASSERT_NE(device->beginFrame(), nullptr);
    const TextureHandle again = device->createTexture(td);
    device->endFrame();
    ASSERT_TRUE(again.isValid());
    EXPECT_EQ(device->bindlessIndex(again), 17);
}

// A target no memory can hold ends the run with a French line and a failure
// code, not with the abort (and crash report) of a broken invariant.
TEST(DeviceDeathTest, ATargetWithoutMemoryEndsTheRunWithAFrenchLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto device = Device::create(headlessDesc(16, 16, false));
            TextureDesc d;
            // 8 GiB in one image: past what one allocation of the device may hold.
            d.width = d.height = device->maxImageSide();
            d.samples = 4;
            d.format = Format::RGBA16F;
            d.usage = TextureUsage::ColorTarget;
            d.name = "Trop grande";
            device->createTexture(d);
        },
        ::testing::ExitedWithCode(1),
        "Mémoire graphique insuffisante pour la cible « Trop grande » \\([0-9]+x[0-9]+, "
        "VK_ERROR_OUT_OF_(DEVICE|HOST)_MEMORY\\) : arrêt du programme");
}

TEST(DeviceDeathTest, BrokenInvariantsEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto withDevice = [](auto&& body) {
        auto device = Device::create(headlessDesc(16, 16, false));
        body(*device);
    };
    EXPECT_DEATH(withDevice([](Device& d) {
                     d.beginFrame();
                     d.beginFrame();
                 }),
                 "Vérification échouée : !d.inFrame");
    EXPECT_DEATH(withDevice([](Device& d) { d.endFrame(); }), "Vérification échouée : d.inFrame");
    EXPECT_DEATH(withDevice([](Device& d) { d.createBuffer(BufferDesc{}); }), "Vérification échouée : desc.size > 0");
    EXPECT_DEATH(withDevice([](Device& d) {
                     PipelineDesc pd;
                     pd.name = "Absent";
                     pd.vertexShader = "rhi_absent";
                     d.createPipeline(pd);
                 }),
                 "Shader introuvable ou invalide : .*rhi_absent\\.vs\\.spv(.|\n)*"
                 "Impossible de créer le pipeline « Absent » \\(shaders compilés \\?\\)");
    // Those made at start-up on workers are waited for at their first use: still fatal.
    EXPECT_DEATH(withDevice([](Device& d) {
                     JobSystem jobs(2);
                     PipelineDesc pd;
                     pd.name = "Absent";
                     pd.vertexShader = "rhi_absent";
                     d.pipelineCompiled(d.createPipelines({pd}, &jobs)[0]);
                 }),
                 "Impossible de créer le pipeline « Absent » \\(shaders compilés \\?\\)");
    EXPECT_DEATH(withDevice([](Device& d) {
                     CommandList* cl = d.beginFrame();
                     cl->endScope();
                 }),
                 "Vérification échouée : !m_timerStack.empty\\(\\)");
}

}  // namespace
}  // namespace zv::rhi::test
