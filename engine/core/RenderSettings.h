#pragma once
// Lighting, shadow, post-processing, wind, time-of-day and debug values the
// renderer reads every frame. Angles are radians in memory.

#include <cstdint>

#include "core/Math.h"

namespace zv {

struct RenderSettings {
    float sunAzimuth = -1.0471976f;       // -60 degrees
    float sunElevation = 0.31415927f;     // 18 degrees
    float sunIlluminance = 16.5f;
    float skyIntensity = 11.0f;
    float sunAngularSize = 0.010471975f;  // 0.6 degrees
    float ambient = 0.8f;
    float fogDensity = 0.0025f;
    float fogHeightFalloff = 0.08f;
    bool shadows = true;
    float shadowDistance = 120.0f;
    float cascadeSplitLambda = 0.8f;
    float shadowBias = 1.5f;
    float shadowSoftness = 1.6f;
    bool ssao = true;
    float ssaoRadius = 0.9f;
    float ssaoIntensity = 2.5f;
    float exposure = 1.0f;
    float bloom = 0.06f;
    float bloomRadius = 1.0f;
    float vignette = 0.35f;
    bool ssr = true;
    float ssrIntensity = 1.0f;
    float ssrDistance = 30.0f;
    float ssrThickness = 0.6f;
    float ssrMaxRoughness = 0.55f;
    float renderScale = 1.0f;
    float sharpen = 0.0f;
    bool depthOfField = false;
    float focusDistance = 8.0f;
    float focusRange = 6.0f;
    float dofMaxBlur = 10.0f;
    float motionBlur = 0.0f;
    float sunShafts = 0.0f;
    float sunShaftLength = 0.9f;
    float contrast = 1.0f;
    float saturation = 1.0f;
    float temperature = 0.0f;
    float tint = 0.0f;
    float brightness = 1.0f;
    float shadowsLift = 0.0f;
    float highlights = 1.0f;
    float chromaticAberration = 0.0f;
    float grain = 0.0f;
    int32_t colorblindMode = 0;           // 0 = off
    Vec3 windDirection{1.0f, 0.0f, 0.35f};
    float windStrength = 0.4f;
    float windFrequency = 1.4f;
    float timeOfDay = -1.0f;              // hours; negative = off
    float daySpeed = 0.0f;
    bool lodEnabled = true;
    float lodBias = 1.0f;
    bool grid = false;
    bool wireframe = false;
    int32_t debugView = 0;

    // Unit vector from the scene towards the sun.
    Vec3 sunDirection() const;
    // A copy with the sun (or, at night, the moon) placed for timeOfDay;
    // unchanged when timeOfDay is negative.
    RenderSettings withTimeOfDay() const;
};

}  // namespace zv
