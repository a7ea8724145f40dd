/*
 * Runs the terrain system and the decal packing on a real device and compares resource handles
 * before and after each change. A handle that stays the same means the resource was kept, and a
 * new one means it was created again. The usual path is to edit a TerrainComponent, call update on
 * the system, then inspect the component's TerrainGpu and the renderer. That TerrainGpu is shared
 * by reference count, and its meshes and material are released when the last holder lets go.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "core/JobSystem.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "render/Decals.h"
#include "render/Renderer.h"
#include "render/terrain/TerrainMesh.h"
#include "render/terrain/TerrainSystem.h"
#include "rhi/vulkan/Device.h"

namespace zv {
namespace {

// The terrain system on a real headless device: which GPU resources each kind
// of change re-creates, and which it keeps.
class TerrainGpuTest : public ::testing::Test {
protected:
    // Each object is built on the ones before it, from the device to the renderer to the terrain
    // system, so TearDown takes them apart in reverse.
    void SetUp() override {
        rhi::DeviceDesc desc;
        desc.width = 64;
        desc.height = 48;
        device = rhi::Device::create(desc);
        renderer = std::make_unique<Renderer>(*device);
        root = std::filesystem::temp_directory_path() / ("zv_terrain_gpu_" + std::to_string(::getpid()));
        system = std::make_unique<TerrainSystem>(renderer.get(), device.get(), root, &jobs);
    }
    void TearDown() override {
        // Comes first because components hold TerrainGpu objects whose release destroys meshes in
        // the renderer, which must still exist at that point.
        world.clear();
        system.reset();
        renderer.reset();
        device.reset();
        std::filesystem::remove_all(root);
    }

    // Declared before the system that uses it, so it is also destroyed after it.
    JobSystem jobs{2};
    std::unique_ptr<rhi::Device> device;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<TerrainSystem> system;
    std::filesystem::path root;
    World world;
};

TEST_F(TerrainGpuTest, EditsRebuildOnlyWhatChanged) {
    const Entity e = world.create("Terrain");
    // Only the resolution is set; the grid and its GPU resources appear during the update.
    world.add<TerrainComponent>(e).resolution = 256;
    system->update(world);
    TerrainComponent& t = world.get<TerrainComponent>(e);
    ASSERT_TRUE(t.hasHeights()) << "a terrain without a file starts flat";
    ASSERT_TRUE(t.gpu);
    // Refers to the shared object itself, so later updates are seen through it. This holds as long
    // as the system changes that object in place for the same entity.
    const TerrainGpu& gpu = *t.gpu;
    EXPECT_EQ(gpu.chunksPerSide, 8u);
    EXPECT_EQ(system->chunksBuilt, 64u);
    ASSERT_NE(renderer->meshName(gpu.chunks[0]), nullptr);
    EXPECT_EQ(*renderer->meshName(gpu.chunks[0]), "Terrain[0,0]");
    // Storage goes row by row, with index cz * 8 + cx, while the name puts x first: entry 23 is
    // column 7 of row 2.
    EXPECT_EQ(*renderer->meshName(gpu.chunks[8 * 2 + 7]), "Terrain[7,2]");
    ASSERT_TRUE(gpu.splatTexture);
    Material* m = renderer->getMaterial(gpu.material);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name, "Terrain");
    EXPECT_TRUE(m->terrain);
    EXPECT_EQ(m->splatTexture, gpu.splatTexture);
    EXPECT_FLOAT_EQ(m->layerColors[3].x, 0.92f);

    // A copy, not a reference, because the update overwrites entries of gpu.chunks.
    const std::vector<MeshHandle> before = gpu.chunks;
    const MaterialHandle material = gpu.material;
    const rhi::TextureHandle splat = gpu.splatTexture;

    // A stroke inside chunk (1, 1) rebuilds that chunk only.
    TerrainBrush brush;
    brush.radius = 3;
    // At 128 m over 255 cells a cell is about 0.5 m, so this is point 48 on both axes, the middle
    // of chunk 1, which spans points 32 to 64. The 3 m radius covers about 6 points each way and
    // stays clear of the borders shared with other chunks.
    t.applyBrush({48 * 128.0f / 255.0f, 0, 48 * 128.0f / 255.0f}, brush, 0.1f);
    system->update(world);
    EXPECT_EQ(system->chunksBuilt, 65u);
    for (size_t i = 0; i < before.size(); ++i) {
        if (i == 8 + 1) EXPECT_NE(gpu.chunks[i], before[i]);
        else EXPECT_EQ(gpu.chunks[i], before[i]) << i;
    }
    // The replaced mesh is destroyed, not only dropped from the list.
    EXPECT_FALSE(renderer->hasMesh(before[8 + 1]));
    EXPECT_EQ(gpu.splatTexture, splat);

    // Painting re-creates the splat texture and overwrites the same material.
    brush.tool = TerrainTool::Paint;
    t.applyBrush({60, 0, 60}, brush, 1.0f);
    // The colour is written straight into the component; the update that handles the stroke must
    // carry it into the material as well.
    t.layers[1].color = {1, 0, 0};
    system->update(world);
    EXPECT_EQ(system->chunksBuilt, 65u);
    EXPECT_NE(gpu.splatTexture, splat);
    EXPECT_EQ(gpu.material, material);
    // Looked up again through the unchanged handle instead of reusing the earlier pointer.
    m = renderer->getMaterial(material);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->splatTexture, gpu.splatTexture);
    EXPECT_FLOAT_EQ(m->layerColors[1].x, 1.0f);
}

TEST_F(TerrainGpuTest, ResourcesFollowTheirEntity) {
    const Entity a = world.create("A");
    world.add<TerrainComponent>(a).resolution = 64;
    system->update(world);
    // Makes the test a second holder, which keeps A's resources alive after A is destroyed.
    std::shared_ptr<TerrainGpu> old = world.get<TerrainComponent>(a).gpu;
    ASSERT_TRUE(old);
    const std::vector<MeshHandle> oldChunks = old->chunks;
    EXPECT_EQ(oldChunks.size(), 4u);

    // A copy on another entity (a duplicate) gets resources of its own.
    const Entity b = world.create("B");
    // Copying the component copies the shared pointer too, so for a moment both entities point at
    // A's resources. The update must notice that they belong to another entity and build a
    // separate set; otherwise an edit to B would change what A draws.
    world.add<TerrainComponent>(b, world.get<TerrainComponent>(a));
    system->update(world);
    const TerrainComponent& tb = world.get<TerrainComponent>(b);
    ASSERT_TRUE(tb.gpu);
    EXPECT_NE(tb.gpu, old);
    EXPECT_EQ(tb.gpu->entity, b);
    for (MeshHandle h : oldChunks) EXPECT_TRUE(renderer->hasMesh(h)) << "still held by A";

    // The last holder letting go releases them.
    world.destroy(a);
    for (MeshHandle h : oldChunks) EXPECT_TRUE(renderer->hasMesh(h)) << "the test still holds them";
    // Read out before the reset, since the handle cannot be reached through the pointer
    // afterwards.
    const MaterialHandle oldMaterial = old->material;
    old.reset();
    for (MeshHandle h : oldChunks) EXPECT_FALSE(renderer->hasMesh(h));
    EXPECT_EQ(renderer->getMaterial(oldMaterial), nullptr);

    // A new resolution discards every chunk and rebuilds at the new count.
    TerrainComponent& t = world.get<TerrainComponent>(b);
    t.resolution = 256;
    // Rounds and reallocates the grid for the new resolution and marks everything dirty, so the
    // next update goes from 2 chunks per side to 8.
    t.resetFlat();
    system->update(world);
    EXPECT_EQ(t.gpu->chunksPerSide, 8u);
    for (MeshHandle h : t.gpu->chunks) EXPECT_TRUE(renderer->hasMesh(h));
}

// A stroke's chunks are drawn at once at full detail, level 0 of a fresh build
// of the same grid; once they rest they get its levels of detail too, in place.
TEST_F(TerrainGpuTest, StrokeRebuildsEqualFreshBuilds) {
    const Entity e = world.create("Terrain");
    world.add<TerrainComponent>(e).resolution = 256;
    system->update(world);
    TerrainComponent& t = world.get<TerrainComponent>(e);
    ASSERT_TRUE(t.gpu);
    const TerrainGpu& gpu = *t.gpu;
    const std::vector<MeshHandle> before = gpu.chunks;
    TerrainBrush brush;
    brush.radius = 24;
    // The stroke covers 16 m to 64 m along x, about points 32 to 127, so it crosses several
    // chunks. Both strokes come before a single update, which must rebuild from their combined
    // result.
    t.applyBrush({40, 0, 44}, brush, 0.4f);
    brush.radius = 9;
    brush.tool = TerrainTool::Lower;
    t.applyBrush({52, 0, 30}, brush, 0.7f);
    system->update(world);
    const std::vector<MeshHandle> stroked = gpu.chunks;
    // Kept to show at the end that adding the levels of detail does not count as building a chunk
    // again.
    const uint64_t built = system->chunksBuilt;

    // Compares every rebuilt chunk with a mesh made from scratch.
    const auto compare = [&](bool levels) {
        // Called twice: with false right after the stroke, when only level 0 may exist, and with
        // true once the chunks have rested, when every level must match.
        size_t rebuilt = 0, detailed = 0;
        for (uint32_t cz = 0; cz < 8; ++cz)
            for (uint32_t cx = 0; cx < 8; ++cx) {
                const size_t i = cz * 8 + cx;
                // An unchanged handle means the strokes did not touch this chunk.
                if (stroked[i] == before[i]) continue;
                ++rebuilt;
                // Made first: a new mesh may move the pool's records.
                const MeshHandle fresh = renderer->createMesh(buildTerrainChunkMesh(t, cx, cz), "fresh", "");
                const GpuMesh* got = renderer->tryGetMesh(gpu.chunks[i]);
                const GpuMesh* want = renderer->tryGetMesh(fresh);
                ASSERT_NE(got, nullptr) << i;
                ASSERT_NE(want, nullptr) << i;
                EXPECT_EQ(got->name, terrainChunkName(cx, cz));
                EXPECT_EQ(got->vertexCount, want->vertexCount) << i;
                EXPECT_EQ(got->indexCount, want->indexCount) << i;
                EXPECT_TRUE(got->positions == want->positions) << i;
                EXPECT_TRUE(got->indices == want->indices) << i;
                EXPECT_TRUE(got->bounds.min == want->bounds.min && got->bounds.max == want->bounds.max) << i;
                EXPECT_EQ(got->lods[0].indexCount, want->lods[0].indexCount) << i;
                // Counts the chunks whose fresh mesh has simplified levels. Without at least one,
                // the comparison of levels would pass without checking anything.
                if (want->lodCount > 1) ++detailed;
                if (!levels) {
                    EXPECT_EQ(got->lodCount, 1u) << i;
                } else {
                    EXPECT_EQ(gpu.chunks[i], stroked[i]) << "completed in place";
                    ASSERT_EQ(got->lodCount, want->lodCount) << i;
                    for (uint32_t k = 1; k < want->lodCount; ++k) {
                        EXPECT_EQ(got->lods[k].firstIndex, want->lods[k].firstIndex) << i << " level " << k;
                        EXPECT_EQ(got->lods[k].indexCount, want->lods[k].indexCount) << i << " level " << k;
                        EXPECT_EQ(got->lods[k].error, want->lods[k].error) << i << " level " << k;
                    }
                }
                // The reference mesh is only needed for this chunk.
                renderer->destroyMesh(fresh);
            }
        EXPECT_GE(rebuilt, 4u) << "the stroke spans several chunks, so they are shared out";
        EXPECT_GE(detailed, 1u) << "a sculpted chunk has simplified levels to compare";
    };
    compare(false);
    // Nothing changes for a few frames: the stroke's chunks rest.
    for (int frame = 0; frame < 8; ++frame) system->update(world);
    compare(true);
    EXPECT_EQ(system->chunksBuilt, built) << "no chunk mesh made again";
    for (MeshHandle h : stroked) EXPECT_TRUE(renderer->hasMesh(h));
}

// The world's decals reach the frame with their material's values and bindless
// texture indices; a decal whose material is gone is skipped.
TEST_F(TerrainGpuTest, WorldDecalsTakeLiveMaterials) {
    rhi::TextureDesc td;
    td.width = td.height = 4;
    td.name = "DecalTexture";
    const rhi::TextureHandle texture = device->createTexture(td);
    Material m;
    m.baseColor = {0.5f, 0.25f, 1.0f, 0.8f};
    m.baseColorTexture = texture;
    const MaterialHandle live = renderer->createMaterial(m);
    // Made from the same values but with a handle of its own, so destroying it leaves the first
    // material alive.
    const MaterialHandle gone = renderer->createMaterial(m);
    renderer->destroyMaterial(gone);

    const Entity a = world.create("Trace", {0, 0, -5});
    world.add<DecalComponent>(a).material = live;
    const Entity b = world.create("Orpheline", {0, 0, -5});
    world.add<DecalComponent>(b).material = gone;
    // The camera below looks along -z, so a decal at z = 50 is behind it and gets culled although
    // its material is valid.
    const Entity c = world.create("Derrière", {0, 0, 50});
    world.add<DecalComponent>(c).material = live;
    world.updateTransforms();

    const Mat4 viewProjection = perspective(1.0f, 1.0f, 0.1f) * lookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    // Starts with three stale entries to show that packing replaces the contents instead of adding
    // to them.
    std::vector<GpuDecal> decals(3);
    packWorldDecals(world, Frustum::fromMatrix(viewProjection), *renderer, *device, decals);
    ASSERT_EQ(decals.size(), 1u);
    // The opacity comes from the alpha of the material's base colour.
    EXPECT_FLOAT_EQ(decals[0].opacity, 0.8f);
    EXPECT_FLOAT_EQ(decals[0].color[1], 0.25f);
    EXPECT_EQ(decals[0].textures[0], device->bindlessIndex(texture));
    // A slot without a texture is marked with -1.
    EXPECT_EQ(decals[0].textures[1], -1);
    // Entry 14 is the z translation of a column-major matrix. The decal sits at z = -5, so going
    // from world to decal space adds 5.
    EXPECT_FLOAT_EQ(decals[0].worldToDecal[14], 5.0f);
    device->destroy(texture);
}

}  // namespace
}  // namespace zv
