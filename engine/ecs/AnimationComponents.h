#pragma once
// Components of imported models and their animation. Angles in radians.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Math.h"
#include "ecs/AnimStateMachine.h"
#include "ecs/Entity.h"

namespace zv {

struct Model;  // shared with the asset manager's cache

// Put on a model's root entity by model instantiation only.
struct ModelComponent {
    std::string path;
    std::shared_ptr<Model> model;
    std::vector<Entity> nodes;  // one per model node, in node order
    // Node elements of a read document whose node the model could not give
    // (its file missing, the node gone): kept as JSON text, written back
    // unchanged with the root and attached when a later read finds the node.
    std::vector<std::string> keptNodes;
    // Entities read below such a node, hung on the root meanwhile, with the
    // node's uid: written back under the node while they stay on the root.
    std::vector<std::pair<Entity, uint64_t>> keptChildren;
};

// Made by model instantiation on a skinned node; never saved.
struct SkinnedMeshComponent {
    std::vector<Entity> joints;  // in the skin's joint order
    std::vector<Mat4> inverseBind;
};

struct AnimLayer {
    std::string name;
    std::string clip;
    std::string mask;  // root bone of the driven subtree; empty = every node
    float weight = 0.0f;
    float targetWeight = 1.0f;
    float fadeTime = 0.2f;
    float time = 0.0f;
    float speed = 1.0f;
    bool loop = true;
    bool additive = false;
    int32_t clipIndex = -1;          // -1: unresolved
    std::vector<uint8_t> maskBones;  // resolved from `mask`
    std::string maskKey = "\x01";    // `mask` the bones were built for; matches no bone name at first
};

struct AnimEvent {
    std::string clip;  // empty: every clip
    float time = 0.0f;
    std::string name;
};

struct IkTarget {
    std::string bone;
    Vec3 target;
    Vec3 hint;
    float weight = 0.0f;
};

// Values of AnimatorComponent::rootMotion.
enum class RootMotionMode : uint8_t { Off = 0, Apply = 1, Accumulate = 2 };

struct AnimatorComponent {
    std::shared_ptr<Model> model;
    std::vector<Entity> nodes;  // node entities, in node order
    int32_t clip = 0;           // -1 none
    float time = 0.0f;          // run time
    float speed = 1.0f;
    bool playing = true;
    bool enabled = true;        // cleared while a ragdoll drives the skeleton
    bool loop = true;
    int32_t fadeFromClip = -1;  // run time
    float fadeFromTime = 0.0f;  // run time
    float fadeElapsed = 0.0f;   // run time
    float fadeDuration = 0.0f;  // run time
    int32_t blendClip = -1;     // run time
    float blendWeight = 0.0f;   // run time
    float blendTime = 0.0f;     // run time: normalised progress 0..1 (shared cycle position of a blend)
    AnimStateMachine stateMachine;
    std::vector<AnimLayer> layers;
    std::vector<AnimEvent> events;
    std::vector<IkTarget> ikTargets;  // run time
    std::string lookAtBone;
    Vec3 lookAtTarget;                // run time
    float lookAtWeight = 0.0f;
    float lookAtMaxAngle = 1.2f;
    bool feet = false;
    std::string leftFoot;
    std::string rightFoot;
    uint8_t rootMotion = 0;  // 0 off, 1 apply, 2 accumulate
    std::string rootBone;
    Vec3 rootMotionDelta;    // run time
    std::vector<std::string> imports;
    // Bookkeeping of the animation update.
    float lastEventTime = -1.0f;
    int32_t lastEventClip = -1;
    int32_t rootBoneIndex = -2;  // -2 not resolved yet, -1 none
    Vec3 lastRootPosition;
    float lastRootTime = -1.0f;
    float pelvisOffset = 0.0f;
    const Model* checkedModel = nullptr;  // model whose clips were last checked for damage
};

}  // namespace zv
