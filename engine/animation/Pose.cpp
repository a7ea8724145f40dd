/*
 * Samples key-framed tracks into per-node local poses, mixes poses, composes them into model space
 * and bends limbs towards a target. Pose vectors are indexed by node: restPose sizes and fills
 * one, then sampleClip overwrites just the channels its tracks name, so it needs a pose that
 * already has its size. globals turns a finished pose into matrices and rotations. solveTwoBoneIk
 * and applyModelRotation read such model-space rotations but edit local ones, so globals has to
 * run again before the matrices show the change.
 */
#include "animation/Pose.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "assets/Model.h"

namespace zv {

namespace {

bool finite(Vec4 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w); }

// normalize() for the hot paths: keys and products of unit quaternions are
// almost always unit already, and the square root and division dominate.
Quat unit(Quat q) {
    // d is the squared length, so this tolerance accepts a length error of about 5e-7. A NaN fails
    // the comparison and goes through normalize().
    const float d = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return std::fabs(d - 1.0f) < 1e-6f ? q : normalize(q);
}

}  // namespace

float wrapOrClamp(float t, float duration, bool loop) {
    // Written as a negated comparison so that a NaN duration is caught too.
    if (!(duration > 0.0f) || !std::isfinite(t)) return 0.0f;
    if (loop) {
        // fmod keeps the sign of t: with t = -0.5 and duration = 2 it gives -0.5, and adding the
        // duration yields 1.5.
        float r = std::fmod(t, duration);
        if (r < 0.0f) r += duration;
        return r < duration ? r : 0.0f;  // -tiny + duration can round up to duration
    }
    if (t < 0.0f) return 0.0f;
    return t > duration ? duration : t;
}

Vec4 sampleTrack(const AnimationTrack& track, float t) {
    // Arrays of unequal length are read up to the shorter one, which keeps every index below valid
    // in both.
    const size_t n = std::min(track.times.size(), track.values.size());
    if (n == 0) return {};
    if (!(t > track.times[0])) return track.values[0];  // also a NaN time
    if (t >= track.times[n - 1]) return track.values[n - 1];
    // First key whose time is greater than t.
    const auto end = track.times.begin() + static_cast<std::ptrdiff_t>(n);
    // For sorted times, t now lies strictly between the first and last key. With times 0, 1, 2 and
    // t = 1, k is 2, so the segment starts exactly on the key at 1 with u = 0.
    const size_t k = static_cast<size_t>(std::upper_bound(track.times.begin(), end, t) - track.times.begin());
    if (k == 0 || k >= n) return track.values[k == 0 ? 0 : n - 1];  // unsorted times
    const size_t j = k - 1;
    const Vec4 a = track.values[j];
    const Vec4 b = track.values[k];
    if (track.interpolate == 0) return a;
    // The floor keeps the division finite when two keys share nearly the same time.
    const float u = (t - track.times[j]) / std::max(track.times[k] - track.times[j], 0.000001f);
    if (track.path == TrackPath::Rotation) {
        const Quat q = slerp({a.x, a.y, a.z, a.w}, {b.x, b.y, b.z, b.w}, u);
        return {q.x, q.y, q.z, q.w};
    }
    return {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u, 0.0f};
}

void sampleClip(const Model& model, int clip, float t, std::vector<Pose>& pose) {
    if (clip < 0 || static_cast<size_t>(clip) >= model.animations.size()) return;
    for (const AnimationTrack& track : model.animations[static_cast<size_t>(clip)].tracks) {
        // Tracks may name nodes the pose does not hold; those are passed over. If two tracks drive
        // the same channel of a node, the later one wins.
        if (track.node < 0 || static_cast<size_t>(track.node) >= pose.size()) continue;
        const Vec4 v = sampleTrack(track, t);
        if (!finite(v)) continue;
        Pose& p = pose[static_cast<size_t>(track.node)];
        switch (track.path) {
            case TrackPath::Translation: p.translation = v.xyz(); break;
            case TrackPath::Rotation: p.rotation = unit(Quat{v.x, v.y, v.z, v.w}); break;
            case TrackPath::Scale: p.scale = v.xyz(); break;
        }
    }
}

void restPose(const Model& model, std::vector<Pose>& pose) {
    pose.resize(model.nodes.size());
    for (size_t i = 0; i < pose.size(); ++i) {
        const ModelNode& n = model.nodes[i];
        pose[i] = {n.translation, n.scale, n.rotation};
    }
}

void mixPose(std::vector<Pose>& a, const std::vector<Pose>& b, float w) {
    // Entries of a beyond the end of b stay as they are.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        a[i].translation = a[i].translation + (b[i].translation - a[i].translation) * w;
        a[i].scale = a[i].scale + (b[i].scale - a[i].scale) * w;
        a[i].rotation = slerp(a[i].rotation, b[i].rotation, w);
    }
}

