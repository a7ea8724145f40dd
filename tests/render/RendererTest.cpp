// The renderer on a headless device: GPU resources, targets, mesh upload and
// its cleaning, materials, extraction, draw lists and a drawn frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "assets/PrimitiveMeshes.h"
#include "RenderTestSupport.h"
#include "render/terrain/TerrainSystem.h"

namespace zv {
namespace {

using test::RendererFixture;
using test::RenderLog;

// A grid of (n + 1)^2 vertices and 2 n^2 triangles, gently curved so the
// simplifier has something to remove.
MeshData gridMesh(uint32_t n) {
    // Vertices are stored row by row, so vertex (x, z) sits at z * (n + 1) + x. The index loop
    // below relies on this order.
    MeshData m;
    for (uint32_t z = 0; z <= n; ++z)
        for (uint32_t x = 0; x <= n; ++x) {
            Vertex v;
            const float fx = float(x) / float(n), fz = float(z) / float(n);
            v.position = {fx, 0.02f * std::sin(fx * 3.0f) * std::cos(fz * 2.0f), fz};
            v.normal = {0, 1, 0};
            v.u = fx;
            v.v = fz;
            m.vertices.push_back(v);
        }
    for (uint32_t z = 0; z < n; ++z)
        for (uint32_t x = 0; x < n; ++x) {
            const uint32_t i = z * (n + 1) + x;
            // Two triangles share the diagonal from i + 1 to i + n + 1. With n = 20, the first
            // cell gives 0, 21, 1 and 1, 21, 22; this winding faces +Y, in agreement with the
            // normals.
            m.indices.insert(m.indices.end(), {i, i + n + 1, i + 1, i + 1, i + n + 1, i + n + 2});
        }
    m.computeBounds();
    return m;
}

TEST_F(RendererFixture, ConstructionBuildsFrameBuffersAndSkyTexturesButNoTargets) {
    // The test reads the renderer's members directly. Both buffers checked here must be mapped
    // from the start, while the joint buffer does not exist yet at this point.
    for (const FrameResources& f : renderer->frames) {
        EXPECT_EQ(f.instanceCapacity, 1024u);
        EXPECT_EQ(f.materialCapacity, 256u);
        EXPECT_NE(device->mappedData(f.frameConstants), nullptr);
        EXPECT_NE(device->mappedData(f.decals), nullptr);
        EXPECT_FALSE(f.joints.isValid());
    }
    EXPECT_EQ(device->textureDesc(renderer->skyLut).width, 256u);
    EXPECT_FALSE(renderer->currentSceneColor.isValid());
    // The sun's cascades come with the first frame that casts shadows.
    EXPECT_FALSE(renderer->shadowCascades.isValid());
    EXPECT_TRUE(device->pipelineCompiled(renderer->tonemapPipeline));
    // A valid pipeline handle does not mean a compiled pipeline. The tonemap pipeline is compiled
    // during construction, the occlusion one is just registered, so both questions are asked.
    EXPECT_TRUE(renderer->ssaoPipeline.isValid());
    EXPECT_FALSE(device->pipelineCompiled(renderer->ssaoPipeline));

    FrameResources& f = renderer->frames[0];
    // Capacity at least doubles: 1500 instances do not fit in 1024, so it becomes 2048. The 10
    // materials fit in 256 and leave that buffer's capacity as it was.
    renderer->ensureInstanceCapacity(f, 1500, 10);
    EXPECT_EQ(f.instanceCapacity, 2048u);
    EXPECT_EQ(f.materialCapacity, 256u);
    // Doubling 2048 gives 4096, still too few for 5000, so the requested count itself becomes the
    // capacity.
    renderer->ensureInstanceCapacity(f, 5000, 10);
    EXPECT_EQ(f.instanceCapacity, 5000u);
}

// The scale is held between 0.25 and 1: 0.1 on 1920 gives 480, not 192, and 1.5 gives the full
// 1920. NaN counts as 1. The minimum of 64 applies to the sides separately, so 100x50 becomes
// 100x64 and the aspect ratio is not kept there.
TEST(RenderExtent, ScaleIsClampedAndSidesAreAtLeast64) {
    struct Case {
        uint32_t w, h;
        float scale;
        uint32_t ew, eh;
    } cases[] = {{1920, 1080, 0.5f, 960, 540},  {1920, 1080, 0.1f, 480, 270}, {1920, 1080, 1.5f, 1920, 1080},
                 {100, 50, 1.0f, 100, 64},      {40, 30, 1.0f, 64, 64},       {1600, 900, NAN, 1600, 900}};
    for (const Case& c : cases) {
        const RenderExtent e = renderExtent(c.w, c.h, c.scale);
        EXPECT_EQ(e.width, c.ew) << c.w << "x" << c.h << " @" << c.scale;
        EXPECT_EQ(e.height, c.eh) << c.w << "x" << c.h << " @" << c.scale;
    }
}

TEST_F(RendererFixture, TargetsFollowTheRenderSizeAndBloomHalvesPerLevel) {
    renderer->ensureTargets(960, 540);
    // Level l is the render size halved l + 1 times, rounded down at each step: 540 gives 270,
    // 135, 67, 33 and 16.
    const uint32_t expected[kBloomLevels][2] = {{480, 270}, {240, 135}, {120, 67}, {60, 33}, {30, 16}};
    for (uint32_t l = 0; l < kBloomLevels; ++l) {
        const rhi::TextureDesc& d = device->textureDesc(renderer->bloomChain[size_t(l)]);
        EXPECT_EQ(d.width, expected[l][0]);
        EXPECT_EQ(d.height, expected[l][1]);
    }
    EXPECT_EQ(device->textureDesc(renderer->sceneColorMsaa).samples, 4u);
    // The handle serves as the identity of the texture. An equal handle after the second call
    // means nothing was rebuilt; a different one after the third means a new texture was made.
    const rhi::TextureHandle before = renderer->sceneColor[0];
    renderer->ensureTargets(960, 540);
    EXPECT_EQ(renderer->sceneColor[0], before);  // same size: kept
    renderer->ensureTargets(320, 200);
    EXPECT_NE(renderer->sceneColor[0], before);
    // The history belongs to the old size, so a resize must mark it unusable before the next frame
    // reads it.
    EXPECT_FALSE(renderer->historyValid);
    EXPECT_EQ(device->textureDesc(renderer->sceneDepth).width, 320u);
}

TEST_F(RendererFixture, MeshUploadBuildsLevelsOfDetailOnlyForLargeMeshes) {
    // 767 triangles stay at one level; 768 try the simplified levels.
    MeshData small = gridMesh(20);  // 800 triangles
    // 2301 indices are 767 whole triangles, one under the threshold. The cut falls on a multiple
    // of three, so no index is dropped by the mesh cleaning and the count below can be exact.
    small.indices.resize(2301);
    const MeshHandle a = renderer->createMesh(small, "petit", "");
    ASSERT_TRUE(a);
    EXPECT_EQ(renderer->tryGetMesh(a)->lodCount, 1u);
    EXPECT_EQ(renderer->tryGetMesh(a)->indexCount, 2301u);

    // A 40 by 40 grid has 3200 triangles, well past 768.
    const MeshHandle b = renderer->createMesh(gridMesh(40), "grand", "");
    const GpuMesh& m = *renderer->tryGetMesh(b);
    ASSERT_GT(m.lodCount, 1u);
    uint32_t offset = 0;
    // The levels lie one after the other in a single index buffer, so a level starts where the sum
    // of the earlier counts ends. A level must also be worth its memory: at most 85 % of the one
    // before, for example 8160 indices after 9600.
    for (uint32_t k = 0; k < m.lodCount; ++k) {
        EXPECT_EQ(m.lods[k].firstIndex, offset) << k;
        EXPECT_EQ(m.lods[k].indexCount % 3, 0u);
        if (k > 0) {
            EXPECT_LE(m.lods[k].indexCount, m.lods[k - 1].indexCount * 85 / 100);
        }
        offset += m.lods[k].indexCount;
    }
    // Level 0 is the mesh as given and therefore has no error. The positions kept beside the GPU
    // buffers cover every vertex.
    EXPECT_EQ(m.lods[0].error, 0.0f);
    EXPECT_EQ(m.positions.size(), m.vertexCount);
}

// A polygon of many corners arrives as a fan: on one line its triangles have
// no area, and its first corner is shared by all of them. Both made mesh
// upload crawl (seconds for 100 000 corners).
MeshData fanMesh(uint32_t corners, bool onALine) {
    // A fan of n corners has n - 2 triangles, so 5000 corners give the 4998 that a log line
    // further down names. Corner 0 belongs to all of them.
    MeshData fan;
    for (uint32_t i = 0; i < corners; ++i) {
        const float a = 6.2831853f * float(i) / float(corners);
        const Vec3 p = onALine ? Vec3{float(i), 0, 0} : Vec3{std::cos(a), 0, std::sin(a)};
        // The two lone numbers around the normal are the texture coordinates, here all zero; the
        // last four values are the tangent with its sign.
        fan.vertices.push_back({p, 0, {0, 1, 0}, 0, {1, 0, 0, 1}});
    }
    // Comparing i + 1 with corners, instead of i with corners - 1, keeps the unsigned arithmetic
    // from wrapping when there are no corners.
    for (uint32_t i = 1; i + 1 < corners; ++i) fan.indices.insert(fan.indices.end(), {0, i, i + 1});
    return fan;
}

TEST_F(RendererFixture, LevelsOfDetailLeaveZeroAreaTrianglesOut) {
    // A grid with a flat fan appended simplifies as the grid alone does.
    MeshData grid = gridMesh(40);
    const GpuMesh* plain = renderer->tryGetMesh(renderer->createMesh(grid, "grille", ""));
    const MeshData fan = fanMesh(1000, true);
    // Taken before the fan's vertices are appended: 41 * 41 = 1681. The fan's indices count from
    // its own first vertex and must be shifted by this much to keep pointing at it.
    const uint32_t base = uint32_t(grid.vertices.size());
    for (const Vertex& v : fan.vertices) grid.vertices.push_back(v);
    for (uint32_t i : fan.indices) grid.indices.push_back(base + i);
    const GpuMesh* mixed = renderer->tryGetMesh(renderer->createMesh(grid, "grille+éventail", ""));
    ASSERT_TRUE(plain && mixed);
    // The flat triangles stay in the full level: 9600 indices of the grid plus 998 * 3 = 2994 of
    // the fan make 12594.
    EXPECT_EQ(mixed->indexCount, grid.indices.size()) << "the full level keeps what the file gave";
    ASSERT_EQ(mixed->lodCount, plain->lodCount);
    // Starts at 1 because level 0 differs by the fan's indices. From there on the counts must
    // match exactly, which shows that the flat triangles took no part in the simplification.
    for (uint32_t k = 1; k < plain->lodCount; ++k) EXPECT_EQ(mixed->lods[k].indexCount, plain->lods[k].indexCount) << k;
}

TEST_F(RendererFixture, ACornerSharedByTooManyTrianglesGetsNoLevelsOfDetail) {
    // Both shapes must end the same way: the number of triangles around the corner decides,
    // whether they have an area or not. The 998 triangles sharing a corner in the preceding test
    // did not prevent levels there.
    for (const bool onALine : {true, false}) {
        // Made anew for each shape, because both write the same line. A reader that spanned the
        // loop would count two in the second round.
        const test::RenderLog log;
        const MeshData fan = fanMesh(5000, onALine);
        const GpuMesh* m = renderer->tryGetMesh(renderer->createMesh(fan, "polygone", ""));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->lodCount, 1u);
        EXPECT_EQ(m->indexCount, fan.indices.size());
        EXPECT_EQ(log.count("warn  Maillage « polygone » : un sommet partagé par 4998 triangles, pas de niveaux de détail"),
                  1u)
            << log.text();
    }
}

// A scene of many meshes filled the buffer table and ended in FATAL.
TEST_F(RendererFixture, AFullBufferTableFailsTheMeshNotTheProcess) {
    const test::RenderLog log;
    MeshData tri;
    tri.vertices = {{{0, 0, 0}, 0, {0, 0, 1}, 0, {1, 0, 0, 1}}, {{1, 0, 0}, 1, {0, 0, 1}, 0, {1, 0, 0, 1}},
                    {{0, 1, 0}, 0, {0, 0, 1}, 1, {1, 0, 0, 1}}};
    tri.indices = {0, 1, 2};
    std::vector<MeshHandle> made;
    MeshHandle h;
    // The loop ends when the table is full and createMesh returns an invalid handle. The bound
    // inside stops the test if that moment does not come.
    while ((h = renderer->createMesh(tri, "t", ""))) {
        made.push_back(h);
        ASSERT_LT(made.size(), 100000u);
    }
    EXPECT_EQ(log.count("ERREUR Table des tampons pleine : maillage « t » non créé"), 1u);
    // Mesh creation stops early and leaves a reserve of slots, which the renderer needs for
    // buffers of its own.
    EXPECT_GE(device->freeBufferSlots(), kRendererBufferReserve);
    // Past the mesh limit the device itself refuses a storage buffer with its line.
    std::vector<rhi::BufferHandle> raw;
    // Raw buffers are not held to the mesh limit, so this loop uses up the reserve down to the
    // last slot and reaches the device's own refusal.
    rhi::BufferHandle b;
    while ((b = device->createBuffer({64, rhi::BufferUsage::Storage, rhi::MemoryUsage::Upload, "brut"}))) raw.push_back(b);
    EXPECT_EQ(device->freeBufferSlots(), 0u);
    EXPECT_EQ(log.count("ERREUR Table des tampons pleine (8192 emplacements) : tampon « brut » non créé"), 1u);
    // These slots must be free again before the frame below: renderFrames creates a read-back
    // buffer, and the renderer may have to enlarge its buffers.
    for (rhi::BufferHandle r : raw) device->destroy(r);
    // The renderer's own buffers still grow and a frame renders.
    place(made.front(), material(), {0, 0, 0});
    renderFrames(camera());
    // Released after the frame, which still draws the first of these meshes.
    for (MeshHandle m : made) renderer->destroyMesh(m);
}

TEST_F(RendererFixture, BoundsAreComputedOnlyWhenMissing) {
    MeshData mesh = makeCubeMesh({2, 2, 2});
    // A minimum above the maximum is the mark of bounds nobody has computed; it is also what
    // computeBounds gives for a mesh without vertices. Here it replaces the real bounds of the
    // cube, so the upload has to find them again.
    mesh.bounds = {{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
    const GpuMesh* computed = renderer->tryGetMesh(renderer->createMesh(mesh, "calculé", ""));
    EXPECT_EQ(computed->bounds.min, (Vec3{-1, -1, -1}));
    EXPECT_EQ(computed->bounds.max, (Vec3{1, 1, 1}));
    mesh.bounds = {{0, 0, 0}, {0.5f, 0.5f, 0.5f}};  // does not enclose the vertices, and is kept
    const GpuMesh* kept = renderer->tryGetMesh(renderer->createMesh(mesh, "gardé", ""));
    EXPECT_EQ(kept->bounds.max, (Vec3{0.5f, 0.5f, 0.5f}));
}

TEST_F(RendererFixture, BrokenMeshDataIsCleanedWithAWarningInsteadOfReachingTheGpu) {
    const MeshData cube = makeCubeMesh({1, 1, 1});
    // Indices are cleaned by whole triangles. Eight indices keep two triangles and lose the
    // leftover pair; in the second case the middle triangle goes because of index 99, leaving 6 of
    // 9. If nothing remains, as with 40 to 42 on 24 vertices, no mesh is created.
    struct Case {
        const char* name;
        std::vector<uint32_t> indices;
        size_t vertices;
        bool created;
        uint32_t indexCount;
    } cases[] = {
        {"partiel", {0, 1, 2, 0, 2, 3, 1, 2}, 24, true, 6},
        {"hors limites", {0, 1, 2, 0, 99, 3, 4, 5, 6}, 24, true, 6},
        {"sans indice", {}, 24, false, 0},
        {"sans sommet", {0, 1, 2}, 0, false, 0},
        {"tout hors limites", {40, 41, 42}, 24, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderLog log;
        MeshData m;
        // Copies the first c.vertices vertices of the cube: all 24, or none for the case without
        // vertices.
        m.vertices.assign(cube.vertices.begin(), cube.vertices.begin() + std::ptrdiff_t(c.vertices));
        m.indices = c.indices;
        const MeshHandle h = renderer->createMesh(m, c.name, "");
        EXPECT_EQ(h.isValid(), c.created);
        if (h) {
            EXPECT_EQ(renderer->tryGetMesh(h)->indexCount, c.indexCount);
        }
        // The warning is due in both outcomes, whether the mesh was repaired or refused.
        EXPECT_NE(log.text().find("warn "), std::string::npos);
    }
    // A skin that does not cover every vertex is dropped: the mesh draws static.
    MeshData skinned = cube;
    // Three skin entries for 24 vertices. The mesh itself is sound and must still be created,
    // without a skin buffer.
    skinned.skin.resize(3);
    RenderLog log;
    const GpuMesh* m = renderer->tryGetMesh(renderer->createMesh(skinned, "peau", ""));
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->skinBuffer.isValid());
    EXPECT_EQ(log.count("dessiné sans squelette"), 1u);
}

TEST_F(RendererFixture, MeshLookupByNameAndReleaseAreSafeWithStaleHandles) {
    const MeshData cube = makeCubeMesh({1, 1, 1});
    const MeshHandle first = renderer->createMesh(cube, "double", "");
    const MeshHandle second = renderer->createMesh(cube, "double", "");
    // Two meshes may carry the same name; the lookup gives the first one while it lives and then
    // falls back to the second. The name entry must therefore not disappear along with the first
    // mesh.
    EXPECT_EQ(renderer->findMesh("double"), first);
    renderer->destroyMesh(first);
    EXPECT_EQ(renderer->findMesh("double"), second);
    renderer->destroyMesh(first);  // second release of the same handle: nothing
    EXPECT_TRUE(renderer->hasMesh(second));
    EXPECT_FALSE(renderer->findMesh("absent").isValid());
    EXPECT_EQ(renderer->tryGetMesh(first), nullptr);

    const MaterialHandle old = material();
    renderer->destroyMaterial(old);
    const MaterialHandle reused = material();
    // The rest of the test needs this reuse: with the same slot, the generation is what tells the
    // old handle from the new one. Without it the release below would hit an empty slot and prove
    // nothing.
    ASSERT_EQ(reused.index, old.index);
    renderer->destroyMaterial(old);  // stale: must not take the new material
    EXPECT_NE(renderer->getMaterial(reused), nullptr);
}

TEST(GpuMaterialRecord, FlagsAndKindBlocksFollowTheMaterial) {
    // Red sits in the lowest byte and alpha, fully opaque, in the highest. Channels are clamped
    // first: 1.2 becomes FF and -0.1 becomes 00, while 0.5 * 255 = 127.5 rounds to 80 in
    // hexadecimal.
    EXPECT_EQ(packColor({1.2f, -0.1f, 0.5f}), 0xFF8000FFu);
    // Water implies blending even though the transparent switch is off, and it can be combined
    // with wind. Terrain suppresses the wind flag.
    struct Case {
        const char* name;
        bool water, wind, terrain, transparent;
        uint32_t flags;
    } cases[] = {
        {"eau et vent", true, true, false, false, MaterialFlags::Blended | MaterialFlags::Water | MaterialFlags::Wind},
        {"terrain venté", false, true, true, false, MaterialFlags::Terrain},
        {"transparent", false, false, false, true, MaterialFlags::Blended},
        {"vent", false, true, false, false, MaterialFlags::Wind},
    };
    // No texture is set, so no device is asked for an index.
    rhi::Device* none = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Material m;
        m.water = c.water;
        m.wind = c.wind;
        m.terrain = c.terrain;
        m.transparent = c.transparent;
        m.waveHeight = 0.25f;
        m.windSway = 0.7f;
        GpuMaterial records[2];
        // The fill pattern makes untouched bytes recognisable. Record 1 is the one written, so
        // record 0 must still hold the pattern afterwards, and so must any field a plain material
        // does not write.
        std::memset(records, 0xAB, sizeof records);
        writeGpuMaterial(*none, records, 1, m);
        const GpuMaterial& g = records[1];
        EXPECT_EQ(g.flags, c.flags);
        EXPECT_EQ(g.textures[0], -1);
        EXPECT_EQ(g.reserved, -1);
        float p0;
        // The parameter block is stored as integers; copying the bytes reads a float out of it
        // without breaking the aliasing rules.
        std::memcpy(&p0, &g.parameters[0], 4);
        // First layer tiling, else wave height (water wins over wind), else sway.
        if (c.terrain || c.water || c.wind) {
            EXPECT_EQ(p0, c.terrain || c.water ? 0.25f : 0.7f);
        } else {
            EXPECT_EQ(g.parameters[0], 0xABABABABu);  // plain materials leave the block alone
        }
        if (!c.terrain) {
            // Materials that are not terrain must have their layer slots set to -1, or the fill
            // pattern would remain there as a texture index.
            EXPECT_EQ(g.layerTextures[3], -1);
        }
        EXPECT_EQ(records[0].flags, 0xABABABABu);  // other records untouched
    }
}

// 65520 lies halfway between 65504, the largest finite half, and 65536, so it rounds to infinity,
// 7C00. 1e-8 is less than half of the smallest half above zero, 2^-24, and becomes 0. The sign
// survives on zero: -0 gives 8000.
TEST(FloatToHalf, RoundsAndSaturatesLikeTheShadersExpect) {
    EXPECT_EQ(floatToHalf(1.0f), 0x3C00);
    EXPECT_EQ(floatToHalf(65520.0f), 0x7C00);
    EXPECT_EQ(floatToHalf(-0.0f), 0x8000);
    EXPECT_EQ(floatToHalf(1e-8f), 0);
    EXPECT_EQ(floatToHalf(-2.0f), 0xC000);
    EXPECT_EQ(floatToHalf(6.1035156e-5f), 0x0400);  // smallest normal
}

// Feeds buildDrawList with handmade items, so merging and sorting can be tested without entities,
// a camera or a frame. The meshes and materials are real, because the batches take their index
// ranges from the renderer's mesh table. SetUp must run the fixture's own first, which creates the
// renderer used here.
class DrawListTest : public RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        cube = renderer->createMesh(makeCubeMesh({1, 1, 1}), "Cube", "");
        sphere = renderer->createMesh(makeSphereMesh(0.5f, 64, 32), "Sphère", "");
        red = material({1, 0, 0, 1});
        blue = material({0, 0, 1, 1});
    }
    DrawItem item(MeshHandle mesh, MaterialHandle mat, uint8_t lod = 0, bool skinned = false) {
        DrawItem d;
        d.mesh = mesh;
        d.material = mat;
        // The mesh slot fills the upper 32 bits and the material slot the lower ones, so sorting
        // by the key groups by mesh first. Mesh 1 with material 2 gives 0x100000002.
        d.sortKey = uint64_t(mesh.index) << 32 | mat.index;
        d.lod = lod;
        // The 7 is arbitrary: a value of zero or more marks the item as skinned, -1 as static.
        d.skinBufferIndex = skinned ? 7 : -1;
        return d;
    }
    std::vector<DrawBatch> build(std::vector<DrawItem>& items, DrawListKind kind) {
        std::vector<DrawItem*> ptrs;
        // buildDrawList reorders these pointers, not the items. The pointers kept in sorted lead
        // into the caller's vector, which must therefore stay alive and unchanged while a test
        // looks at them.
        for (DrawItem& i : items) ptrs.push_back(&i);
        // Sized past the item count, so that even an empty list has an array to pass. Each call to
        // build overwrites instances and sorted, and a test must read them before building the
        // next list.
        instances.assign(items.size() + 4, GpuInstance{});
        std::vector<DrawBatch> batches;
        EXPECT_EQ(buildDrawList(*renderer, ptrs, kind, instances.data(), 0, batches), items.size());
        sorted = ptrs;
        return batches;
    }
    MeshHandle cube, sphere;
    MaterialHandle red, blue;
    std::vector<GpuInstance> instances;
    std::vector<DrawItem*> sorted;
};

