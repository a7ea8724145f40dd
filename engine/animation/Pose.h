#pragma once
// Key-frame sampling, pose mixing, model-space bone matrices and the two-bone
// IK primitives. A pose holds one entry per node of a model, in node order.

#include <vector>

#include "core/Math.h"

namespace zv {

struct Model;
struct AnimationTrack;

struct Pose {
    Vec3 translation;
    Vec3 scale{1, 1, 1};
    Quat rotation;
};

// Clip time after a step: wrapped when looping, clamped otherwise; 0 for a
// duration of 0 or less (and for a non-finite time).
float wrapOrClamp(float t, float duration, bool loop);
// The track's value at t (bisection over the key times); (0, 0, 0, 0) without keys.
Vec4 sampleTrack(const AnimationTrack& track, float t);
// Writes the clip's tracks at t over pose; untracked nodes keep their entries.
// Non-finite samples are skipped, so a damaged track never poisons the pose.
void sampleClip(const Model& model, int clip, float t, std::vector<Pose>& pose);
// pose = the model's rest pose (node count entries).
void restPose(const Model& model, std::vector<Pose>& pose);
// a becomes the mix from a towards b by w (translation and scale linear, rotation slerp).
void mixPose(std::vector<Pose>& a, const std::vector<Pose>& b, float w);
// Model-space matrix and rotation of every pose entry, parents first.
void globals(const Model& model, const std::vector<Pose>& pose, std::vector<Mat4>& matrices,
             std::vector<Quat>& rotations);

// Angle between two vectors; 0 when either is (nearly) zero.
float angleBetween(Vec3 u, Vec3 v);
// Bends root (a) and mid (b) so that the end (c) reaches t, in model space.
// Ra, Rb: model-space rotations of root and mid; la, lb: their local rotations,
// changed in place towards the solution by w. Out of reach, the limb stretches
// to within 0.0001 of its length towards t.
void solveTwoBoneIk(Vec3 a, Vec3 b, Vec3 c, Vec3 t, Vec3 pole, Quat Ra, Quat Rb, Quat& la, Quat& lb, float w);
// Adds the model-space rotation q on top of the bone's current one.
void applyModelRotation(const Model& model, std::vector<Pose>& pose, const std::vector<Quat>& rotations, int bone,
                        Quat q);

}  // namespace zv
