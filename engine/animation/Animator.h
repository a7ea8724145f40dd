#pragma once
// Operations on an AnimatorComponent: starting clips, entering states, layers,
// IK goals, bone lookup by name and the import of clips from another model.
// The per-frame work is updateAnimators (animation/AnimationCallbacks.h).
// Main thread only; nothing here logs.

#include <string>
#include <vector>

#include "animation/Pose.h"
#include "ecs/AnimationComponents.h"
#include "ecs/Entity.h"

namespace zv {

class JobSystem;
class World;
struct Model;

// Index of the first clip with exactly this name; -1 when none.
int findAnimation(const Model& model, const std::string& name);
// The comparison form of a bone name: namespace prefix ("rig:") dropped,
// ' ', '-', '.', '_' removed, ASCII lower case.
std::string normalizeBoneName(std::string name);
// Exact name first, then the normalised name; -1 when none (or empty name).
int findBone(const Model& model, const std::string& name);
// The first node of the foot alias table that the model has; -1 when none.
int footBone(const Model& model, bool left);

// Starts the named clip with a cross-fade from the one playing; false without
// a model or such a clip. Asking again for the playing clip changes nothing.
bool play(AnimatorComponent& a, const std::string& clip, float fade);
// The same by index, without a range test.
void playClip(AnimatorComponent& a, int clip, float fade);
// "—" without a model or a valid clip.
const char* currentClipName(const AnimatorComponent& a);
// Progress 0..1 of the current clip (the blend phase in a blend state).
float normalizedTime(const AnimatorComponent& a);
void enterState(AnimatorComponent& a, int state, float fade);
bool setState(AnimatorComponent& a, const std::string& state, float fade);

AnimLayer* findLayer(AnimatorComponent& a, const std::string& name);
void playLayer(AnimatorComponent& a, const std::string& name, const std::string& clip, const std::string& mask,
               float fade, bool loop, bool additive);
AnimLayer* stopLayer(AnimatorComponent& a, const std::string& name, float fade);
// The goal of that end bone, appended (weight 0) when there is none.
IkTarget& ikTarget(AnimatorComponent& a, const std::string& bone);

// Copies the clips of source onto a private copy of the animator's model by
// bone name (rotations of every matched bone, the hips translation scaled to
// the target's height). Returns the number of clips added or replaced.
int importAnimations(AnimatorComponent& a, const Model& source);

// Working lists of one update, reused across animators.
struct AnimationScratch {
    std::vector<Pose> pose;
    std::vector<Pose> second;
    std::vector<Pose> layerPose;
    std::vector<Pose> referencePose;
    std::vector<Mat4> matrices;
    std::vector<Quat> rotations;
    bool backwards = false;  // the current animator's clip time runs towards lower values
};

struct FiredAnimEvent {
    Entity entity;
    std::string name;
};

// One animator's frame: state machine, time, sampling, blends, events,
// modifiers and the write-back into the node entities. Fired events are appended.
void updateAnimator(World& world, Entity entity, AnimatorComponent& a, float dt, AnimationScratch& scratch,
                    std::vector<FiredAnimEvent>& fired);
// Layers, root motion, look-at, foot placement and IK on the main pose.
void applyPoseModifiers(World& world, Entity entity, AnimatorComponent& a, std::vector<Pose>& pose, float dt,
                        AnimationScratch& scratch);

// updateAnimators spread over the job system: animators are independent, so
// each is updated on a worker, except those that cast ground rays or move a
// child entity by root motion, which run afterwards on the calling thread.
// Events reach the callback in the same order as the one-thread update.
void updateAnimators(World& world, float dt, JobSystem& jobs);

}  // namespace zv
