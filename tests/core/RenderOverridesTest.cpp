/*
 * Feeds key/value text pairs to applyRenderOverrides and checks the settings, the camera and the
 * console text that result. The override cases go through apply(), which starts from default
 * settings and a default camera, so a value left by one call cannot reach the next. Accepted
 * values must leave the console empty, while unknown, refused and clamped ones must each be
 * reported there. The later cases skip the text layer and check how RenderSettings derives the
 * sun, the night values and the light direction from its own fields.
 */
#include <gtest/gtest.h>

#include "core/RenderOverrides.h"

namespace zv {
namespace {

struct Applied {
    RenderSettings settings;
    FlyCamera camera;
    std::string console;
};

// Standard output is captured only around the call, so console holds just what the overrides
// printed. Pairs are applied in the order given, and repeated keys are allowed.
Applied apply(std::vector<std::pair<std::string, std::string>> pairs) {
    Applied a;
    testing::internal::CaptureStdout();
    applyRenderOverrides(pairs, a.settings, a.camera);
    a.console = testing::internal::GetCapturedStdout();
    return a;
}

TEST(RenderOverrides, KeysUnitsAndFlags) {
    // In these flags only the exact text "0" switches off: "false", "00" and an empty value all
    // leave the flag on. The ssr key sets an intensity, so "0" gives 0 while the ssr flag stays
    // true. "1,2" fills x and y and leaves z at 0, and the second bloom pair wins over the first.
    const Applied a = apply({{"sun.elevation", "90"}, {"camera.fov", "90"}, {"camera", "1,2"}, {"ssr", "0"},
                             {"shadows", "0"}, {"ssao", "false"}, {"grid", ""}, {"dof", "00"}, {"debug", "3"},
                             {"colorblind", "2"}, {"exposure", "abc"}, {"bloom", "0.2"}, {"bloom", "0.3"}});
    EXPECT_FLOAT_EQ(a.settings.sunElevation, 1.5707964f);
    EXPECT_FLOAT_EQ(a.camera.fov, 1.5707964f);
    EXPECT_EQ(a.camera.position, (Vec3{1, 2, 0}));
    EXPECT_EQ(a.settings.ssrIntensity, 0.0f);
    EXPECT_TRUE(a.settings.ssr);
    EXPECT_FALSE(a.settings.shadows);
    EXPECT_TRUE(a.settings.ssao);
    EXPECT_TRUE(a.settings.grid);
    EXPECT_TRUE(a.settings.depthOfField);
    EXPECT_EQ(a.settings.debugView, 3);
    EXPECT_EQ(a.settings.colorblindMode, 2);
    EXPECT_EQ(a.settings.exposure, 0.0f);  // unreadable numbers read as 0
    EXPECT_FLOAT_EQ(a.settings.bloom, 0.3f);
    EXPECT_TRUE(a.console.empty()) << a.console;
}

TEST(RenderOverrides, LookAtTurnsFromTheCurrentPosition) {
    // The order matters: the position is set first, then the view turns towards a point 10 units
    // along x, giving a forward vector of (1, 0, 0).
    const Applied a = apply({{"camera", "0,0,0"}, {"lookat", "10,0,0"}});
    EXPECT_NEAR(a.camera.forward().x, 1.0f, 1e-5f);
    EXPECT_NEAR(a.camera.forward().z, 0.0f, 1e-5f);
}

// The search resumes one byte after each hit, so overlapping matches count too: "aa" occurs twice
// in "aaa".
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
}

TEST(RenderOverrides, UnknownKeysAndRefusedValuesWarnAndKeep) {
    const RenderSettings defaults;
    const FlyCamera defaultCamera;
    // Seven pairs give one unknown key, since case matters in "Bloom", and six refusals. Modes
    // outside their range are refused rather than clamped, unlike the finite numbers of the next
    // test.
    const Applied a = apply({{"Bloom", "1"}, {"exposure", "nan"}, {"ambient", "inf"}, {"colorblind", "7"},
                             {"colorblind", "-1"}, {"debug", "99"}, {"camera", "nan,0,0"}});
    EXPECT_NE(a.console.find("--set : clé inconnue « Bloom »"), std::string::npos);
    EXPECT_EQ(a.settings.exposure, defaults.exposure);
    EXPECT_EQ(a.settings.ambient, defaults.ambient);
    EXPECT_EQ(a.settings.colorblindMode, 0);
    EXPECT_EQ(a.settings.debugView, 0);
    EXPECT_EQ(a.camera.position, defaultCamera.position);
    EXPECT_EQ(count(a.console, "valeur refusée"), 6u);
}

TEST(RenderOverrides, FiniteValuesOutOfRangeAreClampedWithOneWarning) {
    constexpr float kDegrees = 0.017453292f;
    // Eight pairs, each outside its range, must give eight warnings. Angles are typed and limited
    // in degrees but stored in radians: a fov of 180 becomes 179 degrees, about 3.124.
    const Applied a = apply({{"bloom", "1e30"}, {"exposure", "1e30"}, {"vignette", "1e30"}, {"temperature", "1e30"},
                             {"camera.fov", "180"}, {"render.scale", "4"}, {"time", "25"}, {"sun.elevation", "-1e30"}});
    EXPECT_EQ(a.settings.bloom, 1.0f);
    EXPECT_EQ(a.settings.exposure, 16.0f);
    EXPECT_EQ(a.settings.vignette, 1.0f);
    EXPECT_EQ(a.settings.temperature, 1.0f);
    EXPECT_FLOAT_EQ(a.camera.fov, 179.0f * kDegrees);
    EXPECT_EQ(a.settings.renderScale, 1.0f);
    EXPECT_EQ(a.settings.timeOfDay, 24.0f);
    EXPECT_FLOAT_EQ(a.settings.sunElevation, -90.0f * kDegrees);
    EXPECT_NE(a.console.find("--set : valeur « 1e30 » ramenée à 16 pour « exposure » (de 0 à 16)"), std::string::npos)
        << a.console;
    EXPECT_EQ(count(a.console, "ramenée à"), 8u) << a.console;
    EXPECT_EQ(count(a.console, "valeur refusée"), 0u);

    // Every numeric key has bounds on both sides: a huge value of either sign
    // always lands on a finite value, with one warning per pair.
    const char* keys[] = {"sun.azimuth", "sun.elevation", "sun.illuminance", "sky", "ambient", "exposure", "bloom",
                          "vignette", "fog", "shadow.distance", "shadow.bias", "shadow.softness", "camera.fov",
                          "ssao.radius", "ssao.intensity", "ssr", "render.scale", "sharpen", "motion.blur",
                          "sun.shafts", "contrast", "saturation", "temperature", "time", "focus", "aberration",
                          "grain", "wind"};
    for (const char* key : keys) {
        for (const char* value : {"1e30", "-1e30"}) {
            const Applied b = apply({{key, value}});
            EXPECT_EQ(count(b.console, "ramenée à"), 1u) << key << "=" << value << "\n" << b.console;
        }
    }
    // A time of -1 is inside the accepted range because it means that the clock is off, so it must
    // not warn.
    const Applied inside = apply({{"exposure", "2.5"}, {"temperature", "-0.5"}, {"time", "-1"}});
    EXPECT_TRUE(inside.console.empty()) << inside.console;
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST(TimeOfDay, SunFollowsTheClockAndTheMoonTakesTheNight) {
    constexpr float kHalfPi = 1.5707964f;
    struct Case {
        float hours;
        float elevation, azimuth;
        bool night;
    } cases[] = {
        {12, 1.1868238f, 0, false},
        {0, 1.1868238f, 0, true},  // midnight: the moon at its highest
        {6, 0, -kHalfPi, false},
        {30, 0, -kHalfPi, false},   // wraps to 6
        {18, 0, kHalfPi, false},
    };
    RenderSettings base;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hours);
        base.timeOfDay = c.hours;
        const RenderSettings r = base.withTimeOfDay();
        EXPECT_NEAR(r.sunElevation, c.elevation, 1e-5f);
        EXPECT_NEAR(r.sunAzimuth, c.azimuth, 1e-5f);
        // A changed exposure serves as the sign of night. At 6 and 18 the elevation is 0 and the
        // exposure must stay as it was, so the horizon still counts as day.
        EXPECT_EQ(r.exposure != base.exposure, c.night);
        EXPECT_EQ(r.timeOfDay, base.timeOfDay) << "the clock itself is not changed";
        if (c.night) {
            EXPECT_FLOAT_EQ(r.skyIntensity, base.skyIntensity * 0.04f);
            EXPECT_FLOAT_EQ(r.ambient, 0.8f * 1.6f);
            EXPECT_FLOAT_EQ(r.exposure, base.exposure * 2.2f);
        }
    }
    // A negative hour turns the clock off, and the sun angles set by hand come through unchanged.
    base.timeOfDay = -1;
    const RenderSettings off = base.withTimeOfDay();
    EXPECT_EQ(off.sunElevation, base.sunElevation);
    EXPECT_EQ(off.sunAzimuth, base.sunAzimuth);
}

// The steps build on each other: the azimuth is still a quarter turn when the elevation reaches
// the zenith, where the direction must be straight up all the same.
TEST(TimeOfDay, SunDirectionIsUpAtZenithAndAlongZAtAzimuthZero) {
    RenderSettings s;
    s.sunAzimuth = 0;
    s.sunElevation = 0;
    EXPECT_NEAR(s.sunDirection().z, 1.0f, 1e-6f);
    s.sunAzimuth = 1.5707964f;
    EXPECT_NEAR(s.sunDirection().x, 1.0f, 1e-6f);
    s.sunElevation = 1.5707964f;
    EXPECT_NEAR(s.sunDirection().y, 1.0f, 1e-6f);
}

}  // namespace
}  // namespace zv
