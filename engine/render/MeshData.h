#pragma once
// The CPU mesh every producer of geometry fills and the renderer uploads.
// Vertex and VertexSkin are read by the shaders byte for byte.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Math.h"

namespace zv {

struct Vertex {
    Vec3 position;
    float u = 0;
    Vec3 normal;
    float v = 0;
    Vec4 tangent;  // xyz unit tangent, w handedness (+1 or -1)
};
static_assert(sizeof(Vertex) == 48, "Vertex layout is shared with the shaders");

struct VertexSkin {
    uint16_t joints[4] = {0, 0, 0, 0};   // indices into the skin's joint list
    uint16_t weights[4] = {0, 0, 0, 0};  // unsigned normalised (value / 65535)
};
static_assert(sizeof(VertexSkin) == 16, "VertexSkin layout is shared with the shaders");

struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;  // triangle list
    std::vector<VertexSkin> skin;   // empty, or one record per vertex
    // Inverted until computed: the renderer computes them when max.x < min.x.
    Aabb bounds{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};

    void computeBounds();
    void computeTangents();
    // Makes every normal unit length: a zero or non-finite one takes the
    // normal of the triangles around it, (0, 1, 0) when they have no area.
    // Returns how many normals changed.
    size_t repairNormals();
};

// Grows box to contain p.
void expand(Aabb& box, Vec3 p);

}  // namespace zv
