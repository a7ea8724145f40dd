#pragma once
// Shared by the device tests: a log file per test process, read back to find
// the lines a case produced, and a small textured-triangle scene.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/Files.h"
#include "core/Log.h"
#include "support/LogCapture.h"
#include "rhi/vulkan/Device.h"

namespace zv::rhi::test {

using zv::test::LogCapture;
using zv::test::logPath;

inline DeviceDesc headlessDesc(uint32_t width = 64, uint32_t height = 48, bool validation = true) {
    DeviceDesc desc;
    desc.validation = validation;
    desc.width = width;
    desc.height = height;
    return desc;
}

struct Pixel {
    uint8_t r, g, b, a;
    bool operator==(const Pixel&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Pixel& p) {
    return os << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a) << ")";
}

// A triangle over the middle of the target, textured with a 2x2 red
// texture, on a blue clear. Its buffer and texture go through staging.
struct TriangleScene {
    BufferHandle vertices;
    TextureHandle texture;
    PipelineHandle pipeline;

    TriangleScene(Device& device, const std::string& vertexShader = "rhi_triangle",
                  const std::string& pixelShader = "rhi_textured") {
        const float corners[] = {-0.8f, -0.8f, 0.0f, 0.0f, 0.8f, -0.8f, 1.0f, 0.0f, 0.0f, 0.8f, 0.5f, 1.0f};
        BufferDesc bd;
        bd.size = sizeof corners;
        bd.name = "triangle";
        vertices = device.createBuffer(bd, corners);
        const uint8_t red[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
        TextureDesc td;
        td.width = td.height = 2;
        td.mips = 0;
        td.name = "red";
        texture = device.createTexture(td, red);
        PipelineDesc pd;
        pd.name = "Triangle";
        pd.vertexShader = vertexShader;
        pd.pixelShader = pixelShader;
        pd.colorFormats[0] = device.backbufferFormat();
        pd.colorCount = 1;
        pd.cullMode = CullMode::None;
        pipeline = device.createPipeline(pd);
    }

    void record(Device& device, CommandList& cl, TextureHandle target) const {
        RenderingDesc rd;
        rd.colorCount = 1;
        rd.colors[0].texture = target;
        rd.colors[0].load = LoadOp::Clear;
        rd.colors[0].clearColor = {0.0f, 0.0f, 1.0f, 1.0f};
        cl.beginRendering(rd);
        cl.bindPipeline(pipeline);
        const int32_t push[2] = {device.bindlessIndex(vertices), device.bindlessIndex(texture)};
        cl.pushConstants(push, sizeof push);
        cl.draw(3, 1, 0, 0);
        cl.endRendering();
    }
};

// The pixels of a read-back buffer as RGBA, whatever the back buffer's order.
inline std::vector<Pixel> toPixels(Device& device, BufferHandle readback, uint32_t width, uint32_t height) {
    std::vector<Pixel> pixels(size_t(width) * height);
    EXPECT_TRUE(convertToRgba8(device.backbufferFormat(), device.mappedData(readback), pixels.size(),
                               reinterpret_cast<uint8_t*>(pixels.data())));
    return pixels;
}

// size 0: one back buffer of 4-byte pixels.
inline BufferHandle createReadback(Device& device, uint64_t size = 0) {
    BufferDesc bd;
    bd.size = size != 0 ? size : uint64_t(device.width()) * device.height() * 4;
    bd.usage = BufferUsage::CopyDst;
    bd.memory = MemoryUsage::Readback;
    bd.name = "readback";
    return device.createBuffer(bd);
}

}  // namespace zv::rhi::test
