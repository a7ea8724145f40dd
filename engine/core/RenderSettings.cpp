/*
 * Derives the sun's direction from its angles, and the lighting for an hour of the day.
 */
#include "core/RenderSettings.h"

#include <algorithm>
#include <cmath>

namespace zv {

Vec3 RenderSettings::sunDirection() const {
    const float a = sunAzimuth, e = sunElevation;
    return normalize(Vec3{std::sin(a) * std::cos(e), std::sin(e), std::cos(a) * std::cos(e)});
}

RenderSettings RenderSettings::withTimeOfDay() const {
    RenderSettings r = *this;
    if (timeOfDay < 0) return r;
    // The double fmod wraps any hour into the day: 25 becomes 1.
    const float h = std::fmod(std::fmod(timeOfDay, 24.0f) + 24.0f, 24.0f);
    // 6 h gives 0 (horizon), 12 h gives pi/2 (68 degrees up, azimuth 0).
    const float angle = (h - 6.0f) / 12.0f * kPi;
    const float e = std::sin(angle) * 1.1868238f;  // the sun's highest elevation, 68 degrees
    r.sunAzimuth = angle - kPi / 2;
    if (e > -0.06981317f) {
        r.sunElevation = e;
        return r;
    }
    // Night: the sun's slot shows the moon.
    r.sunElevation = -e;
    // Half a turn from the sun; at 0 h the moon stands 68 degrees up.
    r.sunAzimuth = angle - kPi / 2 + kPi;
    r.skyIntensity *= 0.04f;
    r.sunIlluminance *= 0.03f;
    r.ambient = std::max(r.ambient, 0.6f) * 1.6f;
    r.temperature -= 0.35f;
    r.exposure *= 2.2f;
    return r;
}

}  // namespace zv
