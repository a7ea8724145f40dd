/*
 * Turns textual key and value pairs into changes to the render settings and the camera. Each pair
 * is first looked up in a table of numeric keys, whose entry gives the destination field, the
 * accepted range and whether the value is an angle. Keys absent from the table go through a chain
 * of named cases for vectors, small integers and switches. A pair that can't be used is logged and
 * leaves its destination as it was, so the remaining pairs still apply.
 */
#include "core/RenderOverrides.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/Log.h"

namespace zv {
namespace {

// Radians in one degree: 180 times this gives pi.
constexpr float kDegrees = 0.017453292f;

// One table row. The pointer to member lets a single loop write any float setting without a case
// for each key.
struct NumericKey {
    const char* key;
    float RenderSettings::*field;  // null: the camera's field of view
    bool degrees;
    // Range of the value as given on the command line (degrees for angles):
    // wide enough for any look, narrow enough that the frame stays a picture
    // (a zero field of view or a huge exposure never reaches the renderer).
    float lo, hi;
};

// Adding a row is enough to support another float setting. The search stops at the first row with
// the same key, so keys must stay unique.
const NumericKey kNumeric[] = {
    {"sun.azimuth", &RenderSettings::sunAzimuth, true, -360, 360},
    {"sun.elevation", &RenderSettings::sunElevation, true, -90, 90},
    {"sun.illuminance", &RenderSettings::sunIlluminance, false, 0, 200},
    {"sky", &RenderSettings::skyIntensity, false, 0, 100},
    {"ambient", &RenderSettings::ambient, false, 0, 10},
    {"exposure", &RenderSettings::exposure, false, 0, 16},
    {"bloom", &RenderSettings::bloom, false, 0, 1},
    {"vignette", &RenderSettings::vignette, false, 0, 1},
    {"fog", &RenderSettings::fogDensity, false, 0, 1},
    {"shadow.distance", &RenderSettings::shadowDistance, false, 1, 2000},
    {"shadow.bias", &RenderSettings::shadowBias, false, 0, 10},
    {"shadow.softness", &RenderSettings::shadowSoftness, false, 0, 10},
    {"camera.fov", nullptr, true, 1, 179},
    {"ssao.radius", &RenderSettings::ssaoRadius, false, 0, 10},
    {"ssao.intensity", &RenderSettings::ssaoIntensity, false, 0, 10},
    {"ssr", &RenderSettings::ssrIntensity, false, 0, 2},
    {"render.scale", &RenderSettings::renderScale, false, 0.25f, 1},
    {"sharpen", &RenderSettings::sharpen, false, 0, 2},
    {"motion.blur", &RenderSettings::motionBlur, false, 0, 2},
    {"sun.shafts", &RenderSettings::sunShafts, false, 0, 2},
    {"contrast", &RenderSettings::contrast, false, 0, 2},
    {"saturation", &RenderSettings::saturation, false, 0, 2},
    // Beyond ±1 the colour balance starts to zero whole channels.
    {"temperature", &RenderSettings::temperature, false, -1, 1},
    {"time", &RenderSettings::timeOfDay, false, -1, 24},  // negative: off
    {"focus", &RenderSettings::focusDistance, false, 0, 1000},
    {"aberration", &RenderSettings::chromaticAberration, false, 0, 5},
    {"grain", &RenderSettings::grain, false, 0, 1},
    {"wind", &RenderSettings::windStrength, false, 0, 10},
};

void refuse(const std::string& key, const std::string& value) {
    log(LogLevel::Warn, "--set : valeur refusée « {} » pour « {} »", value, key);
}

// "x,y,z" with missing components 0; false when a component is not finite.
bool readVector(const std::string& text, Vec3& out) {
    // sscanf leaves the components it doesn't reach untouched, so these zeros are what fills a
    // short list: "1,2" gives (1, 2, 0).
    float x = 0, y = 0, z = 0;
    std::sscanf(text.c_str(), "%f,%f,%f", &x, &y, &z);
    // %f also accepts "inf" and "nan", hence the test before out is written.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
    out = {x, y, z};
    return true;
}

// A small unsigned in [0, max]; a minus sign or a larger value is refused
// rather than wrapped.
bool readSmallUnsigned(const std::string& text, unsigned long max, int32_t& out) {
    // strtoul accepts a minus sign and negates the result as unsigned, so a large negative number
    // could come out small enough to pass the limit.
    if (text.find('-') != std::string::npos) return false;
    // strtoul sets errno on overflow but doesn't clear it on success; a leftover ERANGE would
    // refuse a good value.
    errno = 0;
    const unsigned long v = std::strtoul(text.c_str(), nullptr, 10);
    if (errno == ERANGE || v > max) return false;
    out = static_cast<int32_t>(v);
    return true;
}

}  // namespace

void applyRenderOverrides(const std::vector<std::pair<std::string, std::string>>& overrides,
                          RenderSettings& settings, FlyCamera& camera) {
    // When a key appears twice, the later pair overwrites the earlier one.
    for (const auto& [key, value] : overrides) {
        bool matched = false;
        for (const NumericKey& k : kNumeric) {
            if (key != k.key) continue;
            matched = true;
            float v = std::strtof(value.c_str(), nullptr);
            // Catches "nan" and "inf", and also overflow such as "1e99", which strtof turns into
            // infinity. It has to come before the range test, since NaN compares false with both
            // bounds and would pass through.
            if (!std::isfinite(v)) {
                refuse(key, value);
                break;
            }
            if (v < k.lo || v > k.hi) {
                v = std::clamp(v, k.lo, k.hi);
                log(LogLevel::Warn, "--set : valeur « {} » ramenée à {} pour « {} » (de {} à {})", value, v, key, k.lo,
                    k.hi);
            }
            // Converted only after clamping, because the bounds are in degrees: sun.elevation=120
            // is brought to 90, then stored as about 1.5708.
            const float stored = k.degrees ? v * kDegrees : v;
            if (k.field) settings.*k.field = stored;
            else camera.fov = stored;
            break;
        }
        // A refused number also counts as matched, so it isn't reported a second time as an
        // unknown key.
        if (matched) continue;

        if (key == "camera" || key == "lookat") {
            Vec3 p;
            if (!readVector(value, p)) refuse(key, value);
            else if (key == "camera") camera.position = p;
            else camera.lookAt(p);
        } else if (key == "debug") {
            if (!readSmallUnsigned(value, 5, settings.debugView)) refuse(key, value);
        } else if (key == "colorblind") {
            if (!readSmallUnsigned(value, 3, settings.colorblindMode)) refuse(key, value);
        } else if (key == "grid") {
            // Only the exact text "0" switches this off; any other text switches it on. The three
            // switches below follow the same rule.
            settings.grid = value != "0";
        } else if (key == "dof") {
            settings.depthOfField = value != "0";
        } else if (key == "shadows") {
            settings.shadows = value != "0";
        } else if (key == "ssao") {
            settings.ssao = value != "0";
        } else {
            log(LogLevel::Warn, "--set : clé inconnue « {} »", key);
        }
    }
}

}  // namespace zv
