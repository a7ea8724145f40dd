/*
 * Checks the vector, quaternion, matrix and frustum functions against values worked out by hand.
 * It pins down the conventions they share: in a product the right factor applies first, cameras
 * look down -Z, and depth falls from 1 at the near plane towards 0. Computed results go through
 * the tolerance helpers at the top, while the fallbacks for degenerate input are mostly compared
 * exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/Math.h"

namespace zv {
namespace {

constexpr float kEps = 1e-5f;

void expectNear(Vec3 a, Vec3 b, float eps = kEps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Both arguments must be unit quaternions: the absolute dot product is then the cosine of half the
// angle between the rotations. A tolerance of 1e-5 on that cosine lets about half a degree
// through.
void expectSameRotation(Quat a, Quat b) {
    // q and -q are the same rotation.
    const float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    EXPECT_NEAR(d, 1.0f, 1e-5f);
}

void expectNear(const Mat4& a, const Mat4& b, float eps = 1e-4f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}

TEST(Math, NormalizeThresholds) {
    EXPECT_EQ(normalize(Vec3{0, 0, 0}), Vec3{});
    // The cut-off is inclusive at 1e-20: that length still gives zero, while 2e-20 already gives a
    // full unit vector.
    EXPECT_EQ(normalize(Vec3{1e-20f, 0, 0}), Vec3{});
    expectNear(normalize(Vec3{2e-20f, 0, 0}), {1, 0, 0});
    EXPECT_EQ(normalize(Quat{0, 0, 0, 0}), Quat{});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Every comparison with NaN is false, so the length test must be written so that NaN falls to
    // the identity.
    EXPECT_EQ(normalize(Quat{nan, 0, 0, 1}), Quat{});
    // A zero axis leaves x, y and z at 0 but keeps w = cos(0.5), about 0.878, so the result is not
    // a unit quaternion.
    EXPECT_EQ(quatFromAxisAngle({0, 0, 0}, 1.0f), (Quat{0, 0, 0, std::cos(0.5f)}));
}

TEST(Math, QuaternionConventions) {
    EXPECT_EQ(quatFromEuler(0, 0, 0), Quat{});
    const Quat yaw = quatFromEuler(0.7f, 0, 0);
    const Quat axis = quatFromAxisAngle({0, 1, 0}, 0.7f);
    EXPECT_NEAR(yaw.y, axis.y, kEps);
    EXPECT_NEAR(yaw.w, axis.w, kEps);
    // a * b rotates by b first: roll about Z, then yaw about Y.
    const Quat roll = quatFromAxisAngle({0, 0, 1}, kPi / 2);
    const Quat yaw90 = quatFromAxisAngle({0, 1, 0}, kPi / 2);
    // Roll takes X to Y, and the yaw about Y leaves it there. In the other order yaw takes X to
    // -Z, which the roll about Z leaves alone.
    expectNear(rotate(yaw90 * roll, {1, 0, 0}), {0, 1, 0});
    expectNear(rotate(roll * yaw90, {1, 0, 0}), {0, 0, -1});
    expectNear(rotate(quatFromEuler(kPi / 2, 0, kPi / 2), {1, 0, 0}), {0, 1, 0});
    // The matrix form agrees with rotate.
    const Quat q = normalize(Quat{0.3f, -0.5f, 0.2f, 0.8f});
    expectNear(transformPoint(Mat4::fromQuat(q), {1, 2, 3}), rotate(q, {1, 2, 3}));
    expectSameRotation(quatFromMatrix(Mat4::fromQuat(q)), q);
}

TEST(Math, TrsDecomposeRoundTrip) {
    // The half turns have w = 0 and a matrix trace of -1, where an extraction that divides by w
    // breaks down.
    const Quat rotations[] = {Quat{}, quatFromEuler(0.4f, -1.1f, 2.5f), quatFromAxisAngle({1, 0, 0}, kPi),
                              quatFromAxisAngle({0, 1, 0}, kPi), quatFromAxisAngle({0, 0, 1}, kPi)};
    for (const Quat& r : rotations) {
        Vec3 t, s;
        Quat q;
        decompose(Mat4::fromTrs({1, -2, 3}, r, {2, 0.5f, 3}), t, q, s);
        expectNear(t, {1, -2, 3});
        expectNear(s, {2, 0.5f, 3});
        expectSameRotation(q, r);
    }
    Vec3 t, s;
    Quat q;
    // The determinant is negative, which no pure rotation can produce, so one scale has to carry
    // the sign.
    decompose(Mat4::fromTrs({}, quatFromEuler(0.3f, 0, 0), {-2, 1, 1}), t, q, s);
    EXPECT_NEAR(s.x, -2.0f, kEps);  // a mirrored matrix keeps its mirror in scale.x
    // A zero scale leaves a column without direction; dividing by its length would put NaN in the
    // rotation.
    Mat4 flat = Mat4::fromTrs({}, Quat{}, {1, 0, 1});
    decompose(flat, t, q, s);
    EXPECT_EQ(s.y, 0.0f);
    expectSameRotation(normalize(q), normalize(q));  // no NaN
    EXPECT_FALSE(std::isnan(q.w));
}

TEST(Math, InverseAndRigidInverse) {
    const Mat4 m = Mat4::fromTrs({3, -1, 2}, quatFromEuler(0.5f, 0.2f, -0.9f), {1.5f, 2, 0.5f});
    expectNear(inverse(m) * m, Mat4{});
    // A singular matrix has no inverse and gives exactly zero, hence the tolerance of 0.
    expectNear(inverse(Mat4::zero()), Mat4::zero(), 0);
    // Unit scale matters here: the shortcut is compared with the full inverse on a rotation and
    // translation only.
    const Mat4 rigid = Mat4::fromTrs({3, -1, 2}, quatFromEuler(0.5f, 0.2f, -0.9f), {1, 1, 1});
    expectNear(rigidInverse(rigid), inverse(rigid));
}

TEST(Math, LookAtAndProjections) {
    const Mat4 view = lookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    expectNear(transformPoint(view, {0, 0, 0}), {0, 0, -5});  // cameras look down -Z
    // Straight down with up parallel to the view: still a valid rotation.
    const Mat4 down = lookAt({0, 10, 0}, {0, 0, 0}, {0, 1, 0});
    EXPECT_NEAR(length(down.row(0).xyz()), 1.0f, kEps);
    EXPECT_NEAR(dot(down.row(0).xyz(), down.row(1).xyz()), 0.0f, kEps);
    // Eye and target coincide, so there is no direction to look in: the 3x3 part must be zero, not
    // NaN.
    const Mat4 same = lookAt({1, 1, 1}, {1, 1, 1}, {0, 1, 0});
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(same.at(r, c), 0.0f);

    const Mat4 p = perspective(radians(60), 16.0f / 9.0f, 0.1f);
    auto depth = [&](float z) {
        const Vec4 c = p * Vec4{0, 0, z, 1};
        return c.z / c.w;
    };
    // Depth is reversed and there is no far distance: 1 at the near plane, smaller further away,
    // still above 0 a million units out.
    EXPECT_NEAR(depth(-0.1f), 1.0f, kEps);
    EXPECT_GT(depth(-10), depth(-100));
    EXPECT_GT(depth(-1e6f), 0.0f);

    const Mat4 o = orthographic(-1, 1, -1, 1, 2, 10);
    EXPECT_NEAR((o * Vec4{0, 0, -2, 1}).z, 1.0f, kEps);
    EXPECT_NEAR((o * Vec4{0, 0, -10, 1}).z, 0.0f, kEps);
}

TEST(Math, FrustumAndBoxes) {
    const Mat4 vp = perspective(radians(90), 1.0f, 0.1f) * lookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    const Frustum f = Frustum::fromMatrix(vp);
    EXPECT_EQ(f.planes[4], (Vec4{0, 0, 0, 1}));  // the infinite far plane rejects nothing
    EXPECT_TRUE(f.intersectsAabb({{-1, -1, -1e7f}, {1, 1, -1e7f + 1}}));
    EXPECT_TRUE(f.intersectsAabb({{-1, -1, -6}, {1, 1, -4}}));
    EXPECT_FALSE(f.intersectsAabb({{-1, -1, 4}, {1, 1, 6}}));  // behind the camera
    // With a 90 degree view the half-width equals the distance, at most 6 for this box, far short
    // of x = 50.
    EXPECT_FALSE(f.intersectsAabb({{50, -1, -6}, {52, 1, -4}}));
    EXPECT_TRUE(f.intersectsSphere({0, 0, -5}, 1));
    EXPECT_FALSE(f.intersectsSphere({0, 0, 5}, 1));

    // A box exactly touching a plane from outside counts as inside.
    Frustum half;
    // These planes accept any point, so plane 0 alone decides the two results below.
    for (Vec4& pl : half.planes) pl = {0, 0, 0, 1};
    half.planes[0] = {1, 0, 0, 0};  // x >= 0
    EXPECT_TRUE(half.intersectsAabb({{-2, 0, 0}, {0, 1, 1}}));
    EXPECT_FALSE(half.intersectsAabb({{-2, 0, 0}, {-0.001f, 1, 1}}));

    // A cube of half-width 1 turned 45 degrees about Z reaches cos 45 + sin 45 = sqrt(2) on X and
    // Y, and still 1 on Z.
    const Aabb moved = transformAabb({{-1, -1, -1}, {1, 1, 1}},
                                     Mat4::fromTrs({10, 0, 0}, quatFromAxisAngle({0, 0, 1}, kPi / 4), {1, 1, 1}));
    expectNear(moved.min, {10 - std::sqrt(2.0f), -std::sqrt(2.0f), -1});
    expectNear(moved.max, {10 + std::sqrt(2.0f), std::sqrt(2.0f), 1});
}

}  // namespace
}  // namespace zv
