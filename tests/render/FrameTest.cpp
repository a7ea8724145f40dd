// The frame's CPU stages and pass sequence on a headless device: light
// packing and clusters, sun cascades, shadowed point lights, probe capture
// and the GPU scopes of a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "assets/PrimitiveMeshes.h"
#include "core/JobSystem.h"
#include "RenderTestSupport.h"

namespace zv {
namespace {

using test::RendererFixture;

// Decodes an IEEE half so that the packed cone cosines can be compared as floats. 0x3800 has
// exponent 14 and no mantissa, which gives 1 * 2^-1 = 0.5; exponent 0 takes the subnormal path,
// mantissa * 2^-24. Exponent 31 gets no special case, so an infinity such as 0x7C00 reads as
// 65536; a cosine stays far below that.
float halfToFloat(uint16_t h) {
    const int e = (h >> 10) & 0x1F;
    const float m = float(h & 0x3FF);
    const float v = e == 0 ? m * std::ldexp(1.0f, -24) : (1.0f + m / 1024.0f) * std::ldexp(1.0f, e - 15);
    return (h & 0x8000) ? -v : v;
}

// Adds lamp creation, a light stage run by itself and a look at the pass names to the shared
// renderer fixture. The tests mostly judge the renderer's own state afterwards (ranges, caches,
// counters), so what they read belongs to the last stage or frame that ran.
class FrameTest : public RendererFixture {
protected:
    // The defaults make a lamp that contributes light but asks for no shadow. A test overrides
    // just the value it is about, such as a radius or intensity of 0 to have the lamp rejected.
    Entity light(Vec3 position, float radius = 5, float intensity = 20, bool shadows = false) {
        const Entity e = world.create("lampe", position);
        PointLightComponent l;
        l.radius = radius;
        l.intensity = intensity;
        l.shadows = shadows;
        world.add<PointLightComponent>(e, l);
        return e;
    }

    // Runs the light stage alone on the world as it is.
    FrameConstants clusters(const CameraView& view) {
        // The lamps were placed just before, so their transforms are brought up to date before the
        // light stage looks at them.
        world.updateTransforms();
        renderer->ensureTargets(kWidth, kHeight);
        FrameConstants fc{};
        // The buffers go into the slot of the current frame index. No frame is drawn between this
        // call and the checks, so a test can look up the same slot through frameIndex()
        // afterwards.
        buildLightClusters(*renderer, world, Frustum::fromMatrix(view.projection * view.view), view,
                           renderer->frames[device->frameIndex()], fc);
        return fc;
    }

