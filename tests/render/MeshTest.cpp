/*
 * Checks the procedural shapes, the tangent and bounds computation of MeshData, and the
 * orthographic camera, without a device. Expected values are written out by hand and compared
 * through one small vector helper, while sizes, indices and texture coordinates are compared
 * exactly. The tests share no state, so they can run in any order. Degenerate input gets its own
 * cases: zero sizes, missing vertices, indices past the end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "assets/PrimitiveMeshes.h"
#include "render/CameraView.h"
#include "render/MeshData.h"

namespace zv {
namespace {

void expectVec(Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// Scene content and imported prefabs rely on these exact layouts.
TEST(PrimitiveMeshes, EngineShapesHaveTheirDocumentedLayout) {
    // The counts follow from the arguments. The sphere has 65 * 33 = 2145 vertices, one more than
    // its divisions in both directions, and 64 * 32 * 6 = 12288 indices; the torus has 97 * 33 =
    // 3201 and 96 * 32 * 6 = 18432.
    struct Case {
        const char* name;
        MeshData mesh;
        size_t vertices, indices;
        Vec3 first, firstNormal;
    } cases[] = {
        {"sphère", makeSphereMesh(0.5f, 64, 32), 2145, 12288, {0, 0.5f, 0}, {0, 1, 0}},
        {"cylindre", makeCylinderMesh(0.5f, 1, 48), 198, 576, {0, 0.5f, 0.5f}, {0, 0, 1}},
        {"tore", makeTorusMesh(0.5f, 0.18f, 96, 32), 3201, 18432, {0, 0, 0.68f}, {0, 0, 1}},
        {"plan", makePlaneMesh(1, 1, 0), 4, 6, {-0.5f, 0, -0.5f}, {0, 1, 0}},
        {"cube", makeCubeMesh({2, 4, 6}), 24, 36, {1, -2, 3}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.mesh.vertices.size(), c.vertices);
        ASSERT_EQ(c.mesh.indices.size(), c.indices);
        expectVec(c.mesh.vertices[0].position, c.first);
        expectVec(c.mesh.vertices[0].normal, c.firstNormal);
        for (uint32_t index : c.mesh.indices) ASSERT_LT(index, c.mesh.vertices.size());
        for (const Vertex& v : c.mesh.vertices) {
            ASSERT_TRUE(std::fabs(v.tangent.w) == 1.0f);
            ASSERT_NEAR(length(Vec3{v.tangent.x, v.tangent.y, v.tangent.z}), 1.0f, 1e-4f);
        }
        // Bounds of an empty mesh run from 1e30 down to -1e30, so min <= max shows that real
        // points went in.
        EXPECT_LE(c.mesh.bounds.min.x, c.mesh.bounds.max.x) << "bounds are computed";
    }
    const MeshData sphere = makeSphereMesh(0.5f, 64, 32);
    EXPECT_EQ(sphere.vertices[0].u, 0.0f);
    EXPECT_EQ(sphere.vertices[0].v, 0.0f);

    const MeshData plane = makePlaneMesh(1, 1, 0);
    EXPECT_EQ(plane.indices, (std::vector<uint32_t>{0, 2, 1, 1, 2, 3}));
    expectVec(plane.vertices[3].position, {0.5f, 0, 0.5f});
    EXPECT_EQ(plane.vertices[3].u, 1.0f);
    EXPECT_EQ(plane.vertices[3].v, 1.0f);

    const MeshData cube = makeCubeMesh({2, 4, 6});
    expectVec(cube.bounds.min, {-1, -2, -3});
    expectVec(cube.bounds.max, {1, 2, 3});
    EXPECT_EQ(cube.vertices[0].u, 0.0f);
    EXPECT_EQ(cube.vertices[0].v, 1.0f);
}

TEST(MeshData, TangentsFallBackOnDegenerateInput) {
    MeshData mesh;
    Vertex up;
    up.normal = {0, 1, 0};
    mesh.vertices = {up, up, up};
    // Fewer than three indices: the fallback alone, cross(n, X) = -Z.
    mesh.indices = {0, 1};
    mesh.computeTangents();
    expectVec({mesh.vertices[0].tangent.x, mesh.vertices[0].tangent.y, mesh.vertices[0].tangent.z}, {0, 0, -1});
    EXPECT_EQ(mesh.vertices[0].tangent.w, 1.0f);

    // Collinear texture coordinates and out-of-range indices add nothing.
    mesh.vertices[1].position = {1, 0, 0};
    mesh.vertices[2].position = {0, 0, 1};
    mesh.indices = {0, 1, 2, 0, 1, 99};
    mesh.computeTangents();
    for (const Vertex& v : mesh.vertices) expectVec({v.tangent.x, v.tangent.y, v.tangent.z}, {0, 0, -1});

    MeshData empty;
    empty.computeBounds();
    EXPECT_EQ(empty.bounds.min.x, 1e30f);
    EXPECT_EQ(empty.bounds.max.z, -1e30f);
}

TEST(CameraView, OrthographicViewKeepsAUsableVolume) {
    const CameraView v = makeOrthographicView({0, 0, 0}, Quat{}, 0, 2, 1, 1.5f);
    EXPECT_TRUE(v.orthographic);
    // A size of 0 is raised to 0.01; dividing by zero would put infinities into the projection.
    EXPECT_FLOAT_EQ(v.orthoSize, 0.01f);
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(std::isfinite(v.projection.m[i])) << i;
}

}  // namespace
}  // namespace zv
