/*
 * Samples a cinematic's camera track, measures its length and resets its playback state.
 * sampleCamera finds the two keys around a time, eases the progress between them, then feeds that
 * one value to a Catmull-Rom spline for position, a slerp for rotation and a linear blend for
 * field of view. Sampling and duration() both rely on keys being in time order, so sortKeys must
 * run after key times change.
 */
#include <algorithm>
#include <cmath>

#include "ecs/GameplayComponents.h"

namespace zv {
namespace {
float finiteOr0(float v) { return std::isfinite(v) ? v : 0.0f; }
}  // namespace

bool CinematicComponent::sampleCamera(float at, Vec3& position, Quat& rotation, float& fovDegrees) const {
    if (keys.empty()) return false;
    if (!std::isfinite(at)) at = 0;
    auto take = [&](const CameraKey& k) {
        position = k.p;
        rotation = k.r;
        fovDegrees = k.fov;
        return true;
    };
    if (keys.size() == 1 || at <= keys.front().t) return take(keys.front());
    if (at >= keys.back().t) return take(keys.back());
    // The two returns above leave at least two keys and a time before the last one, so i + 1 stays
    // a valid index. Where keys share a time, the last of them starts the segment.
    size_t i = 0;
    while (i + 1 < keys.size() && at >= keys[i + 1].t) ++i;
    const CameraKey& k1 = keys[i];
    const CameraKey& k2 = keys[i + 1];
    const CameraKey& k0 = i > 0 ? keys[i - 1] : k1;
    const CameraKey& k3 = i + 2 < keys.size() ? keys[i + 2] : k2;
    const float u = std::clamp((at - k1.t) / std::max(k2.t - k1.t, 0.0001f), 0.0f, 1.0f);
    float h = u;
    // At u = 0.25, easing on both sides gives 0.15625, easeOut alone 0.0625, easeIn alone 0.4375,
    // and neither keeps 0.25.
    if (k1.easeOut && k2.easeIn) h = (3 - 2 * u) * u * u;
    else if (k1.easeOut) h = u * u;
    else if (k2.easeIn) h = 1 - (1 - u) * (1 - u);
    const float h2 = h * h, h3 = h2 * h;
    auto cr = [&](float p0, float p1, float p2, float p3) {
        return 0.5f * (2 * p1 + (p2 - p0) * h + (2 * p0 - 5 * p1 + 4 * p2 - p3) * h2 + (-p0 + 3 * p1 - 3 * p2 + p3) * h3);
    };
    position = {cr(k0.p.x, k1.p.x, k2.p.x, k3.p.x), cr(k0.p.y, k1.p.y, k2.p.y, k3.p.y),
                cr(k0.p.z, k1.p.z, k2.p.z, k3.p.z)};
    rotation = slerp(k1.r, k2.r, h);
    fovDegrees = k1.fov + (k2.fov - k1.fov) * h;
    return true;
}

float CinematicComponent::duration() const {
    float d = keys.empty() ? 0.0f : finiteOr0(keys.back().t);
    for (const CinematicEvent& e : events) {
        // Only subtitles extend the track: one at 8 s lasting 3 s ends at 11, while a fade at 8 s
        // counts as 8.
        const float end = finiteOr0(e.t) + (e.type == 0 ? finiteOr0(e.duration) : 0.0f);
        d = std::max(d, end);
    }
    return d;
}

void CinematicComponent::sortKeys() {
    // NaN would break the ordering the sort needs and stall playback for ever.
    for (CameraKey& k : keys) k.t = finiteOr0(k.t);
    for (CinematicEvent& e : events) {
        e.t = finiteOr0(e.t);
        e.duration = finiteOr0(e.duration);
    }
    std::stable_sort(keys.begin(), keys.end(), [](const CameraKey& a, const CameraKey& b) { return a.t < b.t; });
    std::stable_sort(events.begin(), events.end(),
                     [](const CinematicEvent& a, const CinematicEvent& b) { return a.t < b.t; });
}

void CinematicComponent::restart() {
    playing = started = true;
    finished = false;
    time = 0;
    nextEvent = 0;
}

}  // namespace zv