TEST_F(DrawListTest, SameMeshAndMaterialMergeIntoOneInstancedBatch) {
    std::vector<DrawItem> items = {item(cube, red), item(cube, red), item(cube, red)};
    auto batches = build(items, DrawListKind::Opaque);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].instanceCount, 3u);
    EXPECT_EQ(batches[0].indexCount, 36u);

    // One order of items, three results. Opaque sorting brings the two red cubes together, giving
    // 2 batches; depth alone does not care about the material, giving 1; transparent items may not
    // be reordered, so red, blue, red stays 3.
    items = {item(cube, red), item(cube, blue), item(cube, red)};
    EXPECT_EQ(build(items, DrawListKind::Opaque).size(), 2u);
    EXPECT_EQ(build(items, DrawListKind::DepthOnly).size(), 1u);
    EXPECT_EQ(build(items, DrawListKind::Transparent).size(), 3u);
    items = {item(cube, red), item(cube, red)};
    // Even identical neighbours are not merged in a transparent list.
    EXPECT_EQ(build(items, DrawListKind::Transparent).size(), 2u);
    std::vector<DrawItem> none;
    EXPECT_TRUE(build(none, DrawListKind::Opaque).empty());
}

TEST_F(DrawListTest, SortOrderPerKindAndRecordsFollowTheSortedItems) {
    std::vector<DrawItem> items = {item(sphere, blue), item(cube, blue), item(sphere, red), item(cube, red)};
    // The position in the input becomes the entity id, which lets the instance records be traced
    // back to their items after sorting.
    for (size_t i = 0; i < items.size(); ++i) items[i].entity = Entity{uint32_t(i)};
    auto batches = build(items, DrawListKind::Opaque);
    ASSERT_EQ(batches.size(), 4u);
    for (size_t i = 1; i < sorted.size(); ++i) EXPECT_LE(sorted[i - 1]->sortKey, sorted[i]->sortKey);
    // No two items share both mesh and material, so batch i holds exactly record i. The records
    // must be written in sorted order, otherwise a batch would draw with the transform and
    // material of another item.
    for (size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_EQ(instances[i].entity, sorted[i]->entity.id);
        EXPECT_EQ(instances[i].materialIndex, sorted[i]->material.index);
        EXPECT_EQ(instances[i].jointBuffer, -1);
        EXPECT_EQ(batches[i].firstInstance, uint32_t(i));
    }
    // Depth-only lists ignore the material: mesh slot order, two batches.
    batches = build(items, DrawListKind::DepthOnly);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].mesh, cube);
    EXPECT_EQ(batches[0].instanceCount, 2u);
    // Transparent lists keep the caller's order.
    batches = build(items, DrawListKind::Transparent);
    // Compares addresses, not contents: the pointers themselves must not have moved.
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(sorted[i], &items[i]);
}

