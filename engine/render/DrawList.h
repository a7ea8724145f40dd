#pragma once
// Per-frame drawables, their GPU instance records and the instanced batches
// the passes draw.

#include <cstdint>
#include <vector>

#include "core/Math.h"
#include "ecs/Entity.h"
#include "ecs/Handles.h"

namespace zv {

class Renderer;

// The identity placement of items drawn through their joints.
inline const Mat4 kIdentityWorld{};

// What the instance record and the batching read comes first and together;
// what only the in-order walks read (culling, sorting keys, transparency
// order) follows. The world matrix is not copied: the item points at the
// entity's own matrix in the world (or at a renderer-owned one), valid until
// the world's transforms change, i.e. for the frame being prepared.
struct DrawItem {
    const Mat4* world = &kIdentityWorld;  // object to world
    MeshHandle mesh;
    MaterialHandle material;
    Entity entity;
    int32_t skinBufferIndex = -1;  // -1: not skinned
    uint32_t firstJoint = 0;
    uint32_t jointCount = 0;  // joints of the instance's skin, for the shader's bounds check
    uint8_t lod = 0;
    bool castsShadow = false;
    bool transparent = false;
    bool mirrored = false;  // world has a negative determinant: the winding is reversed
    float distance = 0;     // camera to the centre of bounds
    Aabb bounds;            // world space
    uint64_t sortKey = 0;   // mesh slot index high, material slot index low
};
static_assert(sizeof(DrawItem) == 80, "a frame walks many items: keep them small");

// 160 bytes, read by the shaders byte for byte.
struct GpuInstance {
    Mat4 model;
    Mat4 normalMatrix;  // transpose(inverse(model)); a copy of model for depth-only lists
    uint32_t materialIndex;
    int32_t vertexBuffer;
    uint32_t flags;  // kInstanceMirrored
    uint32_t entity;
    int32_t skinBuffer;
    int32_t jointBuffer;
    uint32_t firstJoint;
    uint32_t jointCount;  // joint indices at or past it weigh nothing
};
constexpr uint32_t kInstanceMirrored = 1u;
static_assert(sizeof(GpuInstance) == 160, "GpuInstance layout is shared with the shaders");

struct DrawBatch {
    MeshHandle mesh;
    MaterialHandle material;
    uint32_t firstInstance = 0;
    uint32_t instanceCount = 0;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    uint8_t lod = 0;
    bool mirrored = false;  // drawn with the culling of reversed winding
};

enum class DrawListKind : uint8_t {
    Opaque = 0,     // sortKey then lod; batches by mesh, lod and material
    DepthOnly = 1,  // mesh slot then lod; material ignored
    Transparent = 2 // caller's order, one batch per item
};

// Sorts items by the kind's order, writes one GpuInstance per item from
// instances[firstInstance] and fills batches. Returns the records written.
uint32_t buildDrawList(Renderer& renderer, std::vector<DrawItem*>& items, DrawListKind kind, GpuInstance* instances,
                       uint32_t firstInstance, std::vector<DrawBatch>& batches);

}  // namespace zv
