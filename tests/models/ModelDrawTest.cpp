// Imported models through the real renderer on a headless device: a textured
// and a skinned glTF model spawned in front of the camera change the frame.

#include <gtest/gtest.h>

#include <unistd.h>

#include "assets/AssetManager.h"
#include "assets/Image.h"
#include "assets/Model.h"
#include "core/Files.h"
#include "core/Log.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "render/CameraView.h"
#include "render/Renderer.h"
#include "rhi/vulkan/Device.h"
#include "support/TestData.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Draws small offscreen frames and reads their pixels back to the CPU. The first test renders an
// empty world, spawns two models in it, renders again and counts the pixels that differ in each
// half. The second loads a model straight into the renderer and judges the outcome by the log
// text, without drawing. In both, the renderer lives in an inner scope so that it is gone before
// the device is reset.
constexpr uint32_t kWidth = 160, kHeight = 96;

// Callers must check the result before use. The size set here has to match the one renderFrame
// uses for its readback buffer.
std::unique_ptr<rhi::Device> headlessDevice() {
    rhi::DeviceDesc desc;
    desc.width = kWidth;
    desc.height = kHeight;
    return rhi::Device::create(desc);
}

// Returns tightly packed RGBA rows, 160 * 96 * 4 = 61440 bytes. Transforms are updated first so
// that entities spawned since the last call are drawn where they were placed.
std::vector<uint8_t> renderFrame(rhi::Device& device, Renderer& renderer, World& world) {
    world.updateTransforms();
    // The angle is pi / 3 radians, or 60 degrees. From z = 5 both models, placed around z = 0, are
    // in view.
    const CameraView camera =
        makePerspectiveView({0, 0, 5}, Quat{0, 0, 0, 1}, 1.0471976f, 0.05f, float(kWidth) / float(kHeight));
    const uint64_t bytes = uint64_t(kWidth) * kHeight * 4;
    const rhi::BufferHandle readback =
        device.createBuffer({bytes, rhi::BufferUsage::CopyDst, rhi::MemoryUsage::Readback, "readback"});
    // Two frames are drawn and only the second is copied. The copy is recorded before endFrame,
    // while the command list is still open.
    for (int f = 0; f < 2; ++f) {
        rhi::CommandList* cl = device.beginFrame();
        if (!cl) break;
        renderer.render(*cl, world, camera, RenderSettings{});
        if (f == 1) cl->copyTextureToBuffer(device.backbuffer(), readback);
        device.endFrame();
    }
    // The copy runs on the device's own time, so the mapped memory may be read only once the
    // device is idle.
    device.waitIdle();
    std::vector<uint8_t> rgba(bytes);
    rhi::convertToRgba8(device.backbufferFormat(), device.mappedData(readback), uint64_t(kWidth) * kHeight,
                        rgba.data());
    // The buffer goes last because the conversion above reads straight from its mapped memory.
    device.destroy(readback);
    return rgba;
}

