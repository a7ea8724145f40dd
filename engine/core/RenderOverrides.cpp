#include "core/RenderOverrides.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/Log.h"

namespace zv {
namespace {

constexpr float kDegrees = 0.017453292f;
constexpr float kInf = std::numeric_limits<float>::infinity();

struct NumericKey {
    const char* key;
    float RenderSettings::*field;  // null: the camera's field of view
    bool degrees;
    // Accepted range of the value as given on the command line; the open
    // bounds keep division-by-zero values (a zero fov) out of the renderer.
    float lo, hi;
    bool openLo, openHi;
};

const NumericKey kNumeric[] = {
    {"sun.azimuth", &RenderSettings::sunAzimuth, true, -kInf, kInf, false, false},
    {"sun.elevation", &RenderSettings::sunElevation, true, -90, 90, false, false},
    {"sun.illuminance", &RenderSettings::sunIlluminance, false, 0, kInf, false, false},
    {"sky", &RenderSettings::skyIntensity, false, 0, kInf, false, false},
    {"ambient", &RenderSettings::ambient, false, 0, kInf, false, false},
    {"exposure", &RenderSettings::exposure, false, 0, kInf, false, false},
    {"bloom", &RenderSettings::bloom, false, 0, kInf, false, false},
    {"vignette", &RenderSettings::vignette, false, 0, kInf, false, false},
    {"fog", &RenderSettings::fogDensity, false, 0, kInf, false, false},
    {"shadow.distance", &RenderSettings::shadowDistance, false, 0, kInf, true, false},
    {"shadow.bias", &RenderSettings::shadowBias, false, 0, kInf, false, false},
    {"shadow.softness", &RenderSettings::shadowSoftness, false, 0, kInf, false, false},
    {"camera.fov", nullptr, true, 0, 180, true, true},
    {"ssao.radius", &RenderSettings::ssaoRadius, false, 0, kInf, false, false},
    {"ssao.intensity", &RenderSettings::ssaoIntensity, false, 0, kInf, false, false},
    {"ssr", &RenderSettings::ssrIntensity, false, 0, kInf, false, false},
    {"render.scale", &RenderSettings::renderScale, false, 0.25f, 1, false, false},
    {"sharpen", &RenderSettings::sharpen, false, 0, kInf, false, false},
    {"motion.blur", &RenderSettings::motionBlur, false, 0, kInf, false, false},
    {"sun.shafts", &RenderSettings::sunShafts, false, 0, kInf, false, false},
    {"contrast", &RenderSettings::contrast, false, 0, kInf, false, false},
    {"saturation", &RenderSettings::saturation, false, 0, kInf, false, false},
    {"temperature", &RenderSettings::temperature, false, -kInf, kInf, false, false},
    {"time", &RenderSettings::timeOfDay, false, -kInf, 24, false, true},  // negative: off
    {"focus", &RenderSettings::focusDistance, false, 0, kInf, false, false},
    {"aberration", &RenderSettings::chromaticAberration, false, 0, kInf, false, false},
    {"grain", &RenderSettings::grain, false, 0, kInf, false, false},
    {"wind", &RenderSettings::windStrength, false, 0, kInf, false, false},
};

void refuse(const std::string& key, const std::string& value) {
    log(LogLevel::Warn, "--set : valeur refusée « {} » pour « {} »", value, key);
}

bool inRange(const NumericKey& k, float v) {
    if (!std::isfinite(v)) return false;
    if (k.openLo ? !(v > k.lo) : !(v >= k.lo)) return false;
    if (k.openHi ? !(v < k.hi) : !(v <= k.hi)) return false;
    return true;
}

// "x,y,z" with missing components 0; false when a component is not finite.
bool readVector(const std::string& text, Vec3& out) {
    float x = 0, y = 0, z = 0;
    std::sscanf(text.c_str(), "%f,%f,%f", &x, &y, &z);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
    out = {x, y, z};
    return true;
}

// A small unsigned in [0, max]; a minus sign or a larger value is refused
// rather than wrapped.
bool readSmallUnsigned(const std::string& text, unsigned long max, int32_t& out) {
    if (text.find('-') != std::string::npos) return false;
    errno = 0;
    const unsigned long v = std::strtoul(text.c_str(), nullptr, 10);
    if (errno == ERANGE || v > max) return false;
    out = static_cast<int32_t>(v);
    return true;
}

}  // namespace

void applyRenderOverrides(const std::vector<std::pair<std::string, std::string>>& overrides,
                          RenderSettings& settings, FlyCamera& camera) {
    for (const auto& [key, value] : overrides) {
        bool matched = false;
        for (const NumericKey& k : kNumeric) {
            if (key != k.key) continue;
            matched = true;
            const float v = std::strtof(value.c_str(), nullptr);
            if (!inRange(k, v)) {
                refuse(key, value);
                break;
            }
            const float stored = k.degrees ? v * kDegrees : v;
            if (k.field) settings.*k.field = stored;
            else camera.fov = stored;
            break;
        }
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
