// The frame's data-parallel stages give the same lists as the plain one-by-one
// walks they replace, with and without workers, across chunk boundaries and
// from one frame to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "RenderTestSupport.h"
#include "assets/PrimitiveMeshes.h"
#include "core/JobSystem.h"
#include "ecs/AnimationComponents.h"

namespace zv::test {
namespace {

// Compares the fields exactly, floats included, since both paths must compute the same bits and
// not merely close values. The trace adds the item's index to a failure.
void expectSameItem(const DrawItem& a, const DrawItem& b, size_t i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a.sortKey, b.sortKey);
    EXPECT_EQ(a.mesh, b.mesh);
    EXPECT_EQ(a.material, b.material);
    EXPECT_EQ(a.entity, b.entity);
    EXPECT_EQ(a.skinBufferIndex, b.skinBufferIndex);
    EXPECT_EQ(a.firstJoint, b.firstJoint);
    EXPECT_EQ(a.jointCount, b.jointCount);
    EXPECT_EQ(a.distance, b.distance);
    EXPECT_EQ(a.castsShadow, b.castsShadow);
    EXPECT_EQ(a.transparent, b.transparent);
    EXPECT_EQ(a.lod, b.lod);
    EXPECT_EQ(a.mirrored, b.mirrored);
    // Byte comparison also tells 0 from -0, which == would let pass.
    EXPECT_EQ(std::memcmp(&a.bounds, &b.bounds, sizeof(Aabb)), 0);
    EXPECT_EQ(a.world, b.world);  // the same matrix, not only an equal one
}

// The parameter is the number of workers. With 0 no JobSystem exists and renderer->jobs is not set
// by the fixture.
class FramePreparationTest : public RendererFixture, public ::testing::WithParamInterface<unsigned> {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        if (GetParam() > 0) {
            jobs = std::make_unique<JobSystem>(GetParam());
            renderer->jobs = jobs.get();
        }
        const MeshData cube = makeCubeMesh({1, 1, 1});
        // Twelve handles to the same geometry: sorting and batching go by handle, so equal shapes
        // must still stay apart.
        for (int i = 0; i < 12; ++i) meshes.push_back(renderer->createMesh(cube, "m", ""));
        // One mesh with levels of detail, so that far items take other index ranges.
        meshes.push_back(renderer->createMesh(makeSphereMesh(0.5f, 64, 32), "sphère", ""));
        for (int i = 0; i < 6; ++i) materials.push_back(material({1, 1, 1, 1}, i == 5));
    }
    void TearDown() override {
        // The renderer holds a plain pointer to the pool, so it is cleared before the pool is
        // destroyed, and both happen before the base fixture shuts down.
        renderer->jobs = nullptr;
        jobs.reset();
        RendererFixture::TearDown();
    }
    uint32_t next() {
        // A linear congruential generator on 32 bits with a fixed seed, so a failure comes back on
        // the next run. The low eight bits are dropped because they repeat with short periods. The
        // state lives in the fixture: a second buildScene in one test continues the sequence and
        // places other entities.
        rng = rng * 1664525u + 1013904223u;
        return rng >> 8;
    }
    // Several chunks of mesh renderers: static, hidden, without shadows, of a
    // destroyed mesh, skinned, and a few entities without a renderer.
    void buildScene(int count) {
        MeshData skinnedData = makeCubeMesh({1, 1, 1});
        skinnedData.skin.resize(skinnedData.vertices.size());
        for (VertexSkin& s : skinnedData.skin) s.weights[0] = 65535;
        const MeshHandle skinned = renderer->createMesh(skinnedData, "peau", "");
        // Created and destroyed at once, so the entities given this handle below point at a mesh
        // that no longer exists; collection and reference must treat them alike.
        const MeshHandle gone = renderer->createMesh(makeCubeMesh({1, 1, 1}), "parti", "");
        renderer->destroyMesh(gone);
        const Entity joint = world.create("os", {1, 2, 3});
        for (int i = 0; i < count; ++i) {
            // x and z run from -100 to 99.5 and y from 0 to 9.5, in steps of one half.
            const Vec3 p{float(next() % 400) * 0.5f - 100, float(next() % 20) * 0.5f, float(next() % 400) * 0.5f - 100};
            // Every seventh placement mirrors: those items draw in batches of their own.
            const Entity e = world.create("", p, quatFromEuler(float(next() % 628) * 0.01f, 0, 0),
                                          {(i % 7 == 3 ? -1.0f : 1.0f) * (1 + float(next() % 3)), 1, 1});
            // Entities 5, 102, 199 and so on have a transform but no renderer, so the view of both
            // components has to skip them.
            if (i % 97 == 5) continue;
            MeshRendererComponent mr{meshes[next() % meshes.size()], materials[next() % materials.size()],
                                     next() % 4 != 0, i % 53 != 7};
            // These rare cases use moduli unlike the others (entities 11, 412, 813 for the
            // destroyed mesh and 17, 630, 1243 for the skinned one), which scatters them over the
            // chunks. The skinned choice comes second and wins if both match.
            if (i % 401 == 11) mr.mesh = gone;
            if (i % 613 == 17) {
                mr.mesh = skinned;
                // One joint is shared by the skinned entities and the other is the entity itself,
                // so their joint matrices differ from one to the next.
                world.add<SkinnedMeshComponent>(e, SkinnedMeshComponent{{joint, e}, {Mat4()}});
            }
            world.add<MeshRendererComponent>(e, mr);
        }
        // Extraction reads WorldTransformComponent, so the matrices are brought up to date after
        // the last placement.
        world.updateTransforms();
    }
    // Point lights with shadows in a row along x, 1 m up, each with its shadow faces' lists.
    void addShadowLamps(int count, float radius, float spacing, float firstX) {
        // A count of 5 with spacing 5 and firstX -10 puts lamps at x = -10, -5, 0, 5 and 10.
        for (int i = 0; i < count; ++i) {
            PointLightComponent light;
            light.radius = radius;
            light.shadows = true;
            world.add<PointLightComponent>(world.create("Lampe", {float(i) * spacing + firstX, 1, 0}), light);
        }
        world.updateTransforms();
    }
    // The one-by-one extraction in the world's own view order.
    std::vector<DrawItem> referenceItems(Vec3 eye) {
        // extractMeshInstance appends to the renderer's own list, so the collected items are set
        // aside and put back afterwards. Swapping keeps their storage, and pointers to them stay
        // good. jointMatrices is not put back: a caller that wants the collected ones copies them
        // first.
        std::vector<DrawItem> saved;
        saved.swap(renderer->drawItems);
        // Starts from empty as a new frame does, so that firstJoint counts from the same origin as
        // in the collected list.
        renderer->jointMatrices.clear();
        world.view<MeshRendererComponent, WorldTransformComponent>().each(
            [&](Entity e, MeshRendererComponent& mr, WorldTransformComponent& wt) {
                renderer->extractMeshInstance(world, eye, e, mr, wt.world);
            });
        std::vector<DrawItem> reference;
        reference.swap(renderer->drawItems);
        renderer->drawItems.swap(saved);
        // Placed items against the plain formulas: the extraction's four-lane
        // sums must give their bits.
        for (const DrawItem& d : reference) {
            // Skinned items are left out: the box of the mesh at rest moved by one matrix is not
            // the rule for a mesh that follows its joints.
            if (d.skinBufferIndex != -1) continue;
            const Aabb box = transformAabb(renderer->tryGetMesh(d.mesh)->bounds, *d.world);
            EXPECT_EQ(std::memcmp(&box, &d.bounds, sizeof(Aabb)), 0);
            EXPECT_EQ(d.distance, length(box.center() - eye));
            const Mat4& m = *d.world;
            // The triple product of the first three columns is the determinant of the 3x3 part. A
            // scale of (-1, 1, 1) makes it -1, and a negative sign means that the winding is
            // reversed.
            EXPECT_EQ(d.mirrored, dot(cross(m.column(0).xyz(), m.column(1).xyz()), m.column(2).xyz()) < 0.0f);
        }
        return reference;
    }
    void expectCollectionMatchesReference(Vec3 eye) {
        renderer->collectDrawItems(world, eye);
        // A copy, because referenceItems clears and refills the renderer's joint matrices.
        const std::vector<Mat4> joints = renderer->jointMatrices;
        const std::vector<DrawItem> reference = referenceItems(eye);
        // Stops here on a difference in size, since the loop below indexes both lists by the
        // reference's length.
        ASSERT_EQ(renderer->drawItems.size(), reference.size());
        for (size_t i = 0; i < reference.size(); ++i) expectSameItem(renderer->drawItems[i], reference[i], i);
        EXPECT_EQ(joints, renderer->jointMatrices);
    }