TEST(ModelDraw, TexturedAndSkinnedModelsShowInTheFrame) {
    ZV_NEED_TESTDATA();
    const fs::path log = fs::temp_directory_path() / ("zv_model_draw_" + std::to_string(::getpid()) + ".log");
    openLog(log.string().c_str());
    const fs::path root = fs::temp_directory_path() / ("zv_model_draw_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "modeles");
    const fs::path models = zv::test::testDataDir() / "models";
    fs::copy_file(models / "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", root / "modeles/boite.glb");
    fs::copy_file(models / "glTF2/simple_skin/simple_skin.gltf", root / "modeles/peau.gltf");

    auto device = headlessDevice();
    ASSERT_TRUE(device);
    {
        Renderer renderer(*device);
        World world;
        // The reference frame has to be taken before anything is spawned, since the same world is
        // used for both frames.
        const std::vector<uint8_t> sky = renderFrame(*device, renderer, world);
        {
            AssetManager assets(&renderer, root);
            const Entity box = assets.spawnModel(world, "modeles/boite.glb", {-1.2f, 0, 0}, {0, 0, 0, 1}, {1, 1, 1});
            const Entity skin = assets.spawnModel(world, "modeles/peau.gltf", {1.2f, -1, 0}, {0, 0, 0, 1}, {1, 1, 1});
            ASSERT_NE(box, Entity::kNone);
            ASSERT_NE(skin, Entity::kNone);
            const auto boxModel = assets.getModel("modeles/boite.glb");
            // Stops the test on a missing material, because the next line dereferences it.
            ASSERT_TRUE(renderer.getMaterial(boxModel->meshes[0][0].material));
            EXPECT_TRUE(renderer.getMaterial(boxModel->meshes[0][0].material)->baseColorTexture)
                << "the box's image came through the texture pipeline";
            const std::vector<uint8_t> frame = renderFrame(*device, renderer, world);
            // Left and right halves of the image each hold one model.
            size_t changed[2] = {0, 0};
            for (uint32_t y = 0; y < kHeight; ++y)
                for (uint32_t x = 0; x < kWidth; ++x) {
                    // Rows follow each other without padding: x = 10, y = 2 starts at byte (2 *
                    // 160 + 10) * 4 = 1320.
                    const size_t i = (size_t(y) * kWidth + x) * 4;
                    int d = 0;
                    for (int c = 0; c < 3; ++c) d += std::abs(int(frame[i + size_t(c)]) - int(sky[i + size_t(c)]));
                    // The three colour differences are added and alpha is left out. A shift of 8
                    // in each channel gives 24 and is still ignored.
                    if (d > 24) ++changed[x < kWidth / 2 ? 0 : 1];
                }
            // Half the image is 80 * 96 = 7680 pixels. Divided by 50 that is 153, so each model
            // must change at least 154 pixels, about 2 % of its half.
            const size_t half = size_t(kWidth / 2) * kHeight;
            EXPECT_GT(changed[0], half / 50) << "the textured box";
            EXPECT_GT(changed[1], half / 50) << "the skinned model";
        }
    }
    device.reset();
    fs::remove_all(root);
}

TEST(ModelDraw, AnImageTooLargeForTheDeviceIsReportedOnce) {
    // An OBJ whose colour map is wider than any device image: one line says
    // so; it is neither tried again nor called missing.
    const fs::path root = fs::temp_directory_path() / ("zv_model_big_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path log = root / "journal.log";
    openLog(log.string().c_str());
    const std::vector<uint8_t> row(size_t(20000) * 4, 200);
    ASSERT_TRUE(writePng(root / "large.png", 20000, 1, row.data()));
    // The bump map is absent on purpose: the log must tell a file that cannot be found from one
    // that exists but cannot be used.
    ASSERT_TRUE(writeTextFile(root / "a.mtl", "newmtl m\nKd 1 1 1\nmap_Kd large.png\nmap_Bump absente.png\n"));
    ASSERT_TRUE(writeTextFile(root / "a.obj", "mtllib a.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                              "usemtl m\nf 1/1 2/2 3/3\n"));
    auto device = headlessDevice();
    ASSERT_TRUE(device);
    {
        Renderer renderer(*device);
        ASSERT_TRUE(loadModel(root / "a.obj", renderer, "a.obj"));
        const std::string text = readFileToString(log);
        const auto count = [&](const std::string& needle) {
            size_t n = 0;
            for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
            return n;
        };
        // Counting the bare file name catches any second line about the image, whatever its
        // wording, be it a retry or a report that it is missing.
        EXPECT_EQ(count("large.png"), 1u) << text;
        EXPECT_EQ(count("Texture inutilisable"), 1u) << text;
        EXPECT_EQ(count("Texture introuvable : absente.png"), 1u) << text;
    }
    device.reset();
    fs::remove_all(root);
}

}  // namespace
}  // namespace zv
