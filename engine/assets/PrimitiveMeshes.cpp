/*
 * Builds the vertex and index lists of the built-in shapes from a few dimensions and counts. The
 * sphere, plane, cylinder and torus first bring their arguments into range, because the loops and
 * divisions after that rely on it. Sphere, plane and torus lay their vertices out as a grid and
 * share gridIndices, while cube and cylinder write their own triangles. Each builder ends in
 * finishPrimitiveMesh, which needs the complete vertices and indices. Nothing is kept between
 * calls.
 */
#include "assets/PrimitiveMeshes.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"

namespace zv {
namespace {

// Counts past these would build meshes of millions of triangles from one
// mistyped source; they are brought back with a warning.
constexpr unsigned kMaxPlaneSubdivisions = 1024;
constexpr unsigned kMaxSegments = 1024;
// Also limits the sides of the torus tube.
constexpr unsigned kMaxRings = 512;

// Zero silently becomes 1, since the count is later a divisor in frac; a value above the limit is
// cut down with a warning. With a limit of 1024, 0 gives 1, 32 stays 32 and 5000 gives 1024.
unsigned clampCount(unsigned value, unsigned most, const char* shape, const char* what) {
    if (value <= most) return std::max(value, 1u);
    log(LogLevel::Warn, "Maillage {} : nombre de {} limité à {} (demandé : {})", shape, what, most, value);
    return most;
}

// Replaces only NaN and the infinities; zero and negative dimensions pass through unchanged.
float finiteOr(float value, float fallback, const char* shape) {
    if (std::isfinite(value)) return value;
    log(LogLevel::Warn, "Maillage {} : dimension non finie remplacée par {}", shape, fallback);
    return fallback;
}

constexpr float kTwoPi = 6.2831855f;

Vertex vertex(Vec3 position, Vec3 normal, float u, float v) {
    Vertex vx;
    vx.position = position;
    vx.normal = normal;
    vx.u = u;
    vx.v = v;
    return vx;
}

// n must not be 0, which clampCount ensures. frac(n, n) is exactly 1, so the last row or column
// ends on the full texture coordinate.
float frac(unsigned i, unsigned n) { return static_cast<float>(i) / static_cast<float>(n); }

// Rows 0..a and columns 0..b stored row after row; two triangles per cell.
void gridIndices(std::vector<uint32_t>& out, unsigned a, unsigned b) {
    // Adds to what out already holds; size_t comes first so that the whole product is computed in
    // that type.
    out.reserve(out.size() + size_t(6) * a * b);
    for (unsigned i = 0; i < a; ++i)
        for (unsigned j = 0; j < b; ++j) {
            // A row holds b + 1 vertices, so k + b + 1 is the same column one row further. With b
            // = 4, cell (1, 2) has k = 7 and gives the triangles 7, 12, 8 and 8, 12, 13.
            const uint32_t k = i * (b + 1) + j;
            out.insert(out.end(), {k, k + b + 1, k + 1, k + 1, k + b + 1, k + b + 2});
        }
}

}  // namespace

// Call it last, once no vertex or index will change. The parameter has a name, so the explicit
// move on return hands the buffers over.
MeshData finishPrimitiveMesh(MeshData&& mesh) {
    mesh.computeTangents();
    mesh.computeBounds();
    return std::move(mesh);
}

MeshData makeCubeMesh(Vec3 size) {
    struct Face {
        Vec3 n, s, t;
    };
    // Each face has its normal n and two in-plane axes with s x t = n. That makes the corner order
    // below counter-clockwise seen from outside; swapping s and t would turn the face inwards.
    static const Face faces[6] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    static const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // v runs downwards: the two corners at t = -1 get v = 1, those at t = 1 get v = 0.
    static const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const Vec3 half = size * 0.5f;
    MeshData m;
    // Four vertices per face, not eight shared ones, because each face needs its own normal and
    // texture coordinates.
    m.vertices.reserve(24);
    m.indices.reserve(36);
    for (uint32_t f = 0; f < 6; ++f) {
        const Face& face = faces[f];
        // The sum in brackets is a corner of the cube from -1 to 1, such as (1, -1, 1) for the
        // first corner of the first face; half then brings it to size.
        for (int c = 0; c < 4; ++c)
            m.vertices.push_back(vertex(half * (face.n + face.s * corners[c][0] + face.t * corners[c][1]), face.n,
                                        uvs[c][0], uvs[c][1]));
        const uint32_t base = 4 * f;
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return finishPrimitiveMesh(std::move(m));
}

MeshData makeSphereMesh(float radius, unsigned segments, unsigned rings) {
    const unsigned s = clampCount(segments, kMaxSegments, "sphère", "segments");
    const unsigned r = clampCount(rings, kMaxRings, "sphère", "anneaux");
    radius = finiteOr(radius, 0.5f, "sphère");
    MeshData m;
    // One column more than there are segments: the last repeats the first position with u = 1
    // instead of 0, so the texture does not run backwards across the seam.
    m.vertices.reserve(size_t(r + 1) * (s + 1));
    for (unsigned i = 0; i <= r; ++i) {
        const float theta = frac(i, r) * 3.1415927f;
        for (unsigned j = 0; j <= s; ++j) {
            const float phi = frac(j, s) * kTwoPi;
            // Already of unit length, so it serves as normal and as direction from the centre. Row
            // 0 is the +y pole and phi = 0 faces +z. With 4 segments and 2 rings, i = 1 and j = 1
            // give about (1, 0, 0) with coordinates (0.25, 0.5).
            const Vec3 n{std::sin(phi) * std::sin(theta), std::cos(theta), std::cos(phi) * std::sin(theta)};
            m.vertices.push_back(vertex(n * radius, n, frac(j, s), frac(i, r)));
        }
    }
    gridIndices(m.indices, r, s);
    return finishPrimitiveMesh(std::move(m));
}

MeshData makePlaneMesh(float size, float uvScale, unsigned subdivisions) {
    const unsigned n = clampCount(subdivisions, kMaxPlaneSubdivisions, "plan", "subdivisions");
    size = finiteOr(size, 1.0f, "plan");
    uvScale = finiteOr(uvScale, 1.0f, "plan");
    MeshData m;
    m.vertices.reserve(size_t(n + 1) * (n + 1));
    // Centred on the origin at y = 0: size 10 with 2 subdivisions puts x and z at -5, 0 and 5. An
    // uvScale of 4 repeats the texture four times along each side.
    for (unsigned i = 0; i <= n; ++i)
        for (unsigned j = 0; j <= n; ++j)
            m.vertices.push_back(vertex({(frac(j, n) - 0.5f) * size, 0, (frac(i, n) - 0.5f) * size}, {0, 1, 0},
                                        frac(j, n) * uvScale, frac(i, n) * uvScale));
    // Rows advance along +z and columns along +x, which makes the shared winding counter-clockwise
    // seen from above.
    gridIndices(m.indices, n, n);
    return finishPrimitiveMesh(std::move(m));
}

MeshData makeCylinderMesh(float radius, float height, unsigned segments) {
    const unsigned s = clampCount(segments, kMaxSegments, "cylindre", "segments");
    radius = finiteOr(radius, 0.5f, "cylindre");
    height = finiteOr(height, 1.0f, "cylindre");
    const float half = height * 0.5f;
    MeshData m;
    // The side takes 2 * (s + 1) vertices and each cap s + 2; 8 segments give 18 + 20 = 38.
    m.vertices.reserve(size_t(4) * s + 6);
    // Vertices go in pairs, top at 2 * i and bottom at 2 * i + 1, which the side triangles below
    // count on.
    for (unsigned i = 0; i <= s; ++i) {
        const float theta = frac(i, s) * kTwoPi;
        const float sn = std::sin(theta), cs = std::cos(theta);
        m.vertices.push_back(vertex({sn * radius, half, cs * radius}, {sn, 0, cs}, frac(i, s), 0));
        m.vertices.push_back(vertex({sn * radius, -half, cs * radius}, {sn, 0, cs}, frac(i, s), 1));
    }
    for (uint32_t i = 0; i < s; ++i)
        m.indices.insert(m.indices.end(), {2 * i, 2 * i + 1, 2 * i + 2, 2 * i + 2, 2 * i + 1, 2 * i + 3});
    for (int cap = 0; cap < 2; ++cap) {
        const float y = cap == 0 ? half : -half;
        const Vec3 n{0, cap == 0 ? 1.0f : -1.0f, 0};
        // Taken before the centre is added, so c is the centre's own index and the rim runs from c
        // + 1 to c + 1 + s. The rim is stored again for each cap because its normals are vertical
        // there.
        const uint32_t c = static_cast<uint32_t>(m.vertices.size());
        m.vertices.push_back(vertex({0, y, 0}, n, 0.5f, 0.5f));
        for (unsigned k = 0; k <= s; ++k) {
            const float a = frac(k, s) * kTwoPi;
            const float sn = std::sin(a), cs = std::cos(a);
            m.vertices.push_back(vertex({sn * radius, y, cs * radius}, n, sn * 0.5f + 0.5f, cs * 0.5f + 0.5f));
        }
        for (uint32_t k = 0; k < s; ++k) {
            // The bottom cap swaps its two rim vertices so that it faces down.
            if (cap == 0) m.indices.insert(m.indices.end(), {c, c + 1 + k, c + 2 + k});
            else m.indices.insert(m.indices.end(), {c, c + 2 + k, c + 1 + k});
        }
    }
    return finishPrimitiveMesh(std::move(m));
}

MeshData makeTorusMesh(float radius, float tubeRadius, unsigned segments, unsigned sides) {
    const unsigned s = clampCount(segments, kMaxSegments, "tore", "segments");
    const unsigned t = clampCount(sides, kMaxRings, "tore", "côtés");
    radius = finiteOr(radius, 0.5f, "tore");
    tubeRadius = finiteOr(tubeRadius, 0.18f, "tore");
    MeshData m;
    m.vertices.reserve(size_t(s + 1) * (t + 1));
    for (unsigned i = 0; i <= s; ++i) {
        const float theta = frac(i, s) * kTwoPi;
        for (unsigned j = 0; j <= t; ++j) {
            const float psi = frac(j, t) * kTwoPi;
            // Points from the middle of the tube outwards, with psi = 0 on the outer edge. At
            // theta = 0, radius 0.5 and tubeRadius 0.18 put that edge at z = 0.68.
            const Vec3 n = normalize(Vec3{std::cos(psi) * std::sin(theta), std::sin(psi), std::cos(psi) * std::cos(theta)});
            const Vec3 p{std::sin(theta) * radius + n.x * tubeRadius, n.y * tubeRadius,
                         std::cos(theta) * radius + n.z * tubeRadius};
            // The texture repeats four times round the ring and once round the tube.
            m.vertices.push_back(vertex(p, n, 4.0f * frac(i, s), frac(j, t)));
        }
    }
    gridIndices(m.indices, s, t);
    return finishPrimitiveMesh(std::move(m));
}

}  // namespace zv