    std::unique_ptr<JobSystem> jobs;
    std::vector<MeshHandle> meshes;
    std::vector<MaterialHandle> materials;
    uint32_t rng = 99;
};

TEST_P(FramePreparationTest, CollectionMatchesTheOneByOneExtractionFrameAfterFrame) {
    buildScene(9000);
    expectCollectionMatchesReference({0, 2, 6});
    // Last frame's items stay in place: every field must be rewritten.
    for (DrawItem& item : renderer->drawItems) {
        // Marks that extraction has to overwrite: a field left from the previous frame shows up in
        // expectSameItem.
        item.lod = 3;
        item.skinBufferIndex = 42;
    }
    // Owners are gathered first, because removing components while the view walks them would
    // change the storage under the walk.
    std::vector<Entity> owners;
    world.view<MeshRendererComponent>().each([&](Entity e, MeshRendererComponent&) { owners.push_back(e); });
    // Removes one renderer in three, so the next list is shorter than the storage it reuses and
    // leftover items at its end would show in the size check.
    for (size_t i = 0; i < owners.size(); i += 3) world.remove<MeshRendererComponent>(owners[i]);
    expectCollectionMatchesReference({10, 0, -4});
    // A scene that grows again.
    buildScene(3000);
    expectCollectionMatchesReference({0, 0, 0});
}