TEST_F(DrawListTest, SkinnedItemsAndLevelsOfDetailGetBatchesOfTheirOwn) {
    const MeshHandle grid = renderer->createMesh(gridMesh(40), "grille", "");
    ASSERT_GT(renderer->tryGetMesh(grid)->lodCount, 1u);
    // The three items have the same sort key, so the level has to break the tie: level 0 comes
    // first and the two items of level 1 end up side by side in one batch. Each batch then draws
    // its own range of the shared index buffer.
    std::vector<DrawItem> items = {item(grid, red, 1), item(grid, red, 0), item(grid, red, 1)};
    auto batches = build(items, DrawListKind::Opaque);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].lod, 0);
    EXPECT_EQ(batches[1].lod, 1);
    EXPECT_EQ(batches[1].instanceCount, 2u);
    EXPECT_NE(batches[0].firstIndex, batches[1].firstIndex);
    EXPECT_EQ(batches[1].indexCount, renderer->tryGetMesh(grid)->lods[1].indexCount);

    items = {item(cube, red, 0, true), item(cube, red, 0, true), item(cube, red)};
    // Two skinned items do not merge even with equal mesh, material and level, nor do they join
    // the static cube: 3 batches for 3 items.
    EXPECT_EQ(build(items, DrawListKind::Opaque).size(), 3u);
}

