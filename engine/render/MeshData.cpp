#include "render/MeshData.h"

#include <algorithm>

namespace zv {

void expand(Aabb& box, Vec3 p) {
    for (int i = 0; i < 3; ++i) {
        box.min[i] = std::min(box.min[i], p[i]);
        box.max[i] = std::max(box.max[i], p[i]);
    }
}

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
        Vec3 t = tsum[i] - nn * dot(nn, tsum[i]);
        if (dot(t, t) < 1e-12f) t = cross(nn, std::fabs(nn.y) < 0.99f ? Vec3{0, 1, 0} : Vec3{1, 0, 0});
        t = normalize(t);
        const float w = dot(cross(nn, t), bsum[i]) < 0.0f ? -1.0f : 1.0f;
        vertices[i].tangent = makeVec4(t, w);
    }
}

}  // namespace zv