TEST_P(FramePreparationTest, CullingAndPointShadowListsMatchThePlainTests) {
    buildScene(9000);
    // Lamps at x = -15, -9, -3, 3, 9 and 15, with z cycling through -5, 0 and 5 and radii from 5
    // to 10, so their reaches overlap and one item can belong to several lists.
    for (int i = 0; i < 6; ++i) {
        PointLightComponent light;
        light.radius = 5 + float(i);
        light.shadows = true;
        world.add<PointLightComponent>(world.create("Lampe", {float(i) * 6 - 15, 1, float(i % 3) * 5 - 5}), light);
    }
    world.updateTransforms();
    const CameraView view =
        makePerspectiveView({0, 6, 20}, quatFromEuler(0.3f, -0.2f, 0), 1.0471976f, 0.05f, 16.0f / 9.0f);
    // Culling and the point shadow lists work on the items gathered here, so collection comes
    // first.
    renderer->collectDrawItems(world, view.position);
    // This test calls the stages one by one and not prepareFrame, so it fills the cascade matrices
    // that culling reads. Half-widths are 10, 20, 30 and 40, each box being aimed 3 m further
    // along x.
    for (int k = 0; k < 4; ++k) {
        const float s = 10.0f * float(k + 1);
        renderer->cascadeMatrices[size_t(k)] =
            orthographic(-s, s, -s, s, -200, 200) * lookAt({50, 60, 20}, {float(k) * 3, 0, 0}, {0, 1, 0});
    }
    const Frustum frustum = Frustum::fromMatrix(view.projection * view.view);
    RenderSettings settings;
    settings.shadows = true;
    renderer->cullDrawItems(frustum, settings);

    // The expected lists are pointers into renderer->drawItems, compared by address. The items
    // must stay in place until the last comparison.
    std::vector<DrawItem*> opaque, transparent;
    std::array<std::vector<DrawItem*>, 4> casters;
    std::array<Frustum, 4> cascades;
    for (int k = 0; k < 4; ++k) {
        cascades[size_t(k)] = Frustum::fromMatrix(renderer->cascadeMatrices[size_t(k)]);
        // A plane with a zero normal and a distance of 1 has every point on its inner side, so it
        // rejects nothing. A caster beyond that side of the cascade still throws its shadow inside
        // and has to be kept.
        cascades[size_t(k)].planes[5] = {0, 0, 0, 1};
    }
    for (DrawItem& item : renderer->drawItems) {
        // Camera visibility and casting are tested apart: an item outside the view can still drop
        // a shadow into it, so the caster test does not depend on this one.
        if (frustum.intersectsAabb(item.bounds)) (item.transparent ? transparent : opaque).push_back(&item);
        if (item.castsShadow)
            for (size_t k = 0; k < 4; ++k)
                if (cascades[k].intersectsAabb(item.bounds)) casters[k].push_back(&item);
    }
    // Two empty lists would compare equal and prove nothing, so the scene must fill them.
    ASSERT_FALSE(opaque.empty());
    ASSERT_FALSE(transparent.empty());
    EXPECT_EQ(renderer->opaqueVisible, opaque);
    EXPECT_EQ(renderer->transparentVisible, transparent);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_FALSE(casters[k].empty());
        EXPECT_EQ(renderer->cascadeCasters[k], casters[k]) << k;
    }
    // A visible item is in exactly one of the two lists, so the rest of the items are the culled
    // ones.
    EXPECT_EQ(renderer->stats.culled, renderer->drawItems.size() - opaque.size() - transparent.size());

    renderer->preparePointShadows(world, view, frustum);
    ASSERT_GE(renderer->pointShadowCandidates.size(), 2u);
    for (size_t i = 0; i < renderer->pointShadowCandidates.size(); ++i) {
        const PointShadowCandidate& light = renderer->pointShadowCandidates[i];
        std::vector<DrawItem*> expected;
        for (DrawItem& item : renderer->drawItems) {
            if (!item.castsShadow) continue;
            // The point of the box nearest to the light, found axis by axis: with the light at x =
            // 3 and a box from 4 to 5 it is 4, and inside the box's span it is the light's own x.
            // The item is lit when the squared distance to that point is at most the squared
            // radius, touching included.
            const Vec3 c{std::clamp(light.position.x, item.bounds.min.x, item.bounds.max.x),
                         std::clamp(light.position.y, item.bounds.min.y, item.bounds.max.y),
                         std::clamp(light.position.z, item.bounds.min.z, item.bounds.max.z)};
            const Vec3 d = c - light.position;
            if (dot(d, d) <= light.radius * light.radius) expected.push_back(&item);
        }
        EXPECT_FALSE(expected.empty());
        // Candidates and item lists share their index. Order counts too: a list keeps the order of
        // drawItems.
        EXPECT_EQ(renderer->pointShadowItems[i], expected) << i;
    }
}

