// A real swapchain on an X server (run under Xvfb): frames are presented,
// the window is resized between them, and the validation layer stays quiet.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "RhiTestSupport.h"
#include "platform/Window.h"

namespace zv::rhi::test {
namespace {

// Opens a real window, runs the device's frame loop against it and checks that the back buffer
// follows the window's size. Both cases poll events, then begin, record and end a frame; when
// beginFrame gives no command list, that round draws nothing and the loop goes on. The first case
// also reads its last frame back and counts the swapchain's log lines, while the second waits for
// a switch to full screen to arrive. The device is handed a raw window pointer, so the window is
// declared first and outlives it.
std::unique_ptr<Window> swapchainWindow(int width, int height) {
    WindowDesc wd;
    wd.title = "Zorvan swapchain";
    wd.width = width;
    wd.height = height;
    return createWindow(wd);
}

TEST(Swapchain, PresentsSixtyFramesAcrossAResize) {
    logPath();
    LogCapture capture;
    std::unique_ptr<Window> window = swapchainWindow(320, 240);
    ASSERT_FALSE(window->isHeadless());
    {
        // The inner block destroys the device before the log is read, so what its teardown logs
        // counts in the checks at the end.
        DeviceDesc dd;
        dd.window = window.get();
        dd.validation = true;
        dd.vsync = false;
        auto device = Device::create(dd);
        ASSERT_FALSE(device->isHeadless());
        const uint32_t firstWidth = device->width();
        EXPECT_EQ(firstWidth, uint32_t(window->width()));
        EXPECT_GE(device->nativeHandles().imageCount, 2u);
        const TriangleScene scene(*device);
        device->setVsync(false);  // the same wish: no recreation

        BufferHandle readback;
        uint32_t presented = 0;
        // Only frames that really began count towards the 60. The cap of 200 attempts ends the
        // loop if beginFrame keeps giving nothing, and the count check after it then fails.
        for (int attempt = 0; presented < 60 && attempt < 200; ++attempt) {
            window->pollEvents();
            // The count stays at 30 while attempts yield no frame, so the width test keeps the
            // resize from being asked for again.
            if (presented == 30 && uint32_t(window->width()) == firstWidth) {
                window->setSize(400, 300);
                for (int i = 0; i < 3000 && uint32_t(window->width()) == firstWidth; ++i) {  // up to 30 s on a loaded machine
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    window->pollEvents();
                }
                ASSERT_NE(uint32_t(window->width()), firstWidth);
            }
            // May run again if this attempt yields no frame; a repeated wish recreates nothing, so
            // the log still shows one recreation for it.
            if (presented == 45) device->setVsync(true);
            CommandList* cl = device->beginFrame();
            if (!cl) continue;
            EXPECT_EQ(device->width(), uint32_t(window->width()));
            scene.record(*device, *cl, device->backbuffer());
            // The 60th frame. The buffer is created this late because createReadback sizes it from
            // the device's current dimensions: 400 x 300 x 4 = 480000 bytes after the resize.
            if (presented == 59) {
                readback = createReadback(*device);
                cl->copyTextureToBuffer(device->backbuffer(), readback);
            }
            device->endFrame();
            ++presented;
        }
        EXPECT_EQ(presented, 60u);
        // The copy must have finished on the GPU before the mapped buffer is read.
        device->waitIdle();
        EXPECT_NE(device->width(), firstWidth);
        ASSERT_TRUE(readback.isValid());
        const uint32_t w = device->width(), h = device->height();
        const std::vector<Pixel> px = toPixels(*device, readback, w, h);
        // At 400x300 the centre is pixel 150 * 400 + 200 = 60200, inside the red triangle; pixel 0
        // is a corner, which a triangle reaching only 0.8 of the way out leaves at the blue clear.
        EXPECT_EQ(px[size_t(h / 2) * w + w / 2], (Pixel{255, 0, 0, 255}));
        EXPECT_EQ(px[0], (Pixel{0, 0, 255, 255}));
        EXPECT_EQ(device->validationErrorCount(), 0u);
    }
    EXPECT_TRUE(capture.contains("Swapchain 320x240, "));
    EXPECT_TRUE(capture.contains("Swapchain 400x300, "));
    EXPECT_TRUE(capture.contains("images, synchro verticale"));
    const std::string log = capture.text();
    size_t recreations = 0;
    for (size_t at = log.find("info  Swapchain "); at != std::string::npos; at = log.find("info  Swapchain ", at + 1))
        ++recreations;
    EXPECT_EQ(recreations, 3u);  // creation, resize, vsync
    EXPECT_EQ(capture.problems(), std::vector<std::string>{});
}

// Full screen changes the window's size at once on its side; the surface
// shows it only once the X server has carried the request out.
TEST(Swapchain, FollowsTheWindowIntoFullScreen) {
    logPath();
    LogCapture capture;
    std::unique_ptr<Window> window = swapchainWindow(640, 360);
    DeviceDesc dd;
    dd.window = window.get();
    dd.vsync = false;
    auto device = Device::create(dd);
    const TriangleScene scene(*device);
    const auto frame = [&] {
        window->pollEvents();
        if (CommandList* cl = device->beginFrame()) {
            scene.record(*device, *cl, device->backbuffer());
            device->endFrame();
        }
    };
    for (int i = 0; i < 3; ++i) frame();
    const uint32_t windowed = device->width();
    window->setFullscreen(true);
    // Waits on the device's width, not the window's, which may already have changed; frames must
    // keep running, as the device catches up through them.
    for (int i = 0; i < 3000 && device->width() == windowed; ++i) {  // up to 30 s on a loaded machine
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(device->width(), uint32_t(window->width()));
    EXPECT_EQ(device->height(), uint32_t(window->height()));
    EXPECT_GT(device->width(), windowed);
    device->waitIdle();
}

}  // namespace
}  // namespace zv::rhi::test
