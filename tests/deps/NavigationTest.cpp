/*
 * Runs the first Recast stages on a flat floor, then initialises a Detour mesh and crowd. The two
 * halves share no data: the navigation mesh stays without tiles and only its setup is checked.
 * Recast and Detour objects come from their own allocators and go back through the matching free
 * functions.
 */
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <Recast.h>

#include <gtest/gtest.h>

// A 10 m square floor made of two triangles, voxelised and compacted.
TEST(Deps, RecastBuildsCompactHeightfieldAndDetourInits) {
    const float verts[] = {0, 0, 0, 10, 0, 0, 10, 0, 10, 0, 0, 10};
    const int tris[] = {0, 2, 1, 0, 3, 2};
    const unsigned char areas[] = {RC_WALKABLE_AREA, RC_WALKABLE_AREA};
    // The floor is flat at y = 0, so the bounds extend 1 m above and below to give the voxel grid
    // some height.
    const float bmin[] = {0, -1, 0};
    const float bmax[] = {10, 1, 10};
    const float cellSize = 0.5f, cellHeight = 0.2f;
    int width = 0, height = 0;
    rcCalcGridSize(bmin, bmax, cellSize, &width, &height);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 20);

    rcContext ctx(false);
    rcHeightfield* hf = rcAllocHeightfield();
    ASSERT_NE(hf, nullptr);
    ASSERT_TRUE(rcCreateHeightfield(&ctx, *hf, width, height, bmin, bmax, cellSize, cellHeight));
    ASSERT_TRUE(rcRasterizeTriangles(&ctx, verts, 4, tris, areas, 2, *hf));
    rcCompactHeightfield* chf = rcAllocCompactHeightfield();
    ASSERT_NE(chf, nullptr);
    // 10 and 4 are in cells of 0.2 m: 2 m of headroom and a climb of 0.8 m.
    ASSERT_TRUE(rcBuildCompactHeightfield(&ctx, 10, 4, *hf, *chf));
    // One walkable span per cell of the floor.
    EXPECT_EQ(chf->spanCount, width * height);
    rcFreeCompactHeightfield(chf);
    rcFreeHeightField(hf);

    dtNavMesh* navMesh = dtAllocNavMesh();
    ASSERT_NE(navMesh, nullptr);
    dtNavMeshParams params{};
    params.tileWidth = 10;
    params.tileHeight = 10;
    params.maxTiles = 4;
    params.maxPolys = 64;
    EXPECT_TRUE(dtStatusSucceed(navMesh->init(&params)));
    dtCrowd* crowd = dtAllocCrowd();
    ASSERT_NE(crowd, nullptr);
    EXPECT_TRUE(crowd->init(8, 0.5f, navMesh));
    // The crowd refers to the mesh, so it is freed first.
    dtFreeCrowd(crowd);
    dtFreeNavMesh(navMesh);
}