// Over the six materials the keys sort in one pass; over 300 more, in two.
TEST_P(FramePreparationTest, DrawListsKeepTheStableOrderAndTheBatchingRule) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The 300 are added to the first six, so the second round draws its materials from 306
        // handles.
        if (round == 1)
            for (int i = 0; i < 300; ++i) materials.push_back(material({1, 1, 1, 1}, i % 7 == 0));
        std::vector<DrawItem> items(7000);
        for (size_t i = 0; i < items.size(); ++i) {
            DrawItem& d = items[i];
            d.mesh = meshes[next() % meshes.size()];
            d.material = materials[next() % materials.size()];
            // Mesh in the high half and material in the low half, so comparing keys orders by mesh
            // first: mesh 2 with material 5 sorts before mesh 3 with material 0.
            d.sortKey = uint64_t(d.mesh.index) << 32 | d.material.index;
            // Levels 0 to 2 go to the cubes too, whatever number of levels they have; the level
            // lambda below limits them.
            d.lod = uint8_t(next() % 3);
            // About one item in fifty counts as skinned, which is enough to break runs of equal
            // items at many places.
            d.skinBufferIndex = next() % 50 == 0 ? 3 : -1;
            // The entity is the item's original index, so a record can be traced back to the item
            // that filled it.
            d.entity = Entity{uint32_t(i)};
        }
        for (DrawListKind kind : {DrawListKind::Opaque, DrawListKind::DepthOnly, DrawListKind::Transparent}) {
            SCOPED_TRACE(int(kind));
            std::vector<DrawItem*> list;
            for (DrawItem& d : items) list.push_back(&d);
            // Copied before the call, since buildDrawList sorts the list it is given in place.
            std::vector<DrawItem*> expected = list;
            // Opaque sorts by key and then level, depth only by mesh and then level. Transparent
            // matches neither branch: its order is the one it came in and must survive. The sorts
            // are stable because many items tie, and their order decides which record lands in
            // which slot.
            if (kind == DrawListKind::Opaque)
                std::stable_sort(expected.begin(), expected.end(), [](const DrawItem* a, const DrawItem* b) {
                    return a->sortKey != b->sortKey ? a->sortKey < b->sortKey : a->lod < b->lod;
                });
            else if (kind == DrawListKind::DepthOnly)
                std::stable_sort(expected.begin(), expected.end(), [](const DrawItem* a, const DrawItem* b) {
                    return a->mesh.index != b->mesh.index ? a->mesh.index < b->mesh.index : a->lod < b->lod;
                });
            // Two slots are left free in front, so a build that ignores its first-instance
            // argument puts records and batches two places off.
            std::vector<GpuInstance> records(list.size() + 2);
            std::vector<DrawBatch> batches;
            ASSERT_EQ(buildDrawList(*renderer, list, kind, records.data(), 2, batches), list.size());
            ASSERT_EQ(list, expected);
            // The batches: runs of one mesh, level and (unless depth only)
            // material, skinned items alone, one per item for transparent lists.
            const auto level = [&](const DrawItem& d) {
                // An item's level can exceed what its mesh has: with one level, lod 2 becomes
                // min(2, 0) = 0. Batches go by this limited level, so items with different lod
                // values can still merge, although the sort above uses the raw value.
                return std::min<uint32_t>(d.lod, renderer->tryGetMesh(d.mesh)->lodCount - 1);
            };
            size_t b = 0;
            for (size_t i = 0; i < expected.size(); ++i) {
                const DrawItem& it = *expected[i];
                EXPECT_EQ(records[2 + i].entity, it.entity.id);
                // An item joins the batch before it only if both are unskinned and share mesh and
                // limited level, and also material outside depth only. Transparent items do not
                // merge, because their order has to be kept one draw at a time.
                const bool merges = i > 0 && kind != DrawListKind::Transparent && it.skinBufferIndex == -1 &&
                                    expected[i - 1]->skinBufferIndex == -1 && expected[i - 1]->mesh == it.mesh &&
                                    level(*expected[i - 1]) == level(it) &&
                                    (kind == DrawListKind::DepthOnly || expected[i - 1]->material == it.material);
                if (!merges) {
                    // A new batch is due here; the assertion keeps the lines below from reading
                    // past the end when too few were made.
                    ASSERT_LT(b, batches.size());
                    EXPECT_EQ(batches[b].firstInstance, 2 + i);
                    EXPECT_EQ(batches[b].mesh, it.mesh);
                    EXPECT_EQ(batches[b].lod, level(it));
                    // A depth-only batch can span several materials, so it has no single one to
                    // compare.
                    if (kind != DrawListKind::DepthOnly) {
                        EXPECT_EQ(batches[b].material, it.material);
                    }
                    ++b;
                }
            }
            // Catches batches left over beyond those the rule asks for.
            EXPECT_EQ(b, batches.size());
            // The first instances were checked above; this sum shows that the counts cover the
            // list as well.
            uint32_t total = 0;
            for (const DrawBatch& batch : batches) total += batch.instanceCount;
            EXPECT_EQ(total, list.size());
        }
    }
}

