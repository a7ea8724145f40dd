/*
 * Checks the conversion between stored quaternions and the pitch, yaw and roll in degrees that the
 * inspector shows. The expected rotations are built by separate quaternion helpers, then converted
 * to angles and back, so an error in one direction cannot hide behind the other. Results are
 * compared as rotations, since a quaternion and its negative turn alike.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/Math.h"
#include "editor/inspector/InspectorSections.h"

namespace zv {
namespace {

// The axis must have length 1. A quaternion holds half the angle, hence 360: 90 degrees gives pi /
// 4, and sine and cosine are both 0.7071.
Quat about(Vec3 axis, float degrees) {
    const float half = degrees * std::numbers::pi_v<float> / 360.0f;
    return {axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half), std::cos(half)};
}

// Hamilton product: the result turns by b first, then by a.
Quat times(Quat a, Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Same rotation: q and -q are one.
void expectSameRotation(Quat a, Quat b, float tolerance) {
    const float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    EXPECT_NEAR(std::fabs(d), 1.0f, tolerance) << a.x << " " << a.y << " " << a.z << " " << a.w;
}

TEST(TransformSection, StoredRotationsShowAsPitchYawRollAndComeBack) {
    struct Case {
        const char* name;
        Quat stored;
        Vec3 shown;  // X pitch, Y yaw, Z roll
    };
    // At a pitch of 90 degrees yaw and roll turn about the same line, so the angles are not unique
    // and roll is shown as 0.
    const Case cases[] = {
        {"identity", {0, 0, 0, 1}, {0, 0, 0}},
        {"30 about X", about({1, 0, 0}, 30), {30, 0, 0}},
        {"30 about Y", about({0, 1, 0}, 30), {0, 30, 0}},
        {"30 about Z", about({0, 0, 1}, 30), {0, 0, 30}},
        {"90 about X: straight down, no roll", about({1, 0, 0}, 90), {90, 0, 0}},
        {"-90 about X", about({1, 0, 0}, -90), {-90, 0, 0}},
        // Past the limit the turn about Z goes to the yaw.
        {"90 about X then 40 about Z", times(about({1, 0, 0}, 90), about({0, 0, 1}, 40)), {90, -40, 0}},
        {"Y, X and Z together", times(times(about({0, 1, 0}, 20), about({1, 0, 0}, 35)), about({0, 0, 1}, -50)),
         {35, 20, -50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec3 shown = rotationToDegrees(c.stored);
        // Near 90 degrees a rounding of 6e-8 in the sine moves the angle by about 0.02 degrees,
        // hence the wider tolerance for pitch.
        EXPECT_NEAR(shown.x, c.shown.x, 5e-2f);  // asin near 1 in floats
        EXPECT_NEAR(shown.y, c.shown.y, 1e-2f);
        EXPECT_NEAR(shown.z, c.shown.z, 1e-2f);
        expectSameRotation(rotationFromDegrees(shown), c.stored, 1e-5f);
    }
}

TEST(TransformSection, TypedAnglesStoreANormalisedRotation) {
    const Quat zero = rotationFromDegrees({0, 0, 0});
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
    EXPECT_EQ(zero.w, 1.0f);
    // Angles beyond a full turn are accepted; 400 degrees is the same turn as 40.
    const Quat q = rotationFromDegrees({400, -725, 1e4f});
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    const Quat nan = rotationFromDegrees({NAN, 0, 0});
    EXPECT_EQ(nan.w, 1.0f) << "no length: the identity";
}

}  // namespace
}  // namespace zv