TEST_F(RendererFixture, ExtractionSkipsInvisibleAndStaleInstancesWithOneLine) {
    const MeshHandle cube = renderer->createMesh(makeCubeMesh({1, 1, 1}), "Cube", "");
    const MaterialHandle opaque = material();
    const MaterialHandle glass = material({1, 1, 1, 0.5f}, true);
    place(cube, opaque, {0, 0, 0});
    const Entity hidden = place(cube, opaque, {1, 0, 0});
    world.get<MeshRendererComponent>(hidden).visible = false;
    place(cube, MaterialHandle{99, 1}, {2, 0, 0});  // never created
    const Entity stale = place(cube, opaque, {3, 0, 0});
    // The slot is in use, but by another generation, so an index check alone would accept this
    // handle.
    world.get<MeshRendererComponent>(stale).mesh = MeshHandle{cube.index, cube.generation + 5};
    place(cube, glass, {4, 0, 0});
    world.updateTransforms();

    RenderLog log;
    // Several rounds show two things: the list is rebuilt on each call instead of growing, and a
    // broken entity is reported once. Of five instances, the hidden one and the two broken ones
    // drop out, which leaves 2.
    for (int frame = 0; frame < 3; ++frame) renderer->collectDrawItems(world, {0, 0, 10});
    ASSERT_EQ(renderer->drawItems.size(), 2u);
    EXPECT_EQ(log.count("ignorée"), 2u);  // one per broken entity, not per frame
    const DrawItem& glassItem = renderer->drawItems[1];
    EXPECT_TRUE(glassItem.transparent);
    // Transparent instances cast no shadow, although place gives them the same component flags as
    // the opaque ones.
    EXPECT_FALSE(glassItem.castsShadow);
    EXPECT_TRUE(renderer->drawItems[0].castsShadow);
    EXPECT_NEAR(glassItem.bounds.min.x, 3.5f, 1e-5f);
    // Measured from the eye at z = 10 to the cube at x = 4: the square root of 16 + 100, about
    // 10.77.
    EXPECT_NEAR(glassItem.distance, std::sqrt(16.0f + 100.0f), 1e-4f);
}

