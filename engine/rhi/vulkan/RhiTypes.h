#pragma once
// The device layer's own vocabulary: handles, formats, creation records and
// render-pass descriptions. No graphics-API header is needed to use them.

#include <array>
#include <cstdint>
#include <string>

#include "core/Handle.h"

namespace zv::rhi {

struct TextureTag {};
struct BufferTag {};
struct PipelineTag {};
using TextureHandle = Handle<TextureTag>;
using BufferHandle = Handle<BufferTag>;
using PipelineHandle = Handle<PipelineTag>;

// The numbers are stored in texture cache files: never renumber.
enum class Format : uint8_t {
    Undefined = 0,
    R8 = 1,
    RG8 = 2,
    RGBA8 = 3,
    RGBA8Srgb = 4,
    BGRA8 = 5,
    BGRA8Srgb = 6,
    R16F = 7,
    RG16F = 8,
    RGBA16F = 9,
    R32F = 10,
    RG32F = 11,
    RGBA32F = 12,
    RG11B10F = 13,
    RGB10A2 = 14,
    D32F = 15,
    D24S8 = 16,
    BC1 = 17,
    BC1Srgb = 18,
    BC3 = 19,
    BC3Srgb = 20,
    BC5 = 21,
};

bool isDepthFormat(Format format);
bool isBlockCompressed(Format format);
// Bytes per pixel of an uncompressed format; 0 for block-compressed and unknown ones.
uint32_t formatBytesPerPixel(Format format);
// Bytes of one image level of the given size.
uint64_t imageLevelSize(Format format, uint32_t width, uint32_t height);
// Rewrites `pixelCount` read-back pixels of a 4-byte colour format as RGBA8
// with alpha 255 (BGRA back buffers have red and blue swapped), for PNG files.
// False, with nothing written, for a format that is not 8-bit RGBA or BGRA.
bool convertToRgba8(Format format, const void* pixels, uint64_t pixelCount, uint8_t* rgbaOut);

namespace BufferUsage {
enum : uint8_t { Index = 1 << 0, Storage = 1 << 1, Indirect = 1 << 2, CopySrc = 1 << 3, CopyDst = 1 << 4 };
}

enum class MemoryUsage : uint8_t {
    GpuOnly = 0,
    Upload = 1,    // CPU writes, persistently mapped
    Readback = 2,  // CPU reads, persistently mapped
};

struct BufferDesc {
    uint64_t size = 0;  // bytes, greater than 0
    uint8_t usage = BufferUsage::Storage;
    MemoryUsage memory = MemoryUsage::GpuOnly;
    std::string name;  // debug name
};

enum class TextureKind : uint8_t { Tex2D = 0, Tex2DArray = 1, Cube = 2 };

namespace TextureUsage {
enum : uint8_t {
    Sampled = 1 << 0,
    Storage = 1 << 1,
    ColorTarget = 1 << 2,
    DepthTarget = 1 << 3,
    CopySrc = 1 << 4,
    CopyDst = 1 << 5,
};
}

struct TextureDesc {
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t layers = 1;   // forced to 6 for cubes
    uint32_t mips = 1;     // 0 asks for the full chain
    uint32_t samples = 1;
    Format format = Format::RGBA8;
    TextureKind kind = TextureKind::Tex2D;
    uint8_t usage = TextureUsage::Sampled;
    std::string name;  // debug name
};

enum class Topology : uint8_t { TriangleList = 0, LineList = 1, TriangleStrip = 2 };
enum class CullMode : uint8_t { None = 0, Back = 1, Front = 2 };
enum class CompareOp : uint8_t { Never = 0, Less = 1, LessEqual = 2, Greater = 3, GreaterEqual = 4, Equal = 5, Always = 6 };
enum class BlendMode : uint8_t { Opaque = 0, Alpha = 1, Additive = 2, Premultiplied = 3 };

struct PipelineDesc {
    std::string name;          // messages and debug name
    std::string vertexShader;  // shader name of the vertex stage
    std::string pixelShader;   // empty: no fragment stage (depth-only)
    std::array<Format, 4> colorFormats{};
    uint32_t colorCount = 0;
    Format depthFormat = Format::Undefined;
    uint32_t samples = 1;
    Topology topology = Topology::TriangleList;
    CullMode cullMode = CullMode::Back;
    bool wireframe = false;
    bool depthTest = false;
    bool depthWrite = false;
    CompareOp depthCompare = CompareOp::GreaterEqual;
    bool depthClamp = false;
    float depthBiasConstant = 0.0f;
    float depthBiasSlope = 0.0f;
    BlendMode blend = BlendMode::Opaque;
};

// Layout state of a whole texture, tracked by the command list.
enum class TextureState : uint32_t {
    Undefined = 0,
    ShaderRead = 1,
    ColorTarget = 2,
    DepthTarget = 3,
    DepthRead = 4,
    Storage = 5,
    CopySrc = 6,
    CopyDst = 7,
    Present = 8,
};

enum class LoadOp : uint8_t { Load = 0, Clear = 1, DontCare = 2 };

struct ColorAttachment {
    TextureHandle texture;
    uint32_t layer = 0;
    uint32_t mip = 0;
    LoadOp load = LoadOp::Clear;
    bool discard = false;  // do not store the result
    std::array<float, 4> clearColor{0.0f, 0.0f, 0.0f, 1.0f};
    TextureHandle resolve;  // null: no resolve
};

struct DepthAttachment {
    TextureHandle texture;  // null: no depth attachment
    uint32_t layer = 0;
    LoadOp load = LoadOp::Clear;
    bool discard = false;
    float clearDepth = 0.0f;  // reversed depth: 0 is far
    TextureHandle resolve;
};

struct RenderingDesc {
    std::array<ColorAttachment, 4> colors{};
    uint32_t colorCount = 0;
    DepthAttachment depth;
};

// GPU time of one named scope of a past frame.
struct GpuTiming {
    std::string name;
    float milliseconds = 0.0f;
};

}  // namespace zv::rhi
