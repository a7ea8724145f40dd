/*
 * Marches 32 midpoint samples from the observer to the top of the atmosphere, sums the density of
 * two media and turns the sums into a colour by exponential decay.
 */
#include "render/SunTransmittance.h"

#include <algorithm>
#include <cmath>

namespace zv {

Vec3 sunTransmittance(const Vec3& d) {
    constexpr float kGround = 6360000.0f;
    constexpr float kObserver = 6360100.0f;
    constexpr float kObserverMinusTop = -1.2807307e12f;   // observer² - top²
    constexpr float kObserverMinusGround = 1.2708741e9f;  // observer² - ground²
    constexpr Vec3 kRayleigh{5.802e-6f, 1.3558e-5f, 3.31e-5f};
    constexpr float kMie = 4.4e-6f;
    constexpr int kSamples = 32;

    const Vec3 o{0.0f, kObserver, 0.0f};
    const float b = d.y * kObserver;
    // Far root of the ray-sphere equation: the distance at which the ray leaves the atmosphere.
    const float t = std::sqrt(std::max(b * b - kObserverMinusTop, 0.0f)) - b;
    const float disc = b * b - kObserverMinusGround;
    const bool hitsGround = disc > 0.0f && -b - std::sqrt(disc) > 0.0f;

    const float step = t / static_cast<float>(kSamples);
    float rayleigh = 0.0f, mie = 0.0f;
    for (int i = 0; i < kSamples; ++i) {
        const Vec3 p = o + d * ((static_cast<float>(i) + 0.5f) * step);
        const float h = length(p) - kGround;
        rayleigh += std::exp(-h / 8000.0f) * step;
        mie += std::exp(-h / 1200.0f) * step;
    }
    Vec3 result{std::exp(-(rayleigh * kRayleigh.x + mie * kMie)), std::exp(-(rayleigh * kRayleigh.y + mie * kMie)),
                std::exp(-(rayleigh * kRayleigh.z + mie * kMie))};
    // Fades with depth below the horizon: d.y = -0.0125 gives 0.5, and -0.025 or lower gives 0.
    if (hitsGround) result *= std::clamp(d.y * 40.0f + 1.0f, 0.0f, 1.0f);
    return result;
}

}  // namespace zv