TEST_F(RendererFixture, SkinnedInstancesAreDrawnThroughTheirJoints) {
    MeshData mesh = makeCubeMesh({1, 1, 1});
    // The skin needs one entry per vertex, or the upload would drop it.
    mesh.skin.resize(mesh.vertices.size());
    for (VertexSkin& s : mesh.skin) {
        s.joints[0] = 0;
        // Weights are 16-bit fractions, 65535 being the full weight.
        s.weights[0] = 65535;
        s.joints[1] = 5;  // past the skeleton below
        s.weights[1] = 100;
    }
    const MeshHandle skinned = renderer->createMesh(mesh, "peau", "");
    ASSERT_TRUE(renderer->tryGetMesh(skinned)->skinBuffer);
    const Entity a = world.create("a", {0, 2, 0});
    const Entity b = world.create("b", {4, 0, 0});
    const Entity e = place(skinned, material(), {100, 0, 0});
    // Two joints but a single inverse bind matrix; the second joint has to make do with the
    // identity.
    world.add<SkinnedMeshComponent>(e, SkinnedMeshComponent{{a, b}, {Mat4()}});
    world.updateTransforms();
    RenderLog log;
    renderer->collectDrawItems(world, {});
    ASSERT_EQ(renderer->drawItems.size(), 1u);
    const DrawItem& item = renderer->drawItems[0];
    // The joints already place the vertices in the world, so the entity's own position at x = 100
    // must not be applied on top.
    EXPECT_EQ(*item.world, Mat4());
    EXPECT_GE(item.skinBufferIndex, 0);
    EXPECT_EQ(item.jointCount, 2u);
    ASSERT_EQ(renderer->jointMatrices.size(), 2u);
    EXPECT_EQ(renderer->jointMatrices[1], world.worldMatrix(b));  // no inverse bind: identity
    // The bounds enclose the unit cube carried by either joint: x from -0.5 to 0.5 at the first,
    // from 3.5 to 4.5 at the second, together -0.5 to 4.5. Culling with the entity's position
    // instead would lose the mesh.
    EXPECT_NEAR(item.bounds.min.x, -0.5f, 1e-5f);
    EXPECT_NEAR(item.bounds.max.x, 4.5f, 1e-5f);
    EXPECT_EQ(renderer->skinnedInstanceCount, 1u);
    EXPECT_EQ(log.count("ne pèsent rien"), 1u);
}

// Pixels whose RGB sum differs by more than 30 between two frames.
size_t changedPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = 0;
    // Alpha is left out. The bytes are widened to int before the subtraction, so a darker pixel
    // gives a negative difference and does not wrap. The comparison yields 0 or 1, which is added
    // to the count. Both pictures must have the same size.
    for (size_t i = 0; i + 3 < a.size(); i += 4)
        n += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 30;
    return n;
}