TEST_P(FramePreparationTest, PreparedFrameIsTheSameWithWorkersAsOnOneThread) {
    buildScene(12000);
    addShadowLamps(5, 6, 5, -10);
    const CameraView view =
        makePerspectiveView({0, 8, 25}, quatFromEuler(0, -0.3f, 0), 1.0471976f, 0.05f, 16.0f / 9.0f);
    RenderSettings settings;
    // Prepares the same world and view with the given pool and returns copies of the instance
    // bytes and the batch lists. Copies are needed because the next call writes the renderer's
    // lists and the frame's instances again.
    const auto prepare = [&](JobSystem* pool) {
        renderer->jobs = pool;
        renderer->prepareFrame(world, view, settings);
        const FrameResources& frame = renderer->frames[device->frameIndex()];
        // The end of the used part of the instance buffer, taken over the lists: a batch starting
        // at 100 with 20 instances raises it to at least 120. Slots beyond it are not compared.
        uint32_t records = 0;
        const auto count = [&records](const std::vector<DrawBatch>& batches) {
            for (const DrawBatch& b : batches) records = std::max(records, b.firstInstance + b.instanceCount);
        };
        count(renderer->opaqueBatches);
        count(renderer->transparentBatches);
        for (const auto& b : renderer->cascadeBatches) count(b);
        for (const auto& b : renderer->pointShadowBatches) count(b);
        const auto* first = static_cast<const GpuInstance*>(device->mappedData(frame.instances));
        std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(first),
                                   reinterpret_cast<const uint8_t*>(first + records));
        // Both runs add their lists in this fixed order, so the index l below names the same list
        // in each.
        std::vector<std::vector<DrawBatch>> lists = {renderer->opaqueBatches, renderer->transparentBatches};
        for (const auto& b : renderer->cascadeBatches) lists.push_back(b);
        for (const auto& b : renderer->pointShadowBatches) lists.push_back(b);
        return std::make_pair(bytes, lists);
    };
    // Used when the fixture has no pool, so that the run with parameter 0 also compares one thread
    // against several.
    JobSystem many(6);
    const auto alone = prepare(nullptr);
    // Copied now, because the second preparation overwrites the renderer's counters.
    const RenderStats stats = renderer->stats;
    const auto spread = prepare(jobs ? jobs.get() : &many);
    // Guards against a nearly empty frame passing: more than 1000 instances must have been
    // written.
    ASSERT_GT(alone.first.size(), 1000 * sizeof(GpuInstance));
    // Equality inside EXPECT_TRUE keeps a failure from printing the whole buffers, as EXPECT_EQ
    // would try to do.
    EXPECT_TRUE(alone.first == spread.first);
    ASSERT_EQ(alone.second.size(), spread.second.size());
    for (size_t l = 0; l < alone.second.size(); ++l) {
        ASSERT_EQ(alone.second[l].size(), spread.second[l].size()) << l;
        for (size_t b = 0; b < alone.second[l].size(); ++b) {
            const DrawBatch &x = alone.second[l][b], &y = spread.second[l][b];
            EXPECT_TRUE(x.mesh == y.mesh && x.material == y.material && x.firstInstance == y.firstInstance &&
                        x.instanceCount == y.instanceCount && x.firstIndex == y.firstIndex &&
                        x.indexCount == y.indexCount && x.lod == y.lod)
                << l << " " << b;
        }
    }
    // Compares the whole struct, so a counter added to RenderStats is covered without a change
    // here.
    EXPECT_EQ(std::memcmp(&stats, &renderer->stats, sizeof(RenderStats)), 0);
    // The pool many ends with this test, so the renderer goes back to the fixture's pool, or to
    // none, before that.
    renderer->jobs = jobs.get();
}

