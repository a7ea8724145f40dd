#include <algorithm>
#include <cmath>

#include "PhysicsTestSupport.h"
#include "support/LogCapture.h"

namespace zv {
namespace {

// A standing figure 1.8 m tall by default: pelvis, spine, head, two arms of
// three bones, two legs of three bones.
struct Bone {
    int parent;
    Vec3 at;  // world position
};
const std::vector<Bone> kFigure = {
    {-1, {0, 1.0f, 0}},      {0, {0, 1.4f, 0}},        {1, {0, 1.7f, 0}},        // pelvis, spine, head
    {1, {0.2f, 1.45f, 0}},   {3, {0.5f, 1.45f, 0}},    {4, {0.75f, 1.45f, 0}},   // left arm
    {1, {-0.2f, 1.45f, 0}},  {6, {-0.5f, 1.45f, 0}},   {7, {-0.75f, 1.45f, 0}},  // right arm
    {0, {0.1f, 0.95f, 0}},   {9, {0.1f, 0.5f, 0}},     {10, {0.1f, 0.1f, 0}},    // left leg
    {0, {-0.1f, 0.95f, 0}},  {12, {-0.1f, 0.5f, 0}},   {13, {-0.1f, 0.1f, 0}},   // right leg
};

float segmentDistance(Vec3 p1, Vec3 q1, Vec3 p2, Vec3 q2) {
    // Closest points of two segments, by sampling one and projecting on the other.
    float best = 1e30f;
    for (int i = 0; i <= 32; ++i) {
        const Vec3 a = lerp(p1, q1, float(i) / 32.0f);
        const Vec3 d = q2 - p2;
        const float t = std::clamp(dot(a - p2, d) / std::max(dot(d, d), 1e-12f), 0.0f, 1.0f);
        best = std::min(best, length(a - (p2 + d * t)));
    }
    return best;
}

class Ragdolls : public test::PhysicsWorld {
protected:
    // The animated entity and its bone entities, parented as the skeleton.
    Entity figure(const std::vector<Bone>& bones, Vec3 at = {}, float scale = 1.0f) {
        const Entity root = world.create("Personnage", at, {}, {1, 1, 1});
        AnimatorComponent& a = world.add<AnimatorComponent>(root);
        RagdollSkeleton s;
        for (size_t i = 0; i < bones.size(); ++i) {
            const Bone& b = bones[i];
            const Vec3 parentAt = b.parent >= 0 ? bones[size_t(b.parent)].at * scale : Vec3{};
            const Entity node = world.create("Os", b.at * scale - parentAt, {}, {1, 1, 1});
            world.setParent(node, b.parent >= 0 ? a.nodes[size_t(b.parent)] : root);
            world.get<AnimatorComponent>(root).nodes.push_back(node);
            s.parents.push_back(b.parent);
            s.bones.push_back(1);
        }
        skeleton = s;
        world.updateTransforms();
        return root;
    }
    std::vector<Entity> nodes(Entity e) { return world.get<AnimatorComponent>(e).nodes; }
};

TEST_F(Ragdolls, CapsulesAreSizedFromThePoseAndPointAlongTheirBones) {
    for (const float scale : {1.0f, 0.5f}) {
        World fresh;
        world.each<AnimatorComponent>([&](Entity e, AnimatorComponent&) { world.destroy(e); });
        const Entity e = figure(kFigure, {0, 0, 0}, scale);
        world.add<RagdollComponent>(e).active = true;
        steps(1);
        const std::vector<RagdollPartInfo> parts = physics.ragdollParts(world, e);
        // Every bone but none spans something: the leaves extend their parent's segment.
        ASSERT_EQ(parts.size(), kFigure.size()) << scale;
        EXPECT_FALSE(world.get<AnimatorComponent>(e).enabled) << "the animator leaves the pose alone";
        for (const RagdollPartInfo& p : parts) {
            EXPECT_LE(p.radius, 0.07f * scale + 1e-5f) << "1.8 m tall: at most 7 cm, half as much at half the size";
            EXPECT_GT(p.radius, 0.0f);
        }
        // The left shin points straight down: a half turn about X takes +Y there.
        const RagdollPartInfo& shin = parts[10];
        EXPECT_EQ(shin.bone, nodes(e)[10]);
        const Vec3 axis = rotate(shin.rotation, {0, 1, 0});
        EXPECT_NEAR(axis.y, -1.0f, 1e-4f);
        EXPECT_NEAR(shin.position.y, (0.5f + 0.1f) * 0.5f * scale, 0.02f) << "centred between the bone and its child";
        // The hand, a leaf, reaches half its forearm further.
        const RagdollPartInfo& hand = parts[5];
        EXPECT_NEAR(rotate(hand.rotation, {0, 1, 0}).x, 1.0f, 1e-4f);
        EXPECT_NEAR(hand.position.x, (0.75f + 0.0625f) * scale, 0.01f);
        world.get<RagdollComponent>(e).active = false;
        steps(1);
    }
}

TEST_F(Ragdolls, RagdollFallsComesToRestAndWritesFiniteBonePoses) {
    ground();
    const Entity e = figure(kFigure, {0, 1, 0});
    const std::vector<Entity> bones = nodes(e);
    world.add<RagdollComponent>(e).active = true;
    steps(1);
    const std::vector<RagdollPartInfo> start = physics.ragdollParts(world, e);
    ASSERT_EQ(start.size(), kFigure.size());
    EXPECT_EQ(physics.bodyCount(), 1 + kFigure.size()) << "the ground and the parts";
    std::vector<DebugLine> lines;
    physics.debugBounds(lines);
    EXPECT_EQ(lines.size(), 12 * (1 + kFigure.size())) << "the parts' bounds are drawn too";
    // Parts that overlap as built (neighbours at their joint) may keep doing so.
    auto capsule = [](const RagdollPartInfo& p, Vec3& a, Vec3& b) {
        const Vec3 axis = rotate(p.rotation, {0, 1, 0}) * p.halfHeight;
        a = p.position - axis;
        b = p.position + axis;
    };
    std::vector<std::pair<size_t, size_t>> apart;
    for (size_t i = 0; i < start.size(); ++i)
        for (size_t k = i + 1; k < start.size(); ++k) {
            Vec3 a1, b1, a2, b2;
            capsule(start[i], a1, b1);
            capsule(start[k], a2, b2);
            if (segmentDistance(a1, b1, a2, b2) > start[i].radius + start[k].radius) apart.push_back({i, k});
        }
    ASSERT_GT(apart.size(), 50u);

    const float startHeight = world.worldMatrix(bones[2]).translation().y;
    steps(300);
    world.updateTransforms();
    std::vector<Vec3> rest;
    for (const Entity b : bones) {
        const Mat4 m = world.worldMatrix(b);
        for (float f : m.m) ASSERT_TRUE(std::isfinite(f)) << "no NaN in a bone matrix";
        rest.push_back(m.translation());
    }
    EXPECT_LT(world.worldMatrix(bones[2]).translation().y, startHeight - 1.0f) << "the head came down";
    steps(30);
    world.updateTransforms();
    for (size_t i = 0; i < bones.size(); ++i)
        EXPECT_LT(length(world.worldMatrix(bones[i]).translation() - rest[i]), 0.02f) << "at rest, bone " << i;

    const std::vector<RagdollPartInfo> parts = physics.ragdollParts(world, e);
    for (const RagdollPartInfo& p : parts)
        EXPECT_GT(p.position.y, p.radius - 0.03f) << "lying on the ground, not through it";
    for (const auto& [i, k] : apart) {
        Vec3 a1, b1, a2, b2;
        capsule(parts[i], a1, b1);
        capsule(parts[k], a2, b2);
        // The parts of one ragdoll never collide, so limbs lying across each
        // other may overlap; only the joint limits keep them from sinking in deeply.
        EXPECT_GT(segmentDistance(a1, b1, a2, b2), 0.25f * (parts[i].radius + parts[k].radius))
            << "parts " << i << " and " << k << " sink into each other";
    }
    // The bone written last matches its part: bone = part pose times the offsets.
    EXPECT_NEAR(length(world.worldMatrix(bones[10]).translation() - (parts[10].position - rotate(parts[10].rotation, {0, 0.2f, 0}))), 0.0f, 0.01f);
}

TEST_F(Ragdolls, SwitchingOffGivesThePoseBackAndOnRebuildsWhereTheBonesAre) {
    ground();
    const Entity e = figure(kFigure, {0, 1, 0});
    RagdollComponent& r = world.add<RagdollComponent>(e);
    r.active = true;
    steps(120);
    ASSERT_FALSE(physics.ragdollParts(world, e).empty());
    world.get<RagdollComponent>(e).active = false;
    steps(1);
    EXPECT_TRUE(physics.ragdollParts(world, e).empty());
    EXPECT_TRUE(world.get<AnimatorComponent>(e).enabled) << "the animator drives the pose again";
    EXPECT_EQ(world.get<RagdollComponent>(e).ragdoll, kNoHandle);

    world.updateTransforms();
    const Vec3 head = world.worldMatrix(nodes(e)[2]).translation();
    world.get<RagdollComponent>(e).active = true;
    steps(1);
    const std::vector<RagdollPartInfo> parts = physics.ragdollParts(world, e);
    ASSERT_EQ(parts.size(), kFigure.size());
    EXPECT_LT(length(parts[2].position - head), 0.3f) << "rebuilt from the pose where it fell";

    // An explosion under it throws the parts up like any dynamic body.
    physics.explosion(world, parts[0].position - Vec3{0, 0.5f, 0}, 5, 200);
    steps(5);
    EXPECT_GT(physics.ragdollParts(world, e)[0].position.y, parts[0].position.y + 0.1f);

    world.destroy(e);
    steps(1);
    physics.clear(world);
    EXPECT_EQ(physics.bodyCount(), 0u);
}

TEST_F(Ragdolls, TwoRagdollsCollideWithEachOther) {
    // Built 5 cm apart in the air: parts of one ragdoll pass through each
    // other, parts of two push each other away.
    const Entity a = figure(kFigure, {0, 20, 0});
    const Entity b = figure(kFigure, {0.05f, 20, 0});
    world.add<RagdollComponent>(a).active = true;
    world.add<RagdollComponent>(b).active = true;
    steps(10);
    const auto pa = physics.ragdollParts(world, a), pb = physics.ragdollParts(world, b);
    ASSERT_EQ(pa.size(), pb.size());
    EXPECT_GT(length(pa[0].position - pb[0].position), 0.1f) << "the two pelvises were pushed apart";
}

TEST_F(Ragdolls, DegenerateSkeletonsAreRefusedOrSkipTheirShortBones) {
    struct Case {
        const char* what;
        std::vector<Bone> bones;
        size_t parts;
        const char* warning;
    };
    const Case cases[] = {
        {"one bone", {{-1, {0, 1, 0}}}, 0, "aucun os utilisable"},
        {"coincident bones", {{-1, {0, 1, 0}}, {0, {0, 1, 0}}, {1, {0, 1, 0}}}, 0, "aucun os utilisable"},
        {"a zero-length bone in a chain", {{-1, {0, 2, 0}}, {0, {0, 1, 0}}, {1, {0, 1, 0}}, {2, {0, 0, 0}}}, 3,
         "1 os trop courts ignorés"},
    };
    for (const Case& c : cases) {
        const Entity e = figure(c.bones, {5, 0, 0});
        world.add<RagdollComponent>(e).active = true;
        test::LogCapture log;
        steps(1);
        EXPECT_EQ(physics.ragdollParts(world, e).size(), c.parts) << c.what;
        EXPECT_TRUE(log.contains(c.warning)) << c.what << "\n" << log.text();
        EXPECT_EQ(world.get<RagdollComponent>(e).active, c.parts > 0) << c.what;
        world.destroy(e);
        steps(1);
    }
    // Without a skeleton to read the ragdoll switches itself off, and says so
    // once however often it is switched on again.
    test::LogCapture log;
    const Entity bare = world.create("Nu", {}, {}, {1, 1, 1});
    world.add<RagdollComponent>(bare).active = true;
    steps(1);
    EXPECT_FALSE(world.get<RagdollComponent>(bare).active);
    world.get<RagdollComponent>(bare).active = true;
    steps(1);
    EXPECT_FALSE(world.get<RagdollComponent>(bare).active);
    EXPECT_EQ(log.count("poupée de chiffon de Nu sans squelette animé, désactivée"), 1u) << log.text();
}

// A ragdoll's own values out of range: clamped with one warning naming the
// field, and every bone pose stays finite while it falls.
TEST_F(Ragdolls, HostileRagdollValuesAreClampedWithOneWarningEach) {
    struct Case {
        const char* field;
        RagdollComponent values;
        const char* warning;
    } cases[] = {
        {"mass", {true, 1e30f, 0.07f}, "(Ragdoll) : mass 1e+30 → 100000"},
        {"mass sign", {true, -70.0f, 0.07f}, "(Ragdoll) : mass -70 → 1"},
        {"boneRadius", {true, 70.0f, 1e30f}, "(Ragdoll) : boneRadius 1e+30 → 1"},
    };
    ground(50);
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        test::LogCapture log;
        const Entity e = figure(kFigure, {x += 5, 0.1f, 0});
        world.add<RagdollComponent>(e, c.values);
        for (int i = 0; i < 120; ++i) {
            steps(1);
            for (const Entity bone : nodes(e)) {
                const TransformComponent& t = world.get<TransformComponent>(bone);
                ASSERT_TRUE(test::finite(t.position) && test::finite(t.rotation)) << i;
            }
        }
        EXPECT_FALSE(physics.ragdollParts(world, e).empty());
        for (const RagdollPartInfo& p : physics.ragdollParts(world, e)) EXPECT_GT(p.position.y, -0.5f);
        EXPECT_EQ(log.count(c.warning), 1u) << log.text();
        EXPECT_EQ(log.count("Personnage"), 1u) << "one line, never one per step\n" << log.text();
        world.destroy(e);
        steps(1);
    }
}

// Bent about each axis of its joint, a child stops at the swing limit of that
// axis: 45° about the normal axis, 35° about the plane axis.
TEST_F(Ragdolls, SwingLimitsFollowTheJointAxes) {
    // An arm along +X: the twist axis is X, the plane axis X × Y = Z, the normal -Y.
    const std::vector<Bone> arm = {{-1, {0, 0, 0}}, {0, {1, 0, 0}}};
    struct Bend {
        Vec3 push;
        float limit;
    };
    for (const Bend& b : {Bend{{0, 0, 1}, 45.0f}, Bend{{0, 1, 0}, 35.0f}}) {
        const Entity e = figure(arm, {0, 50, 0});
        world.add<RagdollComponent>(e).active = true;
        steps(1);
        const std::vector<Entity> bones = nodes(e);
        float widest = 0;
        for (int i = 0; i < 60; ++i) {
            // Opposite pushes bend the arm at its joint; gravity moves both alike.
            physics.pushRagdollBone(world, e, bones[1], b.push * 2.0f);
            physics.pushRagdollBone(world, e, bones[0], b.push * -2.0f);
            steps(1);
            const std::vector<RagdollPartInfo> p = physics.ragdollParts(world, e);
            const Vec3 a0 = rotate(p[0].rotation, {0, 1, 0}), a1 = rotate(p[1].rotation, {0, 1, 0});
            widest = std::max(widest, degrees(std::acos(std::clamp(dot(a0, a1), -1.0f, 1.0f))));
        }
        EXPECT_NEAR(widest, b.limit, 4.0f) << "push " << b.push.y << ", " << b.push.z;
        world.destroy(e);
        steps(1);
    }
}

}  // namespace
}  // namespace zv