    // A set drops order and repeats: it tells whether a scope was timed, not how often or when.
    std::set<std::string> scopesOfLastFrame() {
        std::set<std::string> names;
        for (const rhi::GpuTiming& t : device->gpuTimings()) names.insert(t.name);
        return names;
    }
};

// Each axis is scaled from -1..1 to 0..65535, with x in the low half and y in the high half. The
// centre, 0, maps to 32767.5 and rounds up to 32768, hence that number for a component of zero. -1
// maps to 0, as in the high half for the downward axis.
TEST(OctahedralEncoding, AxesAndTheFoldedCorner) {
    EXPECT_EQ(octahedralEncode({0, 0, -1}), 0xFFFFFFFFu);  // folded corner: u = v = 1
    EXPECT_EQ(octahedralEncode({0, 0, 1}), 32768u | 32768u << 16);
    EXPECT_EQ(octahedralEncode({1, 0, 0}), 65535u | 32768u << 16);
    EXPECT_EQ(octahedralEncode({0, -1, 0}), 32768u | 0u << 16);
}

TEST_F(FrameTest, LightsOutsideTheViewOrWithoutPowerAreNotPacked) {
    light({0, 0, 0});
    light({1, 0, 0}, 0);        // no radius
    light({-1, 0, 0}, 5, 0);    // no intensity
    // With radius 5 the sphere ends at z = 35, still well behind the camera, so it cannot touch
    // the view.
    light({0, 0, 40}, 5);       // behind the camera
    // Ordinary comparisons with NaN are false, so a culling test that merely looks for "outside"
    // would let this lamp through. It asks for shadows so that the shadow selection has to reject
    // it as well.
    light({std::nanf(""), 0, -2}, 5, 20, true);  // a broken transform
    const FrameConstants fc = clusters(camera());
    const CameraView view = camera();
    renderer->preparePointShadows(world, view, Frustum::fromMatrix(view.projection * view.view));
    // The NaN lamp is the one lamp here that asks for shadows, so an empty list means that it was
    // turned away there too.
    EXPECT_TRUE(renderer->pointShadowCandidates.empty());
    EXPECT_EQ(renderer->packedLightCount, 1u);
    EXPECT_EQ(renderer->stats.visibleLights, 1u);
    // The index is stored unsigned and -1 marks a missing buffer, so it has to be read back as
    // signed before the comparison.
    EXPECT_GE(int32_t(fc.clusterData[0]), 0);
    // Tiles are 64 pixels wide and a partial tile counts as a whole one: 100 pixels would give
    // (100 + 63) / 64 = 2 tiles.
    EXPECT_EQ(fc.clusterData[3], (kWidth + 63) / 64);
    float tilesY = 0;
    // This slot carries the bits of a float inside an integer array. Copying the bytes keeps them,
    // where a plain conversion would turn the bit pattern into a huge number.
    std::memcpy(&tilesY, &fc.clusterData[4], 4);
    EXPECT_EQ(tilesY, float((kHeight + 63) / 64));
}

TEST_F(FrameTest, NoLightsLeavesTheBufferIndicesUnset) {
    const FrameConstants fc = clusters(camera());
    EXPECT_EQ(int32_t(fc.clusterData[0]), -1);
    EXPECT_EQ(int32_t(fc.clusterData[1]), -1);
    EXPECT_EQ(int32_t(fc.clusterData[2]), -1);
    // With nothing to light, the frame slot gets no light buffer at all, which agrees with the -1
    // indices above.
    EXPECT_FALSE(renderer->frames[device->frameIndex()].lights.isValid());
}

TEST_F(FrameTest, ClustersListEachLightInOrderAndTheCameraSphereEverywhere) {
    light({0, 0, 5}, 3);     // holds the camera: every tile of its slices
    light({-3, 0, -5}, 1);   // left part of the view
    light({3, 0, -5}, 1);    // right part
    clusters(camera());
    ASSERT_EQ(renderer->packedLightCount, 3u);
    const uint32_t tilesX = (kWidth + 63) / 64, tilesY = (kHeight + 63) / 64;
    // The ranges stand in packing order, which here is the order of creation: 0 is the lamp around
    // the camera, 1 the left one, 2 the right one.
    const LightRange& around = renderer->lightRanges[0];
    EXPECT_EQ(around.x0, 0);
    EXPECT_EQ(around.x1, tilesX - 1);
    EXPECT_EQ(around.y0, 0);
    EXPECT_EQ(around.y1, tilesY - 1);
    EXPECT_EQ(around.z0, 0);
    EXPECT_EQ(renderer->lightRanges[1].x0, 0);
    // The two side lamps may share one tile column at most, and the next check makes sure that the
    // right one really ends further right than the left one begins.
    EXPECT_LE(renderer->lightRanges[1].x1, renderer->lightRanges[2].x0);
    EXPECT_GT(renderer->lightRanges[2].x1, renderer->lightRanges[1].x0);
    EXPECT_GT(renderer->lightRanges[1].z0, 0);  // 9 to 11 units away: not the first slice

    uint32_t total = 0;
    for (const ClusterCell& c : renderer->clusterCells) {
        // The cells' lists lie end to end in one index array, so an offset is the sum of the
        // counts before it. Counts of 2, 0 and 3 give offsets 0, 2 and 2; an empty cell takes no
        // room.
        EXPECT_EQ(c.offset, total);
        total += c.count;
        // Strictly rising indices also rule out the same lamp twice in a cell. Starting at 1 keeps
        // i - 1 from wrapping and skips cells with fewer than two entries.
        for (uint32_t i = 1; i < c.count; ++i)
            EXPECT_LT(renderer->clusterIndexList[c.offset + i - 1], renderer->clusterIndexList[c.offset + i]);
    }
    EXPECT_EQ(total, renderer->clusterIndexCount);
    EXPECT_EQ(total, renderer->stats.lightClusterEntries);
}

// The shaders test each cluster entry against the light sphere stored beside
// it: lights of three colours over a dark ground each tint their own spot.
TEST_F(FrameTest, EachPointLightTintsTheGroundBelowItInItsColour) {
    const MeshHandle plane = renderer->createMesh(makePlaneMesh(1, 1, 1), "Plan", "");
    place(plane, material({0.8f, 0.8f, 0.8f, 1}), {0, -0.5f, 0}, {40, 1, 40});
    const Vec3 colours[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The lamps hang 0.4 above these points with radius 1.2, so each lights a ground disc of
    // radius sqrt(1.44 - 0.16), about 1.13. The nearest pair of feet is about 1.89 apart: the
    // discs overlap at their rims, but no foot lies in another lamp's disc.
    const Vec3 feet[3] = {{-1.6f, -0.5f, 0}, {0, -0.5f, 1}, {1.6f, -0.5f, 0}};
    for (int i = 0; i < 3; ++i)
        world.get<PointLightComponent>(light(feet[i] + Vec3{0, 0.4f, 0}, 1.2f, 5)).color = colours[i];
    RenderSettings settings;
    // Sun and ambient light are off, so the colour at a foot comes from its lamp and not from a
    // white base that would blur the difference between channels.
    settings.sunIlluminance = 0;
    settings.ambient = 0;
    settings.ssao = settings.ssr = false;
    const std::vector<uint8_t> image = renderFrames(camera(), 1, settings);
    ASSERT_EQ(renderer->stats.visibleLights, 3u);
    const Mat4 viewProjection = renderer->frameConstants.viewProjection;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Vec4 clip = viewProjection * makeVec4(feet[i], 1);
        // Clip space runs from -1 to 1 and the image from 0 to its size, with row 0 at the top, so
        // y is flipped: a y of 0.5 after the divide lands at a quarter of the height.
        const int x = int((clip.x / clip.w * 0.5f + 0.5f) * kWidth), y = int((0.5f - clip.y / clip.w * 0.5f) * kHeight);
        // A foot outside the picture would make the pixel lookup below read past the image, so the
        // test stops here instead.
        ASSERT_TRUE(x >= 0 && x < int(kWidth) && y >= 0 && y < int(kHeight));
        const uint8_t* p = &image[(size_t(y) * kWidth + size_t(x)) * 4];
        // The lamp's own channel has to lead both others by more than 40 of 255 steps, a margin
        // that a small bleed from tone mapping or a neighbour does not use up.
        for (int c = 0; c < 3; ++c)
            if (c != i) EXPECT_GT(int(p[i]), int(p[c]) + 40) << "channel " << c;
    }
}

TEST_F(FrameTest, AClusterKeepsItsFirstLightsUpToTheCapWithOneLine) {
    // Every light holds the camera, so each reaches every cluster of its slices.
    const uint32_t lights = kMaxClusterLights + 44;
    for (uint32_t i = 0; i < lights; ++i) light({0, 0, 5}, 3);
    light({3, 0, -5}, 1);  // one more, in a few clusters only
    // The log has to exist before the light stage runs, so that it can catch the message that is
    // counted at the end.
    test::RenderLog log;
    // The stage runs twice over the same crowded world, so the single message expected below shows
    // that the warning is not repeated on the next run.
    clusters(camera());
    clusters(camera());
    // The cap cuts the lists of the clusters, not the lamps: all of them are still packed,
    // including those that a full cluster leaves out.
    ASSERT_EQ(renderer->packedLightCount, lights + 1);
    uint32_t total = 0, fullest = 0;
    for (const ClusterCell& c : renderer->clusterCells) {
        EXPECT_EQ(c.offset, total);
        total += c.count;
        fullest = std::max(fullest, c.count);
        // The lights holding the camera come first in every cluster, in order.
        if (c.count == kMaxClusterLights)
            for (uint32_t i = 0; i < c.count; ++i) EXPECT_EQ(renderer->clusterIndexList[c.offset + i], i);
    }
    // Without this check the order test in the loop could pass by never running, since it looks at
    // full clusters alone. It also shows that no cluster goes over the cap.
    EXPECT_EQ(fullest, kMaxClusterLights);
    EXPECT_EQ(total, renderer->stats.lightClusterEntries);
    EXPECT_EQ(log.count("seules les 1024 premières y sont gardées"), 1u);
}

// The outer angle is held to 1.55, just under a right angle (about 1.571), and the inner one
// between 0 and the outer less 0.005. An inner angle of 1.6 with an outer of 1.0 thus becomes
// 0.995, which keeps a gap between the two cosines.
TEST_F(FrameTest, SpotConesAreClampedAndAZeroAxisFallsBackToDown) {
    struct Case {
        float inner, outer, scale;
        float wantInner, wantOuter;
    };
    const Case cases[] = {
        {0.3f, 2.0f, 1.0f, 0.3f, 1.55f},
        {1.6f, 1.0f, 1.0f, 0.995f, 1.0f},
        {-0.2f, 0.5f, 1.0f, 0.0f, 0.5f},
        {0.3f, 0.5f, 0.0f, 0.3f, 0.5f},  // zero scale: no axis to shine along
    };
    for (const Case& c : cases) {
        // Each case starts from an empty world, so the lone packed lamp is the one made here.
        world.clear();
        const Entity e = world.create("spot", {0, 0, -3}, Quat{}, {c.scale, c.scale, c.scale});
        PointLightComponent l;
        l.spot = true;
        l.spotInner = c.inner;
        l.spotOuter = c.outer;
        world.add<PointLightComponent>(e, l);
        clusters(camera());
        ASSERT_EQ(renderer->gpuLights.size(), 1u);
        const GpuLight& g = renderer->gpuLights[0];
        EXPECT_EQ(g.isSpot, 1u);
        EXPECT_EQ(renderer->stats.spotLights, 1u);
        // The inner cosine sits in the high half of the word and the outer one in the low half.
        // The tolerance leaves room for half precision yet still tells the clamped pair apart:
        // cos(0.995) is about 0.5445 and cos(1.0) about 0.5403.
        EXPECT_NEAR(halfToFloat(uint16_t(g.cone >> 16)), std::cos(c.wantInner), 2e-3f) << c.inner;
        EXPECT_NEAR(halfToFloat(uint16_t(g.cone & 0xFFFF)), std::cos(c.wantOuter), 2e-3f) << c.outer;
        // An unrotated spot shines along -z. A scale of zero leaves no direction to normalise, so
        // that case expects straight down.
        const uint32_t want = c.scale == 0 ? octahedralEncode({0, -1, 0}) : octahedralEncode({0, 0, -1});
        EXPECT_EQ(g.direction, want);
    }
}

TEST_F(FrameTest, CascadeSplitsBlendLinearAndLogarithmicAndStayOnTexels) {
    CameraView view = camera();
    RenderSettings s;
    FrameConstants fc{};
    Mat4 m[4];
    // At 0 the splits are evenly spaced between 0.05 and 120: the first ends at 0.05 + 119.95 / 4
    // = 30.0375.
    s.cascadeSplitLambda = 0;
    computeShadowCascades(*renderer, view, s, fc, m);
    const float linear[4] = {30.0375f, 60.025f, 90.0125f, 120.0f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(fc.cascadeData[i], linear[i], 1e-3f);
    // At 1 each split ends a constant factor further than the last, here the fourth root of 2400,
    // about 7. The ends are near 0.35, 2.45, 17.1 and 120, so the near cascades become much finer.
    s.cascadeSplitLambda = 1;
    computeShadowCascades(*renderer, view, s, fc, m);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(fc.cascadeData[i], 0.05f * std::pow(120.0f / 0.05f, float(i + 1) / 4.0f), 1e-2f);
    for (int k = 0; k < 4; ++k) {
        EXPECT_GT(fc.cascadeData[4 + k], 0.0f);
        // The matrices leave by two ways, in the frame constants and in the output array. They
        // have to match exactly, or lookups would use another projection than the one the maps
        // were drawn with.
        for (int j = 0; j < 16; ++j) EXPECT_EQ(fc.cascadeViewProjection[k].m[j], m[k].m[j]);
    }

    // A move far below one texel of the finest cascade keeps where a fixed
    // point lands in every cascade: the volumes move in whole texels.
    s.cascadeSplitLambda = 0.8f;
    computeShadowCascades(*renderer, view, s, fc, m);
    Mat4 before[4];
    std::copy(std::begin(m), std::end(m), before);
    // Entry 4 is the texel size of the first cascade, so this shifts the camera by a hundredth of
    // a texel.
    view.position = view.position + Vec3{fc.cascadeData[4] * 0.01f, 0, 0};
    computeShadowCascades(*renderer, view, s, fc, m);
    const Vec4 point{1.0f, 0.5f, -2.0f, 1.0f};
    for (int k = 0; k < 4; ++k) {
        const Vec4 a = before[k] * point, b = m[k] * point;
        EXPECT_NEAR(a.x, b.x, 1e-4f) << k;
        EXPECT_NEAR(a.y, b.y, 1e-4f) << k;
    }
}

// The camera stands at z = 5. Eleven lamps qualify, and the eight nearest are the one at z = 6
// followed by those from z = -1 to z = -7; the lamps at -8, -9 and -10 go without a cube.
TEST_F(FrameTest, NearestEightShadowedLightsGetCubesAndTheirCasters) {
    const MeshHandle cube = renderer->createMesh(makeCubeMesh({1, 1, 1}), "Cube", "");
    const MaterialHandle mat = material();
    for (int i = 0; i < 10; ++i) light({0, 0, -1.0f - float(i)}, 3, 20, true);
    light({0.5f, 0, -0.5f}, 3, 0, true);    // dark: no cube
    light({0, 0, 60}, 3, 20, true);          // behind the camera: no cube
    place(cube, mat, {0, 0, -2});
    place(cube, mat, {-40, 0, -2});          // outside every light
    // The cube spans z = 7 to 8 and the lamp at z = 6 reaches 3 units, so it can throw a shadow
    // into the view although the camera never sees it. Culling casters by the view would lose that
    // shadow.
    const Entity hidden = place(cube, mat, {0, 0, 7.5f});  // behind the camera, inside the nearest light
    (void)hidden;
    light({0, 0, 6.0f}, 3, 20, true);        // sphere reaches into the view
    world.updateTransforms();
    // Draw items are gathered before the shadow lamps are prepared, since the caster lists checked
    // below are picked from them.
    renderer->collectDrawItems(world, camera().position);
    const CameraView view = camera();
    renderer->preparePointShadows(world, view, Frustum::fromMatrix(view.projection * view.view));
    ASSERT_EQ(renderer->pointShadowCandidates.size(), 8u);
    // Squared distances are never negative, so -1 lets the first candidate pass even if it sat
    // exactly at the camera.
    float last = -1;
    for (const PointShadowCandidate& c : renderer->pointShadowCandidates) {
        const Vec3 d = c.position - view.position;
        EXPECT_GE(dot(d, d), last);
        last = dot(d, d);
    }
    for (uint32_t i = 0; i < 8; ++i) EXPECT_TRUE(renderer->pointShadowMaps[i].isValid());
    // The light at z = 6 is nearest; it sees the caster behind the camera.
    EXPECT_NEAR(renderer->pointShadowCandidates[0].position.z, 6.0f, 1e-4f);
    EXPECT_EQ(renderer->pointShadowItems[0].size(), 1u);
    // The light at z = -1 reaches the cube at z = -2 (box face at -1.5).
    bool found = false;
    // The lamp is looked up by position instead of by a fixed rank. Its index then also selects
    // its caster list, as the two arrays run in parallel.
    for (size_t i = 0; i < 8; ++i)
        if (std::abs(renderer->pointShadowCandidates[i].position.z + 1.0f) < 1e-4f) {
            found = true;
            EXPECT_EQ(renderer->pointShadowItems[i].size(), 1u);
        }
    EXPECT_TRUE(found);
}

TEST_F(FrameTest, ProbesAreCapturedOnceWhenDirtyAndRealTimeOnesInTurn) {
    // A new probe starts out needing a capture: the flag is not set here, yet the first frames
    // below capture both still probes.
    const auto probe = [&](Vec3 p, bool realtime) {
        const Entity e = world.create("sonde", p);
        ReflectionProbeComponent c;
        c.realtime = realtime;
        world.add<ReflectionProbeComponent>(e, c);
        return e;
    };
    const Entity a = probe({0, 0, 0}, false);
    probe({2, 0, 0}, false);
    renderFrames(camera(), 1);
    // Both probes are dirty, but one frame captures one probe, so the second has to wait for the
    // next frame.
    EXPECT_EQ(renderer->captureSlot, 0);
    EXPECT_TRUE(renderer->probeSlots[0].captured);
    EXPECT_FALSE(renderer->probeSlots[1].captured);
    renderFrames(camera(), 1);
    EXPECT_EQ(renderer->captureSlot, 1);
    renderFrames(camera(), 1);
    EXPECT_EQ(renderer->captureSlot, -1);  // nothing dirty, nothing real-time
    EXPECT_EQ(renderer->gpuProbes.size(), 2u);

    // Three real-time probes: one per frame, in turn; a dirty one goes first.
    world.clear();
    // The turn counter outlives the cleared world, so it is put back to give the new probes a
    // known start.
    renderer->probeRoundRobin = 0;
    std::vector<Entity> rt;
    for (int i = 0; i < 3; ++i) rt.push_back(probe({float(i), 0, 0}, true));
    // Three frames use up the initial captures, one probe per frame. What follows is then the
    // real-time rotation and not leftover dirty work.
    renderFrames(camera(), 3);  // the three new ones, each dirty once
    std::vector<int32_t> order;
    for (int f = 0; f < 3; ++f) {
        renderFrames(camera(), 1);
        order.push_back(renderer->captureSlot);
    }
    std::vector<int32_t> slots;
    for (const Entity e : rt) slots.push_back(world.get<ReflectionProbeComponent>(e).slot);
    // Both lists are sorted because the rotation may start at any of the three probes. What counts
    // is that three frames serve three different slots.
    std::sort(order.begin(), order.end());
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(order, slots);
    // Equal lists alone would also pass if two probes shared a slot; three distinct values rule
    // that out.
    EXPECT_EQ(std::set<int32_t>(order.begin(), order.end()).size(), 3u);
    const uint32_t turn = renderer->probeRoundRobin;
    world.get<ReflectionProbeComponent>(rt[2]).needsCapture = true;
    renderFrames(camera(), 1);
    EXPECT_EQ(renderer->captureSlot, world.get<ReflectionProbeComponent>(rt[2]).slot);
    // Serving a dirty probe out of turn leaves the counter alone, so the probe whose turn it was
    // is not skipped.
    EXPECT_EQ(renderer->probeRoundRobin, turn);

    // A destroyed probe frees its slot for the next one.
    world.destroy(rt[0]);
    // One frame has to run before the check, as it is the renderer that lets go of the slot when
    // it next looks at the world.
    renderFrames(camera(), 1);
    for (const ProbeSlot& s : renderer->probeSlots) EXPECT_NE(s.entity, int32_t(rt[0].id));
    (void)a;
}

TEST_F(FrameTest, EveryPassHasItsScopeAndOptionalOnesDisappearWhenOff) {
    const MeshHandle cube = renderer->createMesh(makeCubeMesh({1, 1, 1}), "Cube", "");
    place(cube, material(), {0, 0, 0});
    light({0, 1.5f, 0}, 4, 20, true);
    world.add<ReflectionProbeComponent>(world.create("sonde"), ReflectionProbeComponent{});
    RenderSettings all;
    // Depth of field and motion blur have to be asked for: the second half leaves both at their
    // defaults and expects no "Effets de caméra" scope.
    all.depthOfField = true;
    all.motionBlur = 0.5f;
    renderFrames(camera(), 3, all);
    const std::set<std::string> full = scopesOfLastFrame();
    for (const char* name : {"Ciel", "Ombres", "Ombres des lampes", "Pré-passe", "SSAO", "Scène", "Effets de caméra",
                             "Bloom", "Tonemap"})
        EXPECT_TRUE(full.count(name)) << name;
    EXPECT_GT(renderer->stats.depthDraws, 0u);
    ASSERT_FALSE(renderer->probeSlots.empty());
    EXPECT_TRUE(renderer->probeSlots[0].captured);

    world.clear();
    RenderSettings none;
    none.shadows = false;
    none.ssao = false;
    renderFrames(camera(), 3, none);
    // The whole set is compared here, so a stray scope fails the test as surely as a missing one.
    // The check above only asks that the named scopes are present.
    EXPECT_EQ(scopesOfLastFrame(), (std::set<std::string>{"Ciel", "Pré-passe", "Scène", "Bloom", "Tonemap"}));
}

TEST_F(FrameTest, ShadowMapsAreDrawnAgainOnlyWhenTheirViewOrCastersChange) {
    const MeshHandle cube = renderer->createMesh(makeCubeMesh({1, 1, 1}), "Cube", "");
    const MeshHandle plane = renderer->createMesh(makePlaneMesh(1, 1, 1), "Plan", "");
    const Entity box = place(cube, material({0.8f, 0.3f, 0.1f, 1}), {0, 0, 0});
    place(plane, material(), {0, -0.5f, 0}, {12, 1, 12});
    light({1.5f, 1.0f, 1.0f}, 6, 30, true);
    RenderSettings settings;
    settings.ssr = false;  // last frame's picture would make still frames differ
    renderFrames(camera(), 1, settings);
    const uint32_t everything = renderer->stats.depthDraws;  // pre-pass, cascades, cube faces
    const std::vector<uint8_t> first = renderFrames(camera(), 1, settings);
    const uint32_t prepassOnly = renderer->stats.depthDraws;
    EXPECT_LT(prepassOnly, everything);
    // With every map kept, what remains is one depth draw per opaque batch, the pre-pass alone.
    EXPECT_EQ(prepassOnly, uint32_t(renderer->opaqueBatches.size()));

    // A moved caster: the maps follow it, as maps drawn from scratch would.
    world.get<TransformComponent>(box).position = {0.8f, 0, -0.5f};
    renderFrames(camera(), 1, settings);
    // The box casts in the sun's cascades and in the lamp's cube, so moving it brings the count
    // back to that of the very first frame.
    EXPECT_EQ(renderer->stats.depthDraws, everything);
    const std::vector<uint8_t> kept = renderFrames(camera(), 1, settings);
    EXPECT_EQ(renderer->stats.depthDraws, prepassOnly);
    // Emptying these lists makes the caches forget what their maps hold, so the next frame draws
    // them afresh. An equal picture then shows that the kept maps were not stale.
    for (ShadowMapCache& cache : renderer->cascadeCaches) cache.drawn.clear();
    for (ShadowMapCache& cache : renderer->pointShadowCaches) cache.drawn.clear();
    EXPECT_TRUE(renderFrames(camera(), 1, settings) == kept);
    // Guards the comparison above: if the moved box did not change the picture, stale maps would
    // match just as well.
    EXPECT_TRUE(kept != first);

    // Another view of the sun moves the cascades; reloaded shaders redraw everything.
    settings.sunAzimuth += 0.5f;
    renderFrames(camera(), 1, settings);
    // The sun does not touch the lamp's cube, whose faces may stay as they are. Hence the count
    // merely has to exceed the pre-pass and need not reach the full number.
    EXPECT_GT(renderer->stats.depthDraws, prepassOnly);
    renderFrames(camera(), 1, settings);
    EXPECT_EQ(renderer->stats.depthDraws, prepassOnly);
    device->reloadShaders();
    renderFrames(camera(), 1, settings);
    EXPECT_EQ(renderer->stats.depthDraws, everything);
}

TEST_F(FrameTest, SkyTablesAreDrawnAgainOnlyWhenTheSunOrSkyChange) {
    const MeshHandle cube = renderer->createMesh(makeCubeMesh({1, 1, 1}), "Cube", "");
    place(cube, material(), {0, 0, 0});
    RenderSettings settings;
    settings.ssr = false;  // last frame's picture would make still frames differ
    // Two frames but one draw: the second frame reuses the tables of the first.
    renderFrames(camera(), 2, settings);
    EXPECT_EQ(renderer->skyTableDraws, 1u);
    const std::vector<uint8_t> kept = renderFrames(camera(), 1, settings);
    EXPECT_EQ(renderer->skyTableDraws, 1u);
    renderer->skyTablesValid = false;  // drawn from scratch: the same picture
    EXPECT_TRUE(renderFrames(camera(), 1, settings) == kept);
    EXPECT_EQ(renderer->skyTableDraws, 2u);

    // Each input of the tables draws them again, once; so do reloaded shaders.
    const auto changed = [&](auto&& change) {
        // Two frames are drawn per change, so a result of 1 means that the first redrew the tables
        // and the second kept them; 2 would mean a redraw on every frame. The settings are shared
        // between calls, so changes add up and each is measured against the state before it.
        const uint32_t before = renderer->skyTableDraws;
        change(settings);
        renderFrames(camera(), 2, settings);
        return renderer->skyTableDraws - before;
    };
    EXPECT_EQ(changed([](RenderSettings& s) { s.sunElevation += 0.2f; }), 1u);
    EXPECT_EQ(changed([](RenderSettings& s) { s.sunAzimuth += 0.3f; }), 1u);
    EXPECT_EQ(changed([](RenderSettings& s) { s.sunIlluminance *= 2; }), 1u);
    EXPECT_EQ(changed([](RenderSettings& s) { s.skyIntensity *= 0.5f; }), 1u);
    EXPECT_EQ(changed([](RenderSettings& s) { s.sunAngularSize *= 2; }), 1u);
    // The control case: with no change the helper has to report 0, otherwise the ones above would
    // prove nothing.
    EXPECT_EQ(changed([](RenderSettings&) {}), 0u);
    EXPECT_EQ(changed([&](RenderSettings&) { device->reloadShaders(); }), 1u);
    const std::vector<uint8_t> moved = renderFrames(camera(), 1, settings);
    // The picture did follow the changed sun and sky, so the match with freshly drawn tables below
    // is not one of two unchanged images.
    EXPECT_TRUE(moved != kept);
    renderer->skyTablesValid = false;
    EXPECT_TRUE(renderFrames(camera(), 1, settings) == moved);
}

TEST_F(FrameTest, SkinnedCastersAreDrawnEveryFrameOverTheStillOnesKeptAside) {
    const MeshHandle cube = renderer->createMesh(makeCubeMesh({1, 1, 1}), "Cube", "");
    const MeshHandle plane = renderer->createMesh(makePlaneMesh(1, 1, 1), "Plan", "");
    MeshData skinData = makeCubeMesh({1, 1, 1});
    skinData.skin.resize(skinData.vertices.size());
    // 65535 is the full 16-bit weight, so each vertex follows its first joint completely and the
    // cube moves as a rigid body.
    for (VertexSkin& s : skinData.skin) s.weights[0] = 65535;
    const MeshHandle skinned = renderer->createMesh(skinData, "peau", "");
    place(cube, material({0.8f, 0.3f, 0.1f, 1}), {-1, 0, 0});
    place(plane, material(), {0, -0.5f, 0}, {12, 1, 12});
    // Enough still casters in every cascade for it to keep them in a copy.
    const MaterialHandle gravel = material({0.5f, 0.5f, 0.5f, 1});
    // The stones fill rows of 24, spaced 0.1 apart from -1.2 on: number 25 sits at x = -1.1, z =
    // -1.1. They are 0.05 high and centred at -0.47, so they rest just above the ground at -0.5.
    for (uint32_t i = 0; i < kStillCopyCasters; ++i)
        place(cube, gravel, {float(i % 24) * 0.1f - 1.2f, -0.47f, float(i / 24) * 0.1f - 1.2f}, {0.05f, 0.05f, 0.05f});
    // The skinned cube follows its joint: moving the joint moves its shadow,
    // the entity's own placement staying put.
    const Entity joint = world.create("os", {1.2f, 0, 0});
    const Entity body = place(skinned, material({0.2f, 0.6f, 0.2f, 1}), {0, 0, 0});
    world.add<SkinnedMeshComponent>(body, SkinnedMeshComponent{{joint}, {Mat4()}});
    RenderSettings settings;
    settings.ssr = false;
    renderFrames(camera(), 1, settings);
    const uint32_t everything = renderer->stats.depthDraws;
    // A crowd that passes in a few frames takes no copy's memory: its casters are drawn again.
    renderFrames(camera(), kStillCopyAfterFrames - 1, settings);
    for (const rhi::TextureHandle copy : renderer->cascadeStillCopies) EXPECT_FALSE(copy);
    EXPECT_EQ(renderer->stats.depthDraws, everything);
    // Two more frames: the copies appear, and by the second one the still casters no longer count
    // as draws.
    renderFrames(camera(), 2, settings);
    const uint32_t stillKept = renderer->stats.depthDraws;
    EXPECT_LT(stillKept, everything);
    EXPECT_GT(stillKept, uint32_t(renderer->opaqueBatches.size()));  // the skinned cube, in each cascade
    for (const rhi::TextureHandle copy : renderer->cascadeStillCopies) EXPECT_TRUE(copy);

    world.get<TransformComponent>(joint).position = {1.2f, 0.4f, -0.8f};
    const std::vector<uint8_t> moved = renderFrames(camera(), 1, settings);
    // The joint moved, but the still casters did not, so the count stays the same: the copies
    // serve as a base and the skinned cube is drawn over them.
    EXPECT_EQ(renderer->stats.depthDraws, stillKept);
    for (ShadowMapCache& cache : renderer->cascadeCaches) cache.drawn.clear();
    EXPECT_TRUE(renderFrames(camera(), 1, settings) == moved);  // as drawn from scratch

    // Without skinned casters the copies go back after a while, and come back with them.
    world.destroy(body);
    // The copies outlast a full idle period, which spares a new fill when a skinned caster is gone
    // just briefly. The two frames after it take them past the limit.
    renderFrames(camera(), kStillCopyIdleFrames, settings);
    for (const rhi::TextureHandle copy : renderer->cascadeStillCopies) EXPECT_TRUE(copy);
    renderFrames(camera(), 2, settings);
    for (const rhi::TextureHandle copy : renderer->cascadeStillCopies) EXPECT_FALSE(copy);
    const Entity again = place(skinned, material({0.2f, 0.6f, 0.2f, 1}), {0, 0, 0});
    world.add<SkinnedMeshComponent>(again, SkinnedMeshComponent{{joint}, {Mat4()}});
    renderFrames(camera(), kStillCopyAfterFrames + 2, settings);
    for (const rhi::TextureHandle copy : renderer->cascadeStillCopies) EXPECT_TRUE(copy);
    EXPECT_EQ(renderer->stats.depthDraws, stillKept);
    // The joint still stands where it was moved, so a new body bound to it has to give the earlier
    // picture again, now from newly made copies.
    EXPECT_TRUE(renderFrames(camera(), 1, settings) == moved);
}

TEST_F(FrameTest, ThreeHundredLightsAndTheJobSystemGiveTheSameFrame) {
    const MeshHandle cube = renderer->createMesh(makeCubeMesh({1, 1, 1}), "Cube", "");
    const MaterialHandle mat = material();
    for (int i = 0; i < 300; ++i) {
        const float a = float(i) * 0.37f;
        // One lamp in fifty casts shadows: numbers 0, 50, 100, 150, 200 and 250. These six stay
        // below the limit of eight cubes, so none is dropped.
        light({std::sin(a) * 4.0f, std::cos(a) * 2.0f, -2.0f - float(i % 7)}, 2.0f, 10, i % 50 == 0);
    }
    // 60 columns from x = -30 to 29 and 100 rows going back to z = -99 give the culling and
    // batching plenty of work to split between threads.
    for (int i = 0; i < 6000; ++i) place(cube, mat, {float(i % 60) - 30.0f, -2.0f, -float(i / 60)}, {0.5f, 0.5f, 0.5f});
    const std::vector<uint8_t> serial = renderFrames(camera(), 2);
    // A copy, because the parallel run overwrites the renderer's counters.
    const RenderStats serialStats = renderer->stats;
    EXPECT_EQ(serialStats.visibleLights, 300u);
    EXPECT_EQ(renderer->pointShadowCandidates.size(), 6u);
    JobSystem jobs(4);
    renderer->jobs = &jobs;
    // Screen-space reflections read last frame's picture, reflections
    // included, so a still scene settles over its first frames: the second
    // run starts without history too, as after a resize, and the frames
    // compared have the same one.
    renderer->historyValid = false;
    // It draws its shadow maps itself rather than keep the serial run's.
    for (ShadowMapCache& cache : renderer->cascadeCaches) cache.drawn.clear();
    for (ShadowMapCache& cache : renderer->pointShadowCaches) cache.drawn.clear();
    const std::vector<uint8_t> parallel = renderFrames(camera(), 2);
    // The job system lives on this test's stack while the renderer belongs to the fixture, so the
    // pointer is taken back before jobs goes out of scope.
    renderer->jobs = nullptr;
    EXPECT_EQ(renderer->stats.instances, serialStats.instances);
    EXPECT_EQ(renderer->stats.culled, serialStats.culled);
    EXPECT_EQ(renderer->stats.drawCalls, serialStats.drawCalls);
    EXPECT_EQ(renderer->stats.depthDraws, serialStats.depthDraws);
    // Byte for byte equality: the order in which threads finish must not show in the picture, not
    // even in the blending of overlapping lights.
    EXPECT_EQ(serial, parallel);
}

TEST_F(FrameTest, WaterParticlesAndDecalsReachTheirPasses) {
    const MeshHandle cube = renderer->createMesh(makeCubeMesh({1, 1, 1}), "Cube", "");
    const MeshHandle plane = renderer->createMesh(makePlaneMesh(1, 1, 1), "Plan", "");
    place(cube, material(), {0, 0, 0});
    Material glass;
    glass.transparent = true;
    glass.baseColor = {0.2f, 0.5f, 1.0f, 0.4f};
    place(plane, renderer->createMaterial(glass), {0, 0.6f, 1}, {4, 1, 4});
    renderFrames(camera(), 2);
    // Glass blends over the scene without needing a copy of it, so the index of the opaque picture
    // stays at -1 until water comes in.
    EXPECT_FALSE(renderer->refraction);
    EXPECT_EQ(renderer->frameConstants.sceneOpaqueIndex, -1);
    EXPECT_EQ(renderer->stats.transparents, 1u);

    Material water;
    water.water = true;
    water.transparent = true;
    place(plane, renderer->createMaterial(water), {0, -0.4f, 0}, {10, 1, 10});
    const Entity emitter = world.create("feu", {0.5f, 0.5f, 1});
    world.add<ParticleEmitterComponent>(emitter, ParticleEmitterComponent{});
    ParticleEmitterComponent blended;
    blended.additive = false;
    world.add<ParticleEmitterComponent>(world.create("fumée", {-0.5f, 0.5f, 1}), blended);
    // Gives both emitters a quarter of a second to spawn, so that there are live particles to
    // draw.
    updateParticles(world, 0.25f);
    const Entity decal = world.create("tache", {0, 0.5f, 0}, Quat{}, {2, 1, 2});
    DecalComponent dc;
    dc.material = material({0.1f, 0.1f, 0.1f, 1});
    world.add<DecalComponent>(decal, dc);
    // Taken before the next frames replace the counters; it still holds the scene with the cube
    // and the glass.
    const uint32_t before = renderer->stats.drawCalls;
    renderFrames(camera(), 2);
    EXPECT_TRUE(renderer->refraction);
    EXPECT_GE(renderer->frameConstants.sceneOpaqueIndex, 0);
    EXPECT_EQ(renderer->stats.transparents, 2u);
    // Additive and sorted particles are separate groups that together make up the total, and both
    // have to be filled for the test to cover the two blend modes.
    EXPECT_EQ(renderer->additiveParticleCount + renderer->sortedParticleCount, renderer->stats.particles);
    EXPECT_GT(renderer->additiveParticleCount, 0u);
    EXPECT_GT(renderer->sortedParticleCount, 0u);
    EXPECT_EQ(renderer->stats.decals, 1u);
    EXPECT_EQ(renderer->frameConstants.decalCount, 1u);
    // One more transparent surface and one particle draw (counted once for both kinds).
    EXPECT_EQ(renderer->stats.drawCalls, before + 2);
}

}  // namespace
}  // namespace zv