// Every list of a prepared frame against a plain build of the same items:
// the stable order of the kind, each record field by field, and batches cut
// by the rule alone, over lists long enough to be split into ranges.
TEST_P(FramePreparationTest, PreparedListsMatchAPlainBuildOfTheirItems) {
    buildScene(12000);
    addShadowLamps(3, 8, 6, -6);
    // The camera stands high and far back, which brings in both a long visible list and items
    // distant enough for lower levels of detail. The assertions on opaqueVisible below depend on
    // this placement.
    const CameraView view =
        makePerspectiveView({0, 40, 110}, quatFromEuler(0, -0.45f, 0), 1.0471976f, 0.05f, 16.0f / 9.0f);
    renderer->prepareFrame(world, view, RenderSettings{});
    const auto* records = static_cast<const GpuInstance*>(device->mappedData(renderer->frames[device->frameIndex()].instances));
    const auto level = [&](const DrawItem& d) {
        return std::min<uint32_t>(d.lod, renderer->tryGetMesh(d.mesh)->lodCount - 1);
    };
    // Rebuilds the order and the batches of one finished list with simple code and walks them
    // beside the renderer's. The assertions stop only this lambda, so after a failed list the test
    // still goes on to the next ones.
    const auto check = [&](const std::vector<DrawItem*>& list, const std::vector<DrawBatch>& batches, bool depthOnly) {
        ASSERT_FALSE(batches.empty());
        // The lists were in item order before their sort.
        std::vector<DrawItem*> expected = list;
        // The items lie in one array, so ordering the pointers by address gives back the item
        // order. The stable sort after it then breaks ties as the renderer must.
        std::sort(expected.begin(), expected.end());
        std::stable_sort(expected.begin(), expected.end(), [depthOnly](const DrawItem* a, const DrawItem* b) {
            const uint64_t ka = depthOnly ? a->mesh.index : a->sortKey, kb = depthOnly ? b->mesh.index : b->sortKey;
            if (ka != kb) return ka < kb;
            // Unmirrored before mirrored within one mesh, key and level, so that the two kinds
            // form two runs and do not cut each other into many batches.
            return a->lod != b->lod ? a->lod < b->lod : a->mirrored < b->mirrored;
        });
        ASSERT_EQ(list, expected);
        // The lists share one instance buffer; this is where the present one starts, and item i is
        // expected at first + i.
        const uint32_t first = batches[0].firstInstance;
        size_t b = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            const DrawItem& it = *expected[i];
            const GpuInstance& g = records[first + i];
            // The model matrix must be copied bit for bit, while the normal matrix below is
            // computed and gets a tolerance.
            ASSERT_EQ(std::memcmp(&g.model, it.world, sizeof(Mat4)), 0);
            // Normals need the inverse transpose, hence the swapped indices in inv.at(c, r).
            // Depth-only records carry the world matrix in that place instead, so the check
            // follows the kind of list.
            const Mat4 inv = inverse(*it.world);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    ASSERT_NEAR(g.normalMatrix.at(r, c), depthOnly ? it.world->at(r, c) : inv.at(c, r), 1e-4f);
            ASSERT_EQ(g.materialIndex, it.material.index);
            ASSERT_EQ(g.vertexBuffer, device->bindlessIndex(renderer->tryGetMesh(it.mesh)->vertexBuffer));
            ASSERT_EQ(g.flags, it.mirrored ? kInstanceMirrored : 0u);
            ASSERT_EQ(g.entity, it.entity.id);
            // A skin buffer index of -1 marks an unskinned item. Its record must then have a
            // negative joint buffer and a joint count of 0, whatever count the item holds.
            const bool skinned = it.skinBufferIndex != -1;
            ASSERT_EQ(g.skinBuffer, it.skinBufferIndex);
            ASSERT_EQ(g.jointBuffer >= 0, skinned);
            ASSERT_EQ(g.firstJoint, it.firstJoint);
            ASSERT_EQ(g.jointCount, skinned ? it.jointCount : 0u);
            const DrawItem* before = i > 0 ? expected[i - 1] : nullptr;
            // Beyond the rule of the previous batching test, mirroring must also match, since the
            // batch carries a single mirrored value for its instances.
            const bool merges = before && !skinned && before->skinBufferIndex == -1 && before->mesh == it.mesh &&
                                level(*before) == level(it) && before->mirrored == it.mirrored &&
                                (depthOnly || before->material == it.material);
            if (merges) continue;
            ASSERT_LT(b, batches.size());
            const DrawBatch& batch = batches[b];
            EXPECT_EQ(batch.firstInstance, first + i);
            EXPECT_EQ(batch.mesh, it.mesh);
            EXPECT_EQ(batch.lod, level(it));
            EXPECT_EQ(batch.mirrored, it.mirrored);
            // The index range is that of the limited level, so an item asking for more levels than
            // its mesh has draws the last one.
            EXPECT_EQ(batch.firstIndex, renderer->tryGetMesh(it.mesh)->lods[level(it)].firstIndex);
            if (!depthOnly) {
                EXPECT_EQ(batch.material, it.material);
            }
            // Each batch begins where the one before ended. Together with the last check in this
            // lambda, that leaves no record undrawn and none drawn twice.
            if (b > 0) {
                EXPECT_EQ(batches[b - 1].firstInstance + batches[b - 1].instanceCount, batch.firstInstance);
            }
            ++b;
        }
        EXPECT_EQ(b, batches.size());
        EXPECT_EQ(batches.back().firstInstance + batches.back().instanceCount, first + expected.size());
    };
    // More than 6144 visible items are required, because a shorter list might not be split and the
    // test would miss the joins between ranges.
    ASSERT_GT(renderer->opaqueVisible.size(), 3 * 2048u);
    // Without lower levels and mirrored items in view, the checks on both would hold for a
    // renderer that ignores them.
    bool lod = false, mirrored = false;
    for (const DrawItem* item : renderer->opaqueVisible) {
        lod |= item->lod > 0;
        mirrored |= item->mirrored;
    }
    EXPECT_TRUE(lod && mirrored);
    {
        SCOPED_TRACE("opaque");
        check(renderer->opaqueVisible, renderer->opaqueBatches, false);
    }
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        // An empty cascade has no batches, which check would report as a failure, so it is passed
        // over.
        if (!renderer->cascadeCasters[k].empty()) check(renderer->cascadeCasters[k], renderer->cascadeBatches[k], true);
    }
    for (size_t i = 0; i < renderer->pointShadowCandidates.size(); ++i) {
        // Starts at 100 to tell a light's failure from that of a cascade, whose traces run from 0
        // to 3.
        SCOPED_TRACE(100 + i);
        check(renderer->pointShadowItems[i], renderer->pointShadowBatches[i], true);
    }
}

// Each test above runs twice: without a pool, and with three workers.
INSTANTIATE_TEST_SUITE_P(Workers, FramePreparationTest, ::testing::Values(0u, 3u));

}  // namespace
}  // namespace zv::test