TEST_F(RendererFixture, MirroredInstancesShowTheirOutsideLikeUnmirroredOnes) {
    // A turned cube is its own mirror image along its local x: mirrored by its
    // own scale or by its parent's, it must look exactly like the plain one.
    const MeshHandle cube = renderer->createMesh(makeCubeMesh({1, 1, 1}), "Cube", "");
    const MaterialHandle mat = material({0.9f, 0.5f, 0.2f, 1});
    const Quat turn = normalize(quatFromAxisAngle({0, 1, 0}, 0.6f) * quatFromAxisAngle({1, 0, 0}, 0.5f));
    const CameraView view = camera();
    RenderSettings settings;
    settings.ssao = false;
    const std::vector<uint8_t> sky = renderFrames(view, 2, settings);

    // The left cube stays plain; the right one is placed three ways.
    const Entity left = place(cube, mat, {-1.5f, 0, 0});
    world.get<TransformComponent>(left).rotation = turn;
    const Entity holder = world.create("porteur", {1.5f, 0, 0}, turn);
    // Placed at its parent's origin, so position and rotation come from the holder alone and a
    // mirrored parent scale does not move the cube elsewhere.
    const Entity right = place(cube, mat, {0, 0, 0});
    world.setParent(right, holder);
    const std::vector<uint8_t> plain = renderFrames(view, 2, settings);
    // Makes sure the cubes are visible at all; two pictures of empty sky would pass the comparison
    // below as well.
    ASSERT_GT(changedPixels(plain, sky), 400u);

    struct Case {
        const char* name;
        Vec3 ownScale, parentScale;
    } cases[] = {{"own scale", {-1, 1, 1}, {1, 1, 1}}, {"parent scale", {1, 1, 1}, {-1, 1, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both scales are set in each round, which also undoes the previous case. renderFrames
        // updates the world matrices afterwards.
        world.get<TransformComponent>(right).scale = c.ownScale;
        world.get<TransformComponent>(holder).scale = c.parentScale;
        const std::vector<uint8_t> mirrored = renderFrames(view, 2, settings);
        EXPECT_LT(changedPixels(mirrored, plain), 8u) << "a mirrored mesh is drawn inside out";
        // A negative scale reverses the winding of the triangles as seen on screen. Plain and
        // mirrored cubes need opposite front faces, so despite equal mesh and material they must
        // be drawn by two calls.
        EXPECT_EQ(renderer->stats.drawCalls, 2u) << "plain and mirrored instances share no batch";
    }
}

TEST_F(RendererFixture, SkinnedMeshesCastTheShadowOfTheirPose) {
    // A one-joint skinned box floating above a ground plane, its joint in two
    // places (two moments of an animation): the shadow follows the pose.
    MeshData box = makeCubeMesh({1, 1, 1});
    box.skin.assign(box.vertices.size(), VertexSkin{});
    // Full weight on joint 0, so the box moves as a whole with the joint and its shadow has one
    // clear place.
    for (VertexSkin& s : box.skin) s.weights[0] = 65535;
    const MeshHandle skinned = renderer->createMesh(box, "peau", "");
    const MeshHandle ground = renderer->createMesh(makePlaneMesh(30, 1, 1), "sol", "");
    place(ground, material({0.25f, 0.25f, 0.25f, 1}), {0, 0, 0});
    const Entity joint = world.create("os", {-1.5f, 1.5f, 0});
    const Entity body = place(skinned, material({0.2f, 0.8f, 0.2f, 1}), {0, 0, 0});
    world.add<SkinnedMeshComponent>(body, SkinnedMeshComponent{{joint}, {Mat4()}});

    const CameraView view = makePerspectiveView({0, 6, 8}, quatFromAxisAngle({1, 0, 0}, -0.65f), 1.0471976f, 0.05f,
                                                float(kWidth) / float(kHeight));
    RenderSettings settings;
    settings.ssao = false;
    settings.sunElevation = 0.9f;
    settings.sunAzimuth = 0.4f;
    // The lamp's case: the sun under the horizon, a shadowed lamp above.
    const Entity lamp = world.create("lampe", {0, 5, 0});
    PointLightComponent light;
    light.radius = 20;
    light.intensity = 400;
    world.add<PointLightComponent>(lamp, light);

    // Where the frame with shadows is darker than without: the shadow.
    struct Shadow {
        size_t pixels = 0;
        float x = 0, y = 0;  // centroid
    };
    // Renders the scene twice for one pose, with and without the shadow under test, and averages
    // the positions of the pixels that became darker. Everything else is equal in both pictures,
    // so the box itself and the sky cancel out.
    const auto shadowAt = [&](Vec3 jointPosition, bool byLamp) {
        world.get<TransformComponent>(joint).position = jointPosition;
        RenderSettings lit = settings;
        if (byLamp) lit.sunElevation = -0.5f;
        // Just one light is examined at a time: the lamp gets intensity 0 while the sun is tested,
        // and the sun is below the horizon while the lamp is.
        world.get<PointLightComponent>(lamp).intensity = byLamp ? 400.0f : 0.0f;
        RenderSettings unlit = lit;
        // For the sun the second picture switches shadows off altogether. For the lamp the setting
        // stays on in both pictures and the light's own flag makes the difference, so shadows in
        // general remain active.
        unlit.shadows = byLamp;
        world.get<PointLightComponent>(lamp).shadows = byLamp;
        const std::vector<uint8_t> on = renderFrames(view, 2, lit);
        world.get<PointLightComponent>(lamp).shadows = false;
        const std::vector<uint8_t> off = renderFrames(view, 2, unlit);
        Shadow s;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                const size_t i = (size_t(y) * kWidth + x) * 4;
                // A pixel counts when its RGB sum drops by more than 40; brighter pixels give a
                // negative value and are skipped.
                if (int(off[i]) + off[i + 1] + off[i + 2] - on[i] - on[i + 1] - on[i + 2] <= 40) continue;
                ++s.pixels;
                s.x += float(x);
                s.y += float(y);
            }
        // With no darker pixel there is nothing to divide by; the count of 0 then fails the
        // caller's assertion.
        if (s.pixels) {
            s.x /= float(s.pixels);
            s.y /= float(s.pixels);
        }
        return s;
    };
    for (const bool byLamp : {false, true}) {
        SCOPED_TRACE(byLamp ? "lamp" : "sun");
        const Shadow a = shadowAt({-1.5f, 1.5f, 0}, byLamp);
        const Shadow b = shadowAt({1.5f, 1.5f, 0}, byLamp);
        ASSERT_GT(a.pixels, 30u) << "no shadow under the posed box";
        ASSERT_GT(b.pixels, 30u) << "no shadow under the posed box";
        // Three metres apart along x: about a seventh of the picture.
        EXPECT_GT(b.x - a.x, float(kWidth) * 0.1f);
        EXPECT_NEAR(a.y, b.y, float(kHeight) * 0.1f);
    }
}

TEST_F(RendererFixture, TerrainChunksAreDrawnAtThePositionOnlyOfTheirEntity) {
    const MeshHandle chunk = renderer->createMesh(makePlaneMesh(4, 1, 1), "chunk", "");
    // Rotation and scale are set to values that must have no effect.
    const Entity e = world.create("terrain", {10, 0, 0}, quatFromAxisAngle({0, 1, 0}, 1.0f), {3, 3, 3});
    TerrainComponent& t = world.add<TerrainComponent>(e, TerrainComponent{});
    t.gpu = std::make_shared<TerrainGpu>();
    t.gpu->renderer = renderer.get();
    t.gpu->chunks = {chunk, MeshHandle{}, MeshHandle{chunk.index, chunk.generation + 1}};
    t.gpu->material = material();
    world.updateTransforms();
    renderer->collectDrawItems(world, {});
    ASSERT_EQ(renderer->drawItems.size(), 1u);  // the null and the stale chunk are skipped
    EXPECT_EQ(*renderer->drawItems[0].world, Mat4::fromTranslation({10, 0, 0}));
    // The chunk is 4 wide and centred, so its left edge is at 10 - 2 = 8. With the entity's scale
    // of 3 it would be at 4.
    EXPECT_NEAR(renderer->drawItems[0].bounds.min.x, 8.0f, 1e-5f);
    EXPECT_TRUE(renderer->drawItems[0].castsShadow);

    renderer->destroyMaterial(t.gpu->material);  // a stale material hides the whole terrain
    renderer->collectDrawItems(world, {});
    EXPECT_TRUE(renderer->drawItems.empty());
    t.gpu->chunks.clear();
    // The world outlives the renderer in the fixture, and this object holds a plain pointer to the
    // renderer. It is let go here, while that pointer is still good.
    t.gpu.reset();
}

TEST_F(RendererFixture, FarInstancesTakeSimplifiedLevelsAndNearOnesTheFullMesh) {
    const MeshHandle sphere = renderer->createMesh(makeSphereMesh(0.5f, 64, 32), "Sphère", "");
    ASSERT_GT(renderer->tryGetMesh(sphere)->lodCount, 1u);
    const MaterialHandle mat = material();
    place(sphere, mat, {0, 0, 2}, {3, 3, 3});  // fills the view
    place(sphere, mat, {0, 0, -400});
    world.updateTransforms();
    // No frame is drawn in this test, so the render size has to be set by hand before levels are
    // chosen.
    renderer->ensureTargets(kWidth, kHeight);
    const CameraView view = camera();
    RenderSettings settings;
    renderer->collectDrawItems(world, view.position);
    // Works on the items collected just before and writes the level into them, so the collection
    // must come first.
    renderer->chooseLevelsOfDetail(view, settings);
    ASSERT_EQ(renderer->drawItems.size(), 2u);
    EXPECT_EQ(renderer->drawItems[0].lod, 0);
    EXPECT_GT(renderer->drawItems[1].lod, 0);
    settings.lodEnabled = false;
    // Collected again so that the levels chosen above do not carry over into the second half.
    renderer->collectDrawItems(world, view.position);
    renderer->chooseLevelsOfDetail(view, settings);
    EXPECT_EQ(renderer->drawItems[1].lod, 0);
}

// The simplifier stops at a sphere's seams around 400 triangles: a closed
// mesh goes on to clustered levels of a few dozen, which only objects a few
// pixels wide take; an open one (a grid, a terrain chunk) must keep its
// borders and gets none.
TEST_F(RendererFixture, ClosedMeshesGoOnToClusteredLevelsThatOnlyTinyObjectsTake) {
    const MeshData ball = makeSphereMesh(0.5f, 64, 32);
    // Prepares the mesh on the CPU and returns the index list of all levels, which is needed
    // further down to measure the faces of the last one.
    const PreparedMesh prepared = prepareMesh(ball, "Sphère", "");
    const GpuMesh& m = prepared.mesh;
    ASSERT_EQ(m.lodCount, kMaxMeshLods);
    // 0 stands for not found. That is unambiguous because the search starts at level 1.
    uint32_t firstClustered = 0;
    for (uint32_t k = 1; k < m.lodCount; ++k) {
        if (m.lods[k].clustered && !firstClustered) firstClustered = k;
        // Once a level is clustered, the coarser ones after it must be too: the simplified levels
        // come first, without a mixture.
        EXPECT_EQ(m.lods[k].clustered, firstClustered != 0) << k;
        EXPECT_GT(m.lods[k].error, m.lods[k - 1].error) << k;
    }
    ASSERT_GT(firstClustered, 1u);
    const MeshLod& last = m.lods[m.lodCount - 1];
    EXPECT_LE(last.indexCount, 3u * 48);
    // The error is how far the sphere lies from the level's surface: at
    // least the depth of a face's centre below the sphere.
    float deepest = 0;
    for (uint32_t i = last.firstIndex; i < last.firstIndex + last.indexCount; i += 3) {
        Vec3 centre{0, 0, 0};
        // Adds a third of each corner, giving the centre of the face. Its distance from the origin
        // falls short of the radius 0.5 by the depth sought.
        for (uint32_t c = 0; c < 3; ++c) centre += ball.vertices[prepared.combinedIndices[i + c]].position * (1.0f / 3);
        deepest = std::max(deepest, 0.5f - length(centre));
    }
    EXPECT_GE(last.error, deepest);
    // Both meshes are open and large enough to be simplified; they must get further levels, but
    // none of the clustered kind.
    for (const MeshData& open : {gridMesh(40), makePlaneMesh(1, 1, 64)}) {
        const GpuMesh& g = *renderer->tryGetMesh(renderer->createMesh(open, "ouvert", ""));
        ASSERT_GT(g.lodCount, 1u);
        for (uint32_t k = 0; k < g.lodCount; ++k) EXPECT_FALSE(g.lods[k].clustered) << k;
    }

    const MeshHandle sphere = renderer->createMesh(ball, "Sphère", "");
    const MaterialHandle mat = material();
    place(sphere, mat, {0, 0, -3});    // 8 m away: about 20 pixels across
    place(sphere, mat, {0, 0, -400});  // under a pixel
    world.updateTransforms();
    renderer->ensureTargets(kWidth, kHeight);
    RenderSettings settings;
    // With the error out of the way, the size on screen is what still limits the choice. The
    // nearer sphere therefore stops at the last level before the clustered ones, and the distant
    // one takes the very last.
    settings.lodBias = 1000;  // every level's error is small enough
    renderer->collectDrawItems(world, camera().position);
    renderer->chooseLevelsOfDetail(camera(), settings);
    ASSERT_EQ(renderer->drawItems.size(), 2u);
    EXPECT_EQ(renderer->drawItems[0].lod, firstClustered - 1);
    EXPECT_EQ(renderer->drawItems[1].lod, m.lodCount - 1);
}

TEST_F(RendererFixture, SeventeenthProbeGetsNoSlotWhileSixteenAreTaken) {
    std::vector<RealtimeProbe> realtime;
    std::vector<ReflectionProbeComponent> probes(17);
    // Seventeen different entities ask in turn, and the first sixteen take the slots. The last
    // must be left with slot -1 instead of pushing another out.
    for (uint32_t i = 0; i < 17; ++i) renderer->extractReflectionProbe(realtime, Entity{i}, probes[i], Mat4());
    EXPECT_EQ(renderer->probeSlots.size(), 16u);
    EXPECT_EQ(probes[16].slot, -1);
    EXPECT_EQ(renderer->captureSlot, 0);
    const rhi::TextureHandle cube = renderer->probeSlots[3].cubeTexture;
    // An entity of -1 marks a slot as free while its texture stays allocated. The probe refused
    // above then gets slot 3 on its next request, with the same texture handle.
    renderer->probeSlots[3].entity = -1;  // freed: the next probe reuses its texture
    renderer->extractReflectionProbe(realtime, Entity{16}, probes[16], Mat4());
    EXPECT_EQ(probes[16].slot, 3);
    EXPECT_EQ(renderer->probeSlots[3].cubeTexture, cube);
}

TEST_F(RendererFixture, FrameDrawsLitMeshesOverTheSkyAndCullsWhatIsOutside) {
    const MeshHandle cube = renderer->createMesh(makeCubeMesh({1, 1, 1}), "Cube", "");
    const MeshHandle sphere = renderer->createMesh(makeSphereMesh(0.5f, 64, 32), "Sphère", "");
    const MaterialHandle red = material({0.9f, 0.1f, 0.1f, 1});
    const CameraView view = camera();
    const std::vector<uint8_t> sky = renderFrames(view, 2);

    const Vec3 positions[] = {{-1.5f, 0, 0}, {1.5f, 0.5f, -1}};
    const Entity moved = place(cube, red, positions[0]);
    place(sphere, material(), positions[1]);
    place(cube, red, {0, 0, 40});  // behind the camera
    RenderSettings noLod;
    // Without levels of detail the triangle count is known in advance: 12 for the cube and 12288 /
    // 3 = 4096 for the sphere.
    noLod.lodEnabled = false;
    const std::vector<uint8_t> drawn = renderFrames(view, 3, noLod);
    EXPECT_EQ(renderer->stats.culled, 1u);
    EXPECT_EQ(renderer->stats.instances, 2u);
    EXPECT_EQ(renderer->stats.drawCalls, 2u);
    EXPECT_EQ(renderer->stats.width, kWidth);
    EXPECT_EQ(renderer->stats.triangles, 12u + 12288u / 3);

    const Mat4 vp = view.projection * view.view;
    // Projects a world point to its pixel. The origin lands at column 80, row 48. The point must
    // lie in front of the camera and inside the picture, because the index is not checked.
    const auto pixel = [&](const std::vector<uint8_t>& img, Vec3 p) {
        const Vec4 c = vp * makeVec4(p, 1);
        const int x = int((c.x / c.w * 0.5f + 0.5f) * kWidth);
        const int y = int((0.5f - c.y / c.w * 0.5f) * kHeight);  // top row first
        const size_t i = (size_t(y) * kWidth + size_t(x)) * 4;
        return std::array<int, 3>{img[i], img[i + 1], img[i + 2]};
    };
    const auto differs = [](std::array<int, 3> a, std::array<int, 3> b) {
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 30;
    };
    for (const Vec3& p : positions) EXPECT_TRUE(differs(pixel(drawn, p), pixel(sky, p))) << p.x;
    // The cube's front face turns towards the sun: the red material shows.
    const std::array<int, 3> redFace = pixel(drawn, positions[0] + Vec3{0, 0, 0.5f});
    EXPECT_GT(redFace[0], redFace[2] + 40);
    EXPECT_FALSE(differs(pixel(drawn, {0, 2.5f, 0}), pixel(sky, {0, 2.5f, 0})));  // open sky untouched

    // Moving the red cube out of the frustum removes it from the picture.
    world.get<TransformComponent>(moved).position = {-30, 0, 0};
    // A single frame: the place must show the sky at once, with no trace of the cube from the
    // frames before. Two instances are now culled, this one and the one behind the camera.
    const std::vector<uint8_t> after = renderFrames(view, 1);
    EXPECT_EQ(renderer->stats.culled, 2u);
    EXPECT_EQ(renderer->stats.instances, 1u);
    EXPECT_FALSE(differs(pixel(after, positions[0]), pixel(sky, positions[0])));
}

// Shadows, SSAO, camera effects and the grid off: their targets and
// pipelines wait. Turned on in a running renderer, the frame is the one a
// renderer that had them on from the start draws.
TEST_F(RendererFixture, OptionalTargetsAndPipelinesComeWithTheFrameThatTurnsThemOn) {
    // Creates the meshes in a fixed order, so that two fresh renderers hand out equal handles. The
    // world stores handles, and the same world is later drawn by the second renderer.
    const auto populate = [](Renderer& r) {
        return std::pair{r.createMesh(makeCubeMesh({1, 1, 1}), "Cube", ""),
                         r.createMesh(makePlaneMesh(1, 1, 1), "Plan", "")};
    };
    const auto [cube, plane] = populate(*renderer);
    place(cube, material({0.7f, 0.3f, 0.2f, 1}), {0, 0, 0});
    place(plane, material(), {0, -0.5f, 0}, {8, 1, 8});
    const CameraView view = makePerspectiveView({2, 2, 4}, quatFromEuler(0.45f, -0.4f, 0), 1.0471976f, 0.05f,
                                                float(kWidth) / float(kHeight));
    RenderSettings off;
    off.shadows = off.ssao = off.ssr = off.depthOfField = off.grid = false;
    off.motionBlur = off.sunShafts = 0;
    // Two frames with everything off; the one turned on below is then the third, to be compared
    // with the third frame of the other renderer.
    renderFrames(view, 2, off);
    EXPECT_FALSE(renderer->shadowCascades.isValid());
    EXPECT_FALSE(renderer->ssao.isValid());
    EXPECT_FALSE(renderer->postFx.isValid());
    EXPECT_FALSE(renderer->sceneOpaque.isValid());
    // The handles exist already, but none of these pipelines may have been compiled. The main
    // pipeline checked after the loop shows that the frames did draw.
    for (const rhi::PipelineHandle p : {renderer->shadowPipeline, renderer->ssaoPipeline, renderer->ssaoBlurPipeline,
                                        renderer->postFxPipeline, renderer->gridPipeline})
        EXPECT_FALSE(device->pipelineCompiled(p));
    EXPECT_TRUE(device->pipelineCompiled(renderer->pbrPipeline));

    RenderSettings on = off;
    on.shadows = on.ssao = on.depthOfField = on.grid = true;
    const std::vector<uint8_t> turnedOn = renderFrames(view, 1, on);
    ASSERT_TRUE(renderer->shadowCascades.isValid());
    EXPECT_EQ(device->textureDesc(renderer->shadowCascades).width, 2048u);
    EXPECT_EQ(device->textureDesc(renderer->shadowCascades).layers, 4u);
    ASSERT_TRUE(renderer->ssao.isValid());
    // The occlusion table is at half the render size, odd sides rounded up.
    EXPECT_EQ(device->textureDesc(renderer->ssao).width, (kWidth + 1) / 2);
    EXPECT_EQ(device->textureDesc(renderer->ssao).height, (kHeight + 1) / 2);
    EXPECT_TRUE(renderer->postFx.isValid());
    for (const rhi::PipelineHandle p : {renderer->shadowPipeline, renderer->ssaoPipeline, renderer->ssaoBlurPipeline,
                                        renderer->postFxPipeline, renderer->gridPipeline})
        EXPECT_TRUE(device->pipelineCompiled(p));

    // The same third frame, on a device whose renderer had everything on from the start.
    rhi::DeviceDesc desc;
    desc.validation = true;
    desc.width = kWidth;
    desc.height = kHeight;
    std::unique_ptr<rhi::Device> otherDevice = rhi::Device::create(desc);
    std::unique_ptr<Renderer> otherRenderer = std::make_unique<Renderer>(*otherDevice);
    ASSERT_EQ(populate(*otherRenderer), std::pair(cube, plane));
    // Copied in slot order, so the materials get the same handles here as in the first renderer
    // and the placed entities find them.
    otherRenderer->createMaterial(*renderer->getMaterial(renderer->materials.handleAt(0)));
    otherRenderer->createMaterial(*renderer->getMaterial(renderer->materials.handleAt(1)));
    // renderFrames works on the fixture's members, so the second pair takes their place for three
    // frames. They must be swapped back afterwards, so that TearDown checks and releases the
    // original pair.
    std::swap(device, otherDevice);
    std::swap(renderer, otherRenderer);
    const std::vector<uint8_t> fromTheStart = renderFrames(view, 3, on);
    std::swap(device, otherDevice);
    std::swap(renderer, otherRenderer);
    // TearDown looks at the fixture's own device, so this one's errors are checked here. Then the
    // renderer goes before its device, as in the fixture.
    EXPECT_EQ(otherDevice->validationErrorCount(), 0u);
    otherRenderer.reset();
    otherDevice.reset();
    // The pictures must agree byte for byte. Comparing inside EXPECT_TRUE keeps a failure from
    // printing the contents of both vectors.
    EXPECT_TRUE(turnedOn == fromTheStart);
}

}  // namespace
}  // namespace zv