void globals(const Model& model, const std::vector<Pose>& pose, std::vector<Mat4>& matrices,
             std::vector<Quat>& rotations) {
    const size_t n = pose.size();
    matrices.assign(n, Mat4{});
    rotations.assign(n, Quat{});
    // Iterative walk up the parent chain; a depth bound stops a damaged (looping) hierarchy.
    thread_local std::vector<uint8_t> done;
    // Both scratch buffers keep their capacity between calls on a thread, so repeated calls rarely
    // allocate.
    thread_local std::vector<size_t> chain;
    done.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        if (done[i]) continue;
        chain.clear();
        size_t cur = i;
        for (;;) {
            chain.push_back(cur);
            const int p = cur < model.nodes.size() ? model.nodes[cur].parent : -1;
            // Stops at a root, at an ancestor that is already computed, or once the chain is
            // longer than the node count, which only a loop can cause.
            if (p < 0 || static_cast<size_t>(p) >= n || done[static_cast<size_t>(p)] || chain.size() > n) break;
            cur = static_cast<size_t>(p);
        }
        // The chain runs from child to ancestor, so walking it backwards computes each parent
        // before its child, whatever the node order in the model.
        for (size_t k = chain.size(); k-- > 0;) {
            const size_t e = chain[k];
            if (done[e]) continue;
            const Pose& entry = pose[e];
            const Mat4 local = Mat4::fromTrs(entry.translation, entry.rotation, entry.scale);
            const int p = e < model.nodes.size() ? model.nodes[e].parent : -1;
            // A parent that is still not done here means a loop. With nodes 0 and 1 as each
            // other's parent, the chain is 0, 1, 0: node 0 is treated as a root, node 1 is
            // composed onto it, and the last 0 is skipped as done.
            if (p < 0 || static_cast<size_t>(p) >= n || !done[static_cast<size_t>(p)]) {
                matrices[e] = local;
                rotations[e] = entry.rotation;
            } else {
                matrices[e] = matrices[static_cast<size_t>(p)] * local;
                rotations[e] = unit(rotations[static_cast<size_t>(p)] * entry.rotation);
            }
            done[e] = 1;
        }
    }
}

float angleBetween(Vec3 u, Vec3 v) {
    const float lu = length(u), lv = length(v);
    if (lu < 0.000001f || lv < 0.000001f) return 0.0f;
    // Rounding can push the cosine just past 1, where acos would return NaN.
    return std::acos(std::clamp(dot(u, v) / (lu * lv), -1.0f, 1.0f));
}

void solveTwoBoneIk(Vec3 a, Vec3 b, Vec3 c, Vec3 t, Vec3 pole, Quat Ra, Quat Rb, Quat& la, Quat& lb, float w) {
    const float lab = length(b - a);
    const float lcb = length(b - c);
    if (lab < 0.0001f || lcb < 0.0001f) return;
    // Keeps the distance just short of the full limb length, so the elbow never locks completely:
    // two bones of length 1 and a target at 3 give 1.9999.
    const float lat = std::clamp(length(t - a), 0.0001f, std::max(lab + lcb - 0.0001f, 0.0001f));

    const float theta0 = angleBetween(c - a, b - a);
    const float phi0 = angleBetween(a - b, c - b);
    const float psi = angleBetween(c - a, t - a);
    // Law of cosines: theta1 and phi1 are the wanted inner angles at a and b, theta0 and phi0 the
    // present ones. Bones of 1 and 1 with lat = 1 give a cosine of 0.5, so 60 degrees at each. For
    // a target nearer than the bones can fold, such as lengths 2 and 1 with lat = 0.5, the cosine
    // 1.625 is clamped to 1 and the limb folds flat.
    const float theta1 = std::acos(std::clamp((lcb * lcb - lab * lab - lat * lat) / (-2.0f * lab * lat), -1.0f, 1.0f));
    const float phi1 = std::acos(std::clamp((lat * lat - lab * lab - lcb * lcb) / (-2.0f * lab * lcb), -1.0f, 1.0f));

    Vec3 n = cross(c - a, b - a);
    // A straight limb spans no plane, so the pole picks the bending side; if that is collinear as
    // well, the x axis serves as a last resort.
    if (dot(n, n) < 1e-8f) {
        n = cross(c - a, pole - a);
        if (dot(n, n) < 1e-8f) n = {1, 0, 0};
    }
    n = normalize(n);
    Vec3 s = cross(c - a, t - a);
    const float k = dot(s, s);
    if (k > 1e-10f) s = normalize(s);

    // The axes are in model space, but the corrections multiply the local rotations from the
    // right, so each axis is first brought into its own bone's frame.
    const Quat r0 = quatFromAxisAngle(rotate(conjugate(Ra), n), theta1 - theta0);
    const Quat r1 = quatFromAxisAngle(rotate(conjugate(Rb), n), phi1 - phi0);
    const Quat r2 = k > 1e-10f ? quatFromAxisAngle(rotate(conjugate(Ra), s), psi) : Quat{};
    // Bend in the limb's plane first (that keeps the root-to-end direction),
    // then swing onto the target; swinging first would bend about a stale axis
    // and miss targets outside the plane.
    const Quat laSolved = normalize(la * (r2 * r0));
    const Quat lbSolved = normalize(lb * r1);
    la = slerp(la, laSolved, w);
    lb = slerp(lb, lbSolved, w);
}

void applyModelRotation(const Model& model, std::vector<Pose>& pose, const std::vector<Quat>& rotations, int bone,
                        Quat q) {
    if (bone < 0 || static_cast<size_t>(bone) >= pose.size() || static_cast<size_t>(bone) >= rotations.size()) return;
    const int p = static_cast<size_t>(bone) < model.nodes.size() ? model.nodes[static_cast<size_t>(bone)].parent : -1;
    const Quat parent = p >= 0 && static_cast<size_t>(p) < rotations.size() ? rotations[static_cast<size_t>(p)] : Quat{};
    // Multiplying q from the left turns the bone about model-space axes; removing the parent's
    // rotation afterwards makes the result local again. rotations is not updated, so a second call
    // for the same bone with the same array replaces the first turn instead of adding to it.
    const Quat g = normalize(q * rotations[static_cast<size_t>(bone)]);
    pose[static_cast<size_t>(bone)].rotation = normalize(conjugate(parent) * g);
}

}  // namespace zv
