/*
 * Gives renderer tests a device, a renderer and a world that live for one test, plus a way to look
 * at the log lines written since a chosen moment. A test fills the world through the helpers,
 * renders frames and compares the returned pixels or the renderer's own state. The log file is
 * shared by the whole process, so a log reader remembers where it started. Validation errors are
 * counted at the end of each test and fail it.
 */
#pragma once
// A headless device and renderer per test, the log of the test process, and
// read-back of the back buffer after a rendered frame.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/Files.h"
#include "core/Log.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "render/Renderer.h"
#include "rhi/vulkan/Device.h"

namespace zv::test {

// The lambda runs once, at the first call, which also opens the log. The process id in the name
// keeps test processes running side by side out of each other's file.
inline const std::filesystem::path& renderLogPath() {
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() / ("zv_render_test_" + std::to_string(::getpid()) + ".log");
        openLog(p.string().c_str());
        return p;
    }();
    return path;
}

class RenderLog {
public:
    RenderLog() : m_start(std::filesystem::file_size(renderLogPath())) {}
    std::string text() const {
        const std::string all = readFileToString(renderLogPath());
        return all.size() > m_start ? all.substr(m_start) : std::string();
    }
    // The search resumes one character after a hit, so overlapping matches count: "aa" is found
    // twice in "aaa".
    size_t count(const std::string& needle) const {
        const std::string t = text();
        size_t n = 0;
        for (size_t pos = t.find(needle); pos != std::string::npos; pos = t.find(needle, pos + 1)) ++n;
        return n;
    }

private:
    uintmax_t m_start;
};

class RendererFixture : public ::testing::Test {
protected:
    static constexpr uint32_t kWidth = 160;
    static constexpr uint32_t kHeight = 96;
    // The picture's size; a derived fixture may set another in its constructor.
    uint32_t width = kWidth, height = kHeight;

    void SetUp() override {
        // Called for its side effect: the log must be open before the device and renderer write to
        // it.
        renderLogPath();
        rhi::DeviceDesc desc;
        desc.validation = true;
        desc.width = width;
        desc.height = height;
        device = rhi::Device::create(desc);
        renderer = std::make_unique<Renderer>(*device);
    }
    void TearDown() override {
        // The renderer holds a reference to the device and goes first. Reading the error count
        // between the two resets includes errors raised while the renderer releases its resources.
        renderer.reset();
        if (device) {
            EXPECT_EQ(device->validationErrorCount(), 0u);
        }
        device.reset();
    }

    MaterialHandle material(Vec4 color = {0.8f, 0.8f, 0.8f, 1}, bool transparent = false) {
        Material m;
        m.baseColor = color;
        m.transparent = transparent;
        return renderer->createMaterial(m);
    }

    Entity place(MeshHandle mesh, MaterialHandle mat, Vec3 position, Vec3 scale = {1, 1, 1}) {
        const Entity e = world.create("objet", position, Quat{}, scale);
        world.add<MeshRendererComponent>(e, MeshRendererComponent{mesh, mat, true, true});
        return e;
    }

    // Renders `frames` frames and returns the last one's back buffer as RGBA8.
    std::vector<uint8_t> renderFrames(const CameraView& camera, int frames = 1, RenderSettings settings = {}) {
        // Once is enough for all frames of this call, since nothing moves between them.
        world.updateTransforms();
        const uint64_t bytes = uint64_t(width) * height * 4;
        const rhi::BufferHandle readback =
            device->createBuffer({bytes, rhi::BufferUsage::CopyDst, rhi::MemoryUsage::Readback, "readback"});
        for (int f = 0; f < frames; ++f) {
            rhi::CommandList* cl = device->beginFrame();
            EXPECT_NE(cl, nullptr);
            if (!cl) break;
            renderer->render(*cl, world, camera, settings);
            if (f + 1 == frames) cl->copyTextureToBuffer(device->backbuffer(), readback);
            device->endFrame();
        }
        // The copy must have finished on the GPU before the mapped memory is read.
        device->waitIdle();
        std::vector<uint8_t> rgba(bytes);
        rhi::convertToRgba8(device->backbufferFormat(), device->mappedData(readback), uint64_t(width) * height,
                            rgba.data());
        device->destroy(readback);
        return rgba;
    }

    CameraView camera() const {
        return makePerspectiveView({0, 0, 5}, Quat{}, 1.0471976f, 0.05f, float(width) / float(height));
    }

    std::unique_ptr<rhi::Device> device;
    std::unique_ptr<Renderer> renderer;
    World world;
};

}  // namespace zv::test
