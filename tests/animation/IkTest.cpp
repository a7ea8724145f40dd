#include <cmath>

#include <gtest/gtest.h>

#include "AnimTestRig.h"
#include "animation/AnimationCallbacks.h"

namespace zv {
namespace {

using namespace zv::test;

Vec3 modelPosition(Rig& rig, int node) {
    std::vector<Pose> pose(rig.model().nodes.size());
    for (size_t i = 0; i < pose.size(); ++i) {
        const TransformComponent& t = rig.node(i);
        pose[i] = {t.position, t.scale, t.rotation};
    }
    std::vector<Mat4> g;
    std::vector<Quat> r;
    globals(rig.model(), pose, g, r);
    return g[static_cast<size_t>(node)].translation();
}

// The left knee slightly bent, so the limb has a plane to bend in.
std::shared_ptr<Model> bentBiped() {
    auto m = biped();
    m->nodes[4].rotation = quatFromAxisAngle({1, 0, 0}, 0.2f);
    return m;
}

void expectNearVec(Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

constexpr int kHips = 0, kLeftUpLeg = 3, kLeftFoot = 5;

TEST(TwoBoneIk, ReachesAReachableGoal) {
    for (const Vec3 goal : {Vec3{0.2f, 0.3f, 0.3f}, Vec3{0.5f, 0.4f, 0.1f}, Vec3{0.2f, 0.2f, -0.2f}}) {
        Rig rig(still(bentBiped()));
        IkTarget& t = ikTarget(rig.a(), "LeftFoot");
        t.target = goal;
        t.weight = 1;
        EXPECT_EQ(&ikTarget(rig.a(), "LeftFoot"), &rig.a().ikTargets[0]);
        EXPECT_EQ(rig.a().ikTargets.size(), 1u);
        rig.update(0.016f);
        const Vec3 foot = modelPosition(rig, kLeftFoot);
        EXPECT_NEAR(length(foot - goal), 0.0f, 1e-3f) << goal.x << " " << goal.y << " " << goal.z;
        // The bones keep their lengths.
        EXPECT_NEAR(length(modelPosition(rig, 4) - modelPosition(rig, kLeftUpLeg)), 0.5f, 1e-4f);
    }
}

TEST(TwoBoneIk, StretchesTowardsAnUnreachableGoal) {
    const Vec3 hip{0.2f, 1, 0};
    const Vec3 goal{1.2f, -2, 0.5f};
    Rig rig(still(bentBiped()));
    ikTarget(rig.a(), "LeftFoot") = {"LeftFoot", goal, {}, 1.0f};
    rig.update(0.016f);
    const Vec3 a = modelPosition(rig, kLeftUpLeg);
    const Vec3 b = modelPosition(rig, 4);
    const Vec3 c = modelPosition(rig, kLeftFoot);
    expectNearVec(a, hip);
    EXPECT_NEAR(length(c - a), 1.0f - 0.0001f, 2e-4f);  // straightened
    const Vec3 want = normalize(goal - a);
    EXPECT_GT(dot(normalize(c - a), want), 0.99999f);  // pointing at the goal
    EXPECT_GT(dot(normalize(b - a), want), 0.9999f);

    // A goal on the hip folds the limb as far as the triangle allows, without NaN.
    ikTarget(rig.a(), "LeftFoot").target = a;
    rig.update(0.016f);
    const Vec3 folded = modelPosition(rig, kLeftFoot);
    EXPECT_TRUE(std::isfinite(folded.x) && std::isfinite(folded.y) && std::isfinite(folded.z));
    EXPECT_LT(length(folded - a), 0.01f);
}

TEST(TwoBoneIk, HalfWeightAndSkippedChains) {
    const Vec3 a{0, 0, 0}, b{0, -1, 0.1f}, c{0, -2, 0};
    const Vec3 t{0, -1, 1};
    Quat la, lb, fa, fb;
    solveTwoBoneIk(a, b, c, t, {}, Quat{}, Quat{}, fa, fb, 1.0f);
    solveTwoBoneIk(a, b, c, t, {}, Quat{}, Quat{}, la, lb, 0.5f);
    EXPECT_NEAR(angleOf(la), angleOf(fa) * 0.5f, 1e-4f);
    EXPECT_NEAR(angleOf(lb), angleOf(fb) * 0.5f, 1e-4f);
    // A degenerate bone changes nothing.
    Quat x, y;
    solveTwoBoneIk(a, a, c, t, {}, Quat{}, Quat{}, x, y, 1.0f);
    EXPECT_EQ(x, Quat{});
    EXPECT_EQ(angleBetween({0, 0, 0}, {1, 0, 0}), 0.0f);

    // A goal on a two-node chain (Spine's parent is the root) is skipped.
    Rig rig(still(biped()));
    ikTarget(rig.a(), "Spine") = {"Spine", {3, 3, 3}, {}, 1.0f};
    rig.update(0.016f);
    EXPECT_EQ(rig.node(0).rotation, Quat{});
}

TEST(LookAt, TurnsTowardsTheTargetWithinTheLimit) {
    Rig rig(still(biped()));
    AnimatorComponent& a = rig.a();
    a.lookAtBone = "Head";
    a.lookAtWeight = 1;
    const Vec3 head{0, 1.7f, 0};
    a.lookAtTarget = head + Vec3{1, 0, 1};  // 45 degrees to the side
    rig.update(0.016f);
    EXPECT_NEAR(angleOf(rig.node(2).rotation), radians(45), 1e-4f);
    const Vec3 facing = rotate(rig.node(2).rotation, {0, 0, 1});
    EXPECT_NEAR(facing.x, std::sqrt(0.5f), 1e-4f);

    a.lookAtTarget = head + Vec3{0, 0, -2};  // straight behind: about the vertical, limited
    rig.update(0.016f);
    EXPECT_NEAR(angleOf(rig.node(2).rotation), 1.2f, 1e-3f);
    EXPECT_NEAR(rotate(rig.node(2).rotation, {0, 1, 0}).y, 1.0f, 1e-4f);

    a.lookAtWeight = 0.0005f;
    rig.update(0.016f);
    EXPECT_EQ(rig.node(2).rotation, Quat{});
}

// Ground planes: y = left under x > 0, y = right elsewhere.
struct Ground {
    float left = 0, right = 0;
    int calls = 0;
};

TEST(FootPlacement, FollowsTheGround) {
    Rig rig(still(bentBiped()));
    AnimatorComponent& a = rig.a();
    a.feet = true;

    // Without a ray cast nothing moves.
    a.pelvisOffset = 0.25f;
    rig.update(1.0f / 60);
    EXPECT_EQ(a.pelvisOffset, 0.25f);
    a.pelvisOffset = 0;
    const float leftFoot = modelPosition(rig, kLeftFoot).y;
    const float rightFoot = modelPosition(rig, 8).y;

    Ground ground;
    setAnimationRaycast([&](Vec3 o, Vec3 d, float max, Vec3& hit, Vec3& n) {
        ++ground.calls;
        const float h = o.x > 0 ? ground.left : ground.right;
        const float dist = (o.y - h) / -d.y;
        if (dist < 0 || dist > max) return false;
        hit = o + d * dist;
        n = {0, 1, 0};
        return true;
    });

    // Flat ground at the entity's height: the legs stay as they are.
    rig.update(1.0f / 60);
    EXPECT_EQ(ground.calls, 2);
    EXPECT_NEAR(a.pelvisOffset, 0, 1e-6f);
    EXPECT_NEAR(modelPosition(rig, kLeftFoot).y, leftFoot, 1e-4f);
    EXPECT_NEAR(modelPosition(rig, kHips).y, 1, 1e-6f);

    // 0.3 lower under the left foot: the hips ease down by a sixth of the rest per frame.
    ground.left = -0.3f;
    rig.update(1.0f / 60);
    EXPECT_NEAR(a.pelvisOffset, -0.05f, 1e-5f);
    for (int i = 0; i < 120; ++i) rig.update(1.0f / 60);
    EXPECT_NEAR(a.pelvisOffset, -0.3f, 1e-4f);
    EXPECT_NEAR(modelPosition(rig, kHips).y, 0.7f, 1e-4f);
    EXPECT_NEAR(modelPosition(rig, kLeftFoot).y, leftFoot - 0.3f, 1e-3f);
    EXPECT_NEAR(modelPosition(rig, 8).y, rightFoot, 1e-3f);  // the right foot stays on its ground

    // 0.7 lower: the hips go down only 0.45. 1 lower: both rays miss, the hips come back.
    ground.left = ground.right = -0.7f;
    for (int i = 0; i < 200; ++i) rig.update(1.0f / 60);
    EXPECT_NEAR(a.pelvisOffset, -0.45f, 1e-4f);
    ground.left = ground.right = -1.0f;
    for (int i = 0; i < 200; ++i) rig.update(1.0f / 60);
    EXPECT_NEAR(a.pelvisOffset, 0.0f, 1e-4f);
    setAnimationRaycast({});
}

}  // namespace
}  // namespace zv
