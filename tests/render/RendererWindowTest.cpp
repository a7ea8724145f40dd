// The renderer on a real swapchain (run under Xvfb): a window resize makes
// the render targets follow the new size, with the validation layer quiet.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "assets/PrimitiveMeshes.h"
#include "RenderTestSupport.h"
#include "platform/Window.h"

namespace zv {
namespace {

// Draws twenty frames of one cube and, once ten are done, asks for a larger window and polls until
// its width changes. The remaining frames run at the new size, and the checks then compare the
// renderer's targets with the device.
TEST(RendererWindow, ResizeReallocatesTheRenderTargets) {
    test::renderLogPath();
    WindowDesc wd;
    wd.title = "Zorvan rendu";
    wd.width = 320;
    wd.height = 240;
    std::unique_ptr<Window> window = createWindow(wd);
    ASSERT_FALSE(window->isHeadless());
    rhi::DeviceDesc dd;
    dd.window = window.get();
    dd.validation = true;
    dd.vsync = false;
    auto device = rhi::Device::create(dd);
    {
        // The renderer ends with this block, before the device it refers to and before the final
        // count of validation errors.
        Renderer renderer(*device);
        World world;
        const MeshHandle cube = renderer.createMesh(makeCubeMesh({1, 1, 1}), "Cube", "");
        const Entity e = world.create("cube", {0, 0, 0});
        world.add<MeshRendererComponent>(e, MeshRendererComponent{cube, renderer.createMaterial(Material{}), true, true});
        world.updateTransforms();

        const uint32_t firstWidth = device->width();
        uint32_t frames = 0, widthBefore = 0;
        // Only completed frames count; the attempt limit ends the loop if beginFrame keeps
        // returning null.
        for (int attempt = 0; frames < 20 && attempt < 200; ++attempt) {
            window->pollEvents();
            // The width test prevents a second resize when beginFrame returns null and frames
            // stays at 10.
            if (frames == 10 && uint32_t(window->width()) == firstWidth) {
                widthBefore = renderer.targetWidth;
                window->setSize(400, 300);
                for (int i = 0; i < 3000 && uint32_t(window->width()) == firstWidth; ++i) {  // up to 30 s on a loaded machine
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    window->pollEvents();
                }
                ASSERT_NE(uint32_t(window->width()), firstWidth);
            }
            rhi::CommandList* cl = device->beginFrame();
            if (!cl) continue;
            const float aspect = float(device->width()) / float(device->height());
            renderer.render(*cl, world, makePerspectiveView({0, 0, 4}, Quat{}, 1.0f, 0.05f, aspect), RenderSettings{});
            device->endFrame();
            ++frames;
        }
        // The GPU may still be using the renderer's resources, which go at the end of the block.
        device->waitIdle();
        EXPECT_EQ(frames, 20u);
        // widthBefore stays 0 if the resize branch never ran, so this also proves that it did.
        EXPECT_EQ(widthBefore, firstWidth);
        EXPECT_EQ(renderer.targetWidth, device->width());
        EXPECT_EQ(renderer.targetHeight, device->height());
        EXPECT_EQ(device->textureDesc(renderer.sceneColorMsaa).width, device->width());
        EXPECT_EQ(renderer.stats.instances, 1u);
    }
    EXPECT_EQ(device->validationErrorCount(), 0u);
}

}  // namespace
}  // namespace zv
