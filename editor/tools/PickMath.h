#pragma once
// The ray tests of viewport picking on plain data, so that tests and
// benchmarks reach them without an editor.

#include <cstdint>
#include <vector>

#include "core/Math.h"

namespace zv {

struct CameraView;

struct PickRay {
    Vec3 origin;
    Vec3 direction;  // unit, or zero when the pixel gives no direction
};

// The ray from the camera through window pixel (x, y) of a width × height screen.
PickRay pickRay(const CameraView& view, float x, float y, float width, float height);

// Slab test; entry is 0 when the origin is inside the box. Direction need not be unit.
bool rayBox(Vec3 origin, Vec3 direction, const Aabb& box, float& entry);

// Nearest t > 0 over the triangle list, in units of direction; false when no
// triangle is hit. Indices must lie within positions.
bool rayTriangles(Vec3 origin, Vec3 direction, const std::vector<Vec3>& positions,
                  const std::vector<uint32_t>& indices, float& t);

// Meshes of this many indices or more answer with their box: a click must stay quick.
inline constexpr size_t kPickTriangleIndexLimit = 3000000;

}  // namespace zv
