/*
 * Fills in what a mesh lacks or holds badly: its bounding box, its tangents and its unusable
 * normals. Tangents and lost normals are both found by summing a per-triangle value into the three
 * corners and then settling each vertex alone. Triangles with an index past the vertex list are
 * skipped. computeTangents reads the normals, so repairNormals has to run before it when they may
 * be bad.
 */
#include "render/MeshData.h"

#include <algorithm>
#include <cmath>

namespace zv {

void expand(Aabb& box, Vec3 p) {
    for (int i = 0; i < 3; ++i) {
        box.min[i] = std::min(box.min[i], p[i]);
        box.max[i] = std::max(box.max[i], p[i]);
    }
}

// Starts from an inverted box that the first point replaces; a mesh without vertices keeps it
// inverted.
void MeshData::computeBounds() {
    bounds = {{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
    for (const Vertex& vx : vertices) expand(bounds, vx.position);
}

void MeshData::computeTangents() {
    const size_t n = vertices.size();
    std::vector<Vec3> tsum(n), bsum(n);
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const uint32_t ia = indices[i], ib = indices[i + 1], ic = indices[i + 2];
        if (ia >= n || ib >= n || ic >= n) continue;  // a damaged index must not write out of bounds
        const Vertex &a = vertices[ia], &b = vertices[ib], &c = vertices[ic];
        const Vec3 e1 = b.position - a.position, e2 = c.position - a.position;
        const float du1 = b.u - a.u, dv1 = b.v - a.v, du2 = c.u - a.u, dv2 = c.v - a.v;
        const float det = du1 * dv2 - du2 * dv1;
        // A triangle with no area in UV space contributes nothing instead of dividing by zero.
        const float r = std::fabs(det) > 1e-12f ? 1.0f / det : 0.0f;
        const Vec3 t = (e1 * dv2 - e2 * dv1) * r;
        const Vec3 bt = (e2 * du1 - e1 * du2) * r;
        for (uint32_t k : {ia, ib, ic}) {
            tsum[k] += t;
            bsum[k] += bt;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const Vec3 nn = vertices[i].normal;
        // Removes the part along the normal, leaving the tangent in the surface plane.
        Vec3 t = tsum[i] - nn * dot(nn, tsum[i]);
        // Nothing usable is left, for example without UVs: take a perpendicular to the normal,
        // built from Y unless the normal nearly is Y, where the cross product would vanish.
        if (dot(t, t) < 1e-12f) t = cross(nn, std::fabs(nn.y) < 0.99f ? Vec3{0, 1, 0} : Vec3{1, 0, 0});
        t = normalize(t);
        // Mirrored UVs turn the summed bitangent against cross(normal, tangent), which gives -1.
        const float w = dot(cross(nn, t), bsum[i]) < 0.0f ? -1.0f : 1.0f;
        vertices[i].tangent = makeVec4(t, w);
    }
}

size_t MeshData::repairNormals() {
    const size_t n = vertices.size();
    size_t changed = 0;
    std::vector<uint32_t> lost;
    for (size_t i = 0; i < n; ++i) {
        Vec3& nn = vertices[i].normal;
        // In double: a tiny normal still has a direction, and its square must not underflow.
        const double x = nn.x, y = nn.y, z = nn.z, len = std::sqrt(x * x + y * y + z * z);
        if (!std::isfinite(len) || len == 0.0) {
            lost.push_back(uint32_t(i));
        } else if (std::fabs(len - 1.0) > 1e-4) {
            nn = {float(x / len), float(y / len), float(z / len)};
            ++changed;
        }
    }
    if (lost.empty()) return changed;
    std::vector<uint8_t> isLost(n, 0);
    for (uint32_t i : lost) isLost[i] = 1;
    std::vector<Vec3> sum(n, Vec3{0, 0, 0});
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        // Only triangles touching a lost normal matter here.
        if (a >= n || b >= n || c >= n || !(isLost[a] || isLost[b] || isLost[c])) continue;
        // Area-weighted: larger faces pull harder.
        const Vec3 face = cross(vertices[b].position - vertices[a].position, vertices[c].position - vertices[a].position);
        for (uint32_t k : {a, b, c}) sum[k] += face;
    }
    for (uint32_t i : lost) {
        const Vec3 s = sum[i];
        const double len = std::sqrt(double(s.x) * s.x + double(s.y) * s.y + double(s.z) * s.z);
        vertices[i].normal = std::isfinite(len) && len > 0.0
                                 ? Vec3{float(s.x / len), float(s.y / len), float(s.z / len)}
                                 : Vec3{0, 1, 0};
    }
    return changed + lost.size();
}

}  // namespace zv
