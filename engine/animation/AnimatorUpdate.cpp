// The per-frame animation update: state machine, clip time, sampling, blends,
// events, layers, root motion, look-at, foot placement, IK and the write-back
// into the node entities.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "animation/AnimationCallbacks.h"
#include "animation/Animator.h"
#include "animation/StateMachine.h"
#include "assets/Model.h"
#include "core/JobSystem.h"
#include "core/Log.h"
#include "ecs/World.h"

namespace zv {

namespace {

// NaN would pass through std::clamp unchanged, so a non-finite weight is turned into 0, which
// means no effect.
float clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// Used only to decide on the warning in adoptModel; a clip that fails is still played.
bool finiteClip(const AnimationClip& clip) {
    for (const AnimationTrack& t : clip.tracks) {
        for (const float time : t.times)
            if (!std::isfinite(time)) return false;
        for (const Vec4& v : t.values)
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) || !std::isfinite(v.w)) return false;
    }
    return true;
}

// On a new model the root bone is resolved again (the old index may name
// another bone or none), and damaged clips are reported once per model;
// playing them stays safe (the sampler skips non-finite keys, a zero duration
// holds the first keys).
void adoptModel(AnimatorComponent& a) {
    // A cheap exit for each update after the first on a model. It also keeps later calls away from
    // the static list below.
    if (a.checkedModel == a.model.get()) return;
    a.checkedModel = a.model.get();
    a.rootBoneIndex = -2;
    // Weak references: a freed model's address may come back for a new one.
    static std::vector<std::weak_ptr<Model>> reported;
    // Expired entries are dropped first, so the list does not grow with models that were freed.
    std::erase_if(reported, [](const std::weak_ptr<Model>& w) { return w.expired(); });
    // Another animator has already reported this model. The root bone was reset above all the
    // same, because that index belongs to each animator.
    for (const std::weak_ptr<Model>& w : reported)
        if (w.lock() == a.model) return;
    reported.push_back(a.model);
    for (const AnimationClip& clip : a.model->animations) {
        // Written as a negated comparison so that a NaN duration is reported too.
        if (!(clip.duration > 0.0f) && !clip.tracks.empty())
            log(LogLevel::Warn, "Animation « {} » de « {} » : durée nulle, la pose reste sur ses premières clés",
                clip.name, a.model->path);
        if (!finiteClip(clip))
            log(LogLevel::Warn, "Animation « {} » de « {} » : valeurs non finies dans une piste, ces clés sont ignorées",
                clip.name, a.model->path);
    }
}

Pose& entry(std::vector<Pose>& pose, int i) { return pose[static_cast<size_t>(i)]; }
// A bad index gives -1 as well, so chained calls such as end bone, middle, root need only one test
// at the end.
int parentOf(const Model& model, int node) {
    return node >= 0 && static_cast<size_t>(node) < model.nodes.size() ? model.nodes[static_cast<size_t>(node)].parent
                                                                        : -1;
}

// The stretch of clip time crossed this update, in playing order. Forward
// playback crosses (prev, cur], backward playback [cur, prev); a wrap takes
// the stretch to the clip's end (or start) and the one from the other end.
void scanEvents(Entity entity, AnimatorComponent& a, float dt, bool backwards, std::vector<FiredAnimEvent>& fired) {
    const float prev = a.lastEventTime;
    const float cur = a.time;
    // After a clip change the old time belongs to another clip, so this update only records where
    // it stands. A negative time likewise means there is no previous one.
    if (a.lastEventClip == a.clip && prev >= 0.0f && dt > 0.0f) {
        const AnimationClip& clip = a.model->animations[static_cast<size_t>(a.clip)];
        const float d = clip.duration;
        struct Hit {
            float along;
            size_t index;
        };
        // Each hit stores the distance played from prev, because clip time alone gives the wrong
        // order across a wrap.
        std::vector<Hit> hits;
        for (size_t i = 0; i < a.events.size(); ++i) {
            const AnimEvent& e = a.events[i];
            if (!e.clip.empty() && e.clip != clip.name) continue;
            const float t = e.time;
            if (!backwards) {
                // With a duration of 1, prev 0.9 and cur 0.1, an event at 0.95 lies 0.05 along and
                // one at 0.05 lies 0.15 along, so the later clip time fires first. The half-open
                // range keeps an event exactly on prev from firing twice.
                if (cur >= prev) {
                    if (prev < t && t <= cur) hits.push_back({t - prev, i});
                } else if (t > prev) {
                    hits.push_back({t - prev, i});
                } else if (t <= cur) {
                    hits.push_back({(d - prev) + t, i});
                }
            } else {
                // The mirror case: from 0.1 back to 0.9 with a duration of 1, an event at 0.05
                // lies 0.05 along and one at 0.95 lies 0.15 along.
                if (cur <= prev) {
                    if (cur <= t && t < prev) hits.push_back({prev - t, i});
                } else if (t < prev) {
                    hits.push_back({prev - t, i});
                } else if (t >= cur) {
                    hits.push_back({prev + (d - t), i});
                }
            }
        }
        // Stable, so events at the same time fire in the order of a.events.
        std::stable_sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) { return x.along < y.along; });
        for (const Hit& h : hits) fired.push_back({entity, a.events[h.index].name});
    }
    a.lastEventClip = a.clip;
    a.lastEventTime = cur;
}

// Layers apply in list order, each on the result of those before it, so a later full-weight
// override hides earlier layers on the bones it covers.
void applyLayers(World& world, Entity entity, AnimatorComponent& a, std::vector<Pose>& pose, float dt,
                 AnimationScratch& s) {
    const Model& model = *a.model;
    const size_t n = pose.size();
    for (AnimLayer& l : a.layers) {
        if (l.fadeTime > 0.0f) {
            // fadeTime is the time for a full change from 0 to 1: with 0.2 s and dt 0.05 the
            // weight moves 0.25 per update. The min and max stop it at the target.
            const float step = dt / l.fadeTime;
            l.weight = l.targetWeight > l.weight ? std::min(l.weight + step, l.targetWeight)
                                                 : std::max(l.weight - step, l.targetWeight);
        } else {
            l.weight = l.targetWeight;
        }
        // Looked up by name on each update, because a model change or an import can move the clip
        // to another index.
        l.clipIndex = findAnimation(model, l.clip);
        // A silent layer skips its time as well, so its clip stands still until the weight rises.
        if (!(l.weight > 0.001f) || l.clipIndex < 0) continue;
        const float duration = model.animations[static_cast<size_t>(l.clipIndex)].duration;
        l.time = wrapOrClamp(l.time + dt * l.speed, duration, l.loop);

        // The mask is rebuilt only when its name or the bone count changes, since the walk below
        // visits the ancestors of every bone.
        if (l.maskKey != l.mask || l.maskBones.size() != n) {
            l.maskKey = l.mask;
            // An empty mask covers the whole skeleton. A named one starts empty and gains the
            // named bone and its descendants.
            l.maskBones.assign(n, l.mask.empty() ? 1 : 0);
            const int r = findBone(model, l.mask);
            if (r >= 0) {
                for (size_t j = 0; j < n; ++j) {
                    int cur = static_cast<int>(j);
                    // Climbs from the bone towards the root until it meets the mask bone. The step
                    // limit ends the walk even if damaged parent links form a loop.
                    for (size_t steps = 0; cur >= 0 && steps <= n; ++steps) {
                        if (cur == r) {
                            l.maskBones[j] = 1;
                            break;
                        }
                        cur = parentOf(model, cur);
                    }
                }
            } else if (!l.mask.empty()) {
                // The key was stored above, so this is logged once per mask change and not on each
                // frame.
                log(LogLevel::Warn, "Animation de « {} » : le masque « {} » du calque « {} » ne nomme aucun os ; "
                    "le calque reste sans effet", world.name(entity), l.mask, l.name);
            }
        }

        // The scratch pose still holds the previous layer or animator, so it goes back to the rest
        // pose before sampling.
        restPose(model, s.layerPose);
        s.layerPose.resize(n);
        if (l.additive) {
            restPose(model, s.referencePose);
            s.referencePose.resize(n);
            // An additive clip is measured against its own first frame: a bone that has not moved
            // since time 0 adds nothing.
            sampleClip(model, l.clipIndex, 0.0f, s.referencePose);
        }
        sampleClip(model, l.clipIndex, l.time, s.layerPose);
        const float w = clamp01(l.weight);
        for (size_t j = 0; j < n; ++j) {
            if (!l.maskBones[j]) continue;
            Pose& b = pose[j];
            const Pose& y = s.layerPose[j];
            if (!l.additive) {
                b.translation += (y.translation - b.translation) * w;
                b.rotation = slerp(b.rotation, y.rotation, w);
                b.scale += (y.scale - b.scale) * w;
            } else {
                const Pose& r = s.referencePose[j];
                b.translation += (y.translation - r.translation) * w;
                // The change since the reference, in the bone's own frame; that is why it is
                // multiplied on the right below. Scale is left alone in additive layers.
                const Quat d = normalize(conjugate(r.rotation) * y.rotation);
                b.rotation = normalize(b.rotation * slerp(Quat{}, d, w));
            }
        }
    }
}

// Root-bone translation of a clip at t, over the pose's current value.
Vec3 rootAt(const Model& model, int clip, float t, int bone, const std::vector<Pose>& pose) {
    Vec3 v = pose[static_cast<size_t>(bone)].translation;
    if (clip < 0 || static_cast<size_t>(clip) >= model.animations.size()) return v;
    for (const AnimationTrack& track : model.animations[static_cast<size_t>(clip)].tracks) {
        if (track.node != bone || track.path != TrackPath::Translation) continue;
        const Vec4 k = sampleTrack(track, t);
        // A damaged key leaves the pose's value in place, so it cannot reach the entity's
        // position.
        if (std::isfinite(k.x) && std::isfinite(k.y) && std::isfinite(k.z)) v = k.xyz();
    }
    return v;
}

// Takes the root bone's movement since the last update out of the pose and gives it to the entity.
// It runs after the layers, so their effect on the root bone counts, and before the goals, which
// need the entity's new position.
void applyRootMotion(World& world, Entity entity, AnimatorComponent& a, std::vector<Pose>& pose, float dt,
                     bool backwards, AnimationScratch& s) {
    const Model& model = *a.model;
    // -2 means not searched yet and -1 means searched without success. Without a named bone, the
    // first translation track of the current clip decides.
    if (a.rootBoneIndex == -2) {
        a.rootBoneIndex = findBone(model, a.rootBone);
        if (a.rootBoneIndex < 0 && a.clip >= 0 && static_cast<size_t>(a.clip) < model.animations.size()) {
            for (const AnimationTrack& t : model.animations[static_cast<size_t>(a.clip)].tracks) {
                if (t.path == TrackPath::Translation && t.node >= 0) {
                    a.rootBoneIndex = t.node;
                    break;
                }
            }
        }
    }
    const int bone = a.rootBoneIndex;
    if (bone < 0 || static_cast<size_t>(bone) >= pose.size()) return;
    const Vec3 cur = entry(pose, bone).translation;
    Vec3 delta;
    // A negative lastRootTime means there is no earlier sample to measure from; this update then
    // only records one.
    if (a.lastRootTime >= 0.0f && dt > 0.0f) {
        // Backward playback runs towards lower times; it wraps when the time grows.
        const bool wrapped = backwards ? a.time > a.lastRootTime : a.time < a.lastRootTime;
        if (!wrapped) {
            delta = cur - a.lastRootPosition;
        } else {
            const float d = a.clip >= 0 && static_cast<size_t>(a.clip) < model.animations.size()
                                ? model.animations[static_cast<size_t>(a.clip)].duration
                                : 0.0f;
            // A plain difference would throw the entity back at each loop. With positions 1.8
            // before the wrap, 2.0 at the end, 0 at the start and 0.2 now, the step is 0.2 + 0.2 =
            // 0.4 and not -1.6.
            const Vec3 end = rootAt(model, a.clip, d, bone, pose);
            const Vec3 start = rootAt(model, a.clip, 0.0f, bone, pose);
            delta = backwards ? (start - a.lastRootPosition) + (cur - end) : (end - a.lastRootPosition) + (cur - start);
        }
    }
    // Stored before the bone is pinned below, or the next step would be measured from the rest
    // position.
    a.lastRootPosition = cur;
    a.lastRootTime = a.time;
    const int p = parentOf(model, bone);
    if (p >= 0 && static_cast<size_t>(p) < pose.size()) {
        // The track is relative to the parent bone, so the step is turned into model space. A root
        // bone without a parent is there already.
        globals(model, pose, s.matrices, s.rotations);
        delta = transformDirection(s.matrices[static_cast<size_t>(p)], delta);
    }
    if (static_cast<size_t>(bone) < model.nodes.size()) {
        // The entity now carries the horizontal movement; leaving it in the pose as well would
        // count it twice. The height stays in the pose, so the body still bobs.
        entry(pose, bone).translation.x = model.nodes[static_cast<size_t>(bone)].translation.x;
        entry(pose, bone).translation.z = model.nodes[static_cast<size_t>(bone)].translation.z;
    }
    if (TransformComponent* tc = world.tryGet<TransformComponent>(entity)) {
        const Vec3 v{tc->scale.x * delta.x, 0.0f, tc->scale.z * delta.z};
        // The step is scaled and turned like the entity itself. Its height is dropped before the
        // turn.
        const Vec3 w = rotate(tc->rotation, v);
        if (!std::isfinite(w.x) || !std::isfinite(w.z)) return;
        // Accumulate only adds to rootMotionDelta and leaves the entity where it is; the other
        // modes move it directly.
        if (a.rootMotion == static_cast<uint8_t>(RootMotionMode::Accumulate)) a.rootMotionDelta += w;
        else tc->position += w;
    }
}

Vec3 position(const std::vector<Mat4>& g, int i) { return g[static_cast<size_t>(i)].translation(); }

void applyGoals(World& world, Entity entity, AnimatorComponent& a, std::vector<Pose>& pose, float dt,
                AnimationScratch& s) {
    const Model& model = *a.model;
    const bool look = a.lookAtWeight > 0.001f && !a.lookAtBone.empty();
    bool goals = a.feet;
    for (const IkTarget& t : a.ikTargets) goals = goals || t.weight > 0.001f;
    // Inverting the world matrix and computing bone matrices is costly, so animators without a
    // goal leave early.
    if (!look && !goals) return;
    const Mat4 w = world.worldMatrix(entity);
    const Mat4 wInv = inverse(w);
    const int n = static_cast<int>(pose.size());
    const auto inPose = [n](int i) { return i >= 0 && i < n; };

    if (look) {
        const int b = findBone(model, a.lookAtBone);
        if (inPose(b)) {
            globals(model, pose, s.matrices, s.rotations);
            // The target is given in world space and the pose is solved in model space.
            const Vec3 dir = transformPoint(wInv, a.lookAtTarget) - position(s.matrices, b);
            // A target on the bone itself has no direction and would break the normalisation.
            if (dot(dir, dir) > 0.000001f) {
                const Vec3 d = normalize(dir);
                // The shortest turn from model +Z to d. For d = (1, 0, 0) it is (0, 1, 0, 1)
                // normalised, a quarter turn about Y. Straight behind, all four parts approach 0
                // and no axis is left, so a half turn about Y is used.
                const Quat q = d.z < -0.9999f ? quatFromAxisAngle({0, -1, 0}, kPi)
                                              : normalize(Quat{-d.y, d.x, 0.0f, 1.0f + d.z});
                const float angle = 2.0f * std::acos(std::clamp(q.w, -1.0f, 1.0f));
                float strength = clamp01(a.lookAtWeight);
                // Past the limit the turn is shortened, not dropped: an angle of 2.0 with a limit
                // of 1.0 halves the strength, so the bone turns by 1.0 at full weight.
                if (angle > a.lookAtMaxAngle) strength *= a.lookAtMaxAngle / angle;
                applyModelRotation(model, pose, s.rotations, b, slerp(Quat{}, q, strength));
            }
        }
    }

    // A copy, because the foot goals added below last for this update only and must not pile up in
    // the component.
    std::vector<IkTarget> list = a.ikTargets;
    const AnimationRaycast& ray = animationRaycast();
    if (a.feet && ray) {
        const int feet[2] = {a.leftFoot.empty() ? footBone(model, true) : findBone(model, a.leftFoot),
                             a.rightFoot.empty() ? footBone(model, false) : findBone(model, a.rightFoot)};
        const Vec3 upAxis = transformDirection(w, {0, 1, 0});
        const Vec3 up = normalize(upAxis);
        const float upLength = length(upAxis);
        float lowest = 0.0f;
        bool hit[2] = {false, false};
        Vec3 goal[2];
        // The look-at turn may have moved bones, so the matrices are computed again.
        globals(model, pose, s.matrices, s.rotations);
        for (int f = 0; f < 2; ++f) {
            if (!inPose(feet[f])) continue;
            const Vec3 p = position(s.matrices, feet[f]);
            const Vec3 footWorld = transformPoint(w, p);
            // The point under the foot at model height 0, the level the animation takes as its
            // floor.
            const Vec3 groundWorld = transformPoint(w, {p.x, 0.0f, p.z});
            Vec3 point, normal;
            // Starts 0.6 above that floor and reaches 1.4 down, so it finds ground from 0.6 above
            // to 0.8 below. A foot without a hit keeps its animated position.
            if (!ray(groundWorld + up * 0.6f, -up, 1.4f, point, normal)) continue;
            const float o = dot(point - groundWorld, up);
            if (!std::isfinite(o)) continue;
            hit[f] = true;
            // The foot is shifted by the ground's offset, not placed on the ground, so a foot
            // lifted by the clip stays lifted by the same amount.
            goal[f] = footWorld + up * o;
            lowest = std::min(lowest, o);
        }
        // lowest starts at 0, so the pelvis only sinks: with ground at -0.3 and 0.2 it goes down
        // 0.3, and the upper foot bends its leg. The drop ends at 0.45.
        const float target = std::max(lowest, -0.45f);
        // Eases in over several frames: dt 0.02 closes a fifth of the gap, and from 0.1 on it is
        // closed at once.
        a.pelvisOffset += (target - a.pelvisOffset) * std::clamp(dt * 10.0f, 0.0f, 1.0f);
        // Without root motion the index may still be unresolved, so the model's first root node
        // stands in for the hips.
        int hips = inPose(a.rootBoneIndex) ? a.rootBoneIndex : -1;
        if (hips < 0 && !model.roots.empty()) hips = model.roots.front();
        if (inPose(hips) && upLength > 0.0f) {
            // The offset is in world units; dividing by the length of the up axis undoes the
            // entity's scale.
            Vec3 offset{0.0f, a.pelvisOffset / upLength, 0.0f};
            const int p = parentOf(model, hips);
            if (inPose(p)) offset = transformDirection(inverse(s.matrices[static_cast<size_t>(p)]), offset);
            entry(pose, hips).translation += offset;
        }
        for (int f = 0; f < 2; ++f) {
            if (!hit[f]) continue;
            IkTarget t;
            t.bone = model.nodes[static_cast<size_t>(feet[f])].name;
            t.target = goal[f];
            t.weight = 1.0f;
            list.push_back(std::move(t));
        }
    }

    // The goals come after the pelvis has moved, so the legs are solved from their final hip
    // position. The caller's goals go first, then the feet.
    for (const IkTarget& goalEntry : list) {
        if (!(goalEntry.weight > 0.001f)) continue;
        const int e = findBone(model, goalEntry.bone);
        const int m = parentOf(model, e);
        const int r = parentOf(model, m);
        // The solver needs the end bone and two ancestors; a bone too close to the root is
        // skipped.
        if (!inPose(e) || !inPose(m) || !inPose(r)) continue;
        // Computed for each goal, since the one before may have turned bones that this limb hangs
        // from.
        globals(model, pose, s.matrices, s.rotations);
        const Vec3 t = transformPoint(wInv, goalEntry.target);
        if (!std::isfinite(t.x + t.y + t.z)) continue;  // a damaged goal must not bend the limb to nowhere
        // Without a hint the middle joint's present position is the pole, so a knee or elbow keeps
        // bending the way the clip bends it.
        const Vec3 pole = dot(goalEntry.hint, goalEntry.hint) > 0.0f ? transformPoint(wInv, goalEntry.hint)
                                                                     : position(s.matrices, m);
        solveTwoBoneIk(position(s.matrices, r), position(s.matrices, m), position(s.matrices, e), t, pole,
                       s.rotations[static_cast<size_t>(r)], s.rotations[static_cast<size_t>(m)],
                       entry(pose, r).rotation, entry(pose, m).rotation, clamp01(goalEntry.weight));
    }
}

}  // namespace

// The order matters: layers change the pose, root motion moves the entity, and the goals are then
// solved against both.
void applyPoseModifiers(World& world, Entity entity, AnimatorComponent& a, std::vector<Pose>& pose, float dt,
                        AnimationScratch& scratch) {
    if (!a.model) return;
    applyLayers(world, entity, a, pose, dt, scratch);
    if (a.rootMotion != static_cast<uint8_t>(RootMotionMode::Off))
        applyRootMotion(world, entity, a, pose, dt, scratch.backwards, scratch);
    applyGoals(world, entity, a, pose, dt, scratch);
}

void updateAnimator(World& world, Entity entity, AnimatorComponent& a, float dt, AnimationScratch& s,
                    std::vector<FiredAnimEvent>& fired) {
    if (!a.model || !a.enabled) return;
    const Model& model = *a.model;
    // Must come before the root bone index is used. In the threaded update it has already run, so
    // on a worker it returns at its first test.
    adoptModel(a);
    float rate = 1.0f;
    bool loopFlag = a.loop;

    AnimStateMachine& sm = a.stateMachine;
    // With dt 0 no transition is taken and no state is entered, which holds the pose.
    if (hasStates(sm) && dt > 0.0f && a.playing) {
        const int count = static_cast<int>(sm.states.size());
        if (sm.current < 0 || sm.current >= count) {
            checkStateMachine(sm, &model, world.name(entity));  // once after each read or reset
            enterState(a, std::clamp(sm.entry, 0, count - 1), 0.0f);
        }
        // At most one transition is taken per update. The time tested is the one reached in the
        // previous update.
        const int r = chooseTransition(sm, normalizedTime(a));
        if (r >= 0) {
            const AnimTransition& t = sm.transitions[static_cast<size_t>(r)];
            enterState(a, t.to, t.fade);
        }
        // sm.current may have changed just above, so the state is read only now. enterState
        // ignores a bad target, so the index stays in range.
        const AnimState& state = sm.states[static_cast<size_t>(sm.current)];
        std::string clipA, clipB;
        float w = 0.0f;
        resolveClips(sm, state, clipA, clipB, w);
        const int ia = findAnimation(model, clipA);
        const int ib = clipB.empty() ? -1 : findAnimation(model, clipB);
        // Here the same state resolves to a different clip, as when a parameter changes. Two plain
        // clips get a short fade; with a blend or a fade already running the clip is replaced
        // directly. A state just entered does not come here, since enterState has already set its
        // clip.
        if (ia >= 0 && ia != a.clip && a.blendClip < 0 && a.fadeFromClip < 0 && ib < 0) {
            a.fadeFromClip = a.clip;
            a.fadeFromTime = a.time;
            a.fadeElapsed = 0.0f;
            a.fadeDuration = 0.15f;
            a.clip = ia;
            a.blendClip = ib;
            a.blendWeight = 0.0f;
        } else {
            a.clip = ia;
            a.blendClip = ib;
            a.blendWeight = ib >= 0 ? w : 0.0f;
        }
        rate = state.speed;
        // The parameter multiplies the speed, so a negative value plays the state backwards and 0
        // freezes it.
        if (!state.speedParam.empty()) rate *= getParam(sm, state.speedParam);
        loopFlag = state.loop;
    }

    const int clips = static_cast<int>(model.animations.size());
    // Without a valid clip the node entities keep their last transforms.
    if (a.clip < 0 || a.clip >= clips) return;
    if (a.blendClip >= clips) a.blendClip = -1;
    if (a.fadeFromClip >= clips) a.fadeFromClip = -1;  // left over from another model

    const float step = a.speed * dt * rate;
    s.backwards = step < 0.0f;
    const float dA = model.animations[static_cast<size_t>(a.clip)].duration;
    const float dB = a.blendClip >= 0 ? model.animations[static_cast<size_t>(a.blendClip)].duration : 0.0f;
    if (a.playing) {
        if (a.blendClip >= 0) {
            // The cycle length is blended too: clips of 1 s and 0.5 s at weight 0.5 share a cycle
            // of 0.75 s. Both are sampled at the same phase, so their steps stay aligned.
            const float cycle = dA + (dB - dA) * a.blendWeight;
            a.blendTime += step / std::max(cycle, 0.001f);
            if (!std::isfinite(a.blendTime)) a.blendTime = 0.0f;
            // Subtracting the floor also wraps backward playback: -0.1 becomes 0.9.
            a.blendTime = loopFlag ? a.blendTime - std::floor(a.blendTime) : std::clamp(a.blendTime, 0.0f, 1.0f);
            // a.time follows the first clip, because events, root motion and currentClipName refer
            // to a.clip.
            a.time = a.blendTime * dA;
        } else {
            a.time = wrapOrClamp(a.time + step, dA, loopFlag);
            // The phase is kept up to date without a blend as well, so a second clip that joins
            // later starts at the same point of the cycle.
            a.blendTime = dA > 0.0f ? a.time / dA : 0.0f;
        }
        if (a.fadeFromClip >= 0) {
            a.fadeFromTime = wrapOrClamp(a.fadeFromTime + a.speed * dt,
                                         model.animations[static_cast<size_t>(a.fadeFromClip)].duration, a.loop);
            a.fadeElapsed += dt;
            if (a.fadeElapsed >= a.fadeDuration) a.fadeFromClip = -1;
        }
    }

    restPose(model, s.pose);
    // The second buffer starts from the rest pose too, ready for either the blend clip or the
    // outgoing clip.
    s.second = s.pose;
    sampleClip(model, a.clip, a.time, s.pose);
    if (a.blendClip >= 0 && a.blendWeight > 0.0f) {
        sampleClip(model, a.blendClip, a.blendTime * dB, s.second);
        mixPose(s.pose, s.second, clamp01(a.blendWeight));
        // The blend used this buffer, and the outgoing clip must not be sampled over its remains.
        restPose(model, s.second);
    }
    if (a.fadeFromClip >= 0) {
        sampleClip(model, a.fadeFromClip, a.fadeFromTime, s.second);
        const float f = clamp01(a.fadeElapsed / std::max(a.fadeDuration, 0.0001f));
        // Mixes from the outgoing pose towards the new one: 0.05 s into a 0.2 s fade the new pose
        // counts for a quarter. The result lands in s.second, and the swap brings it back without
        // a copy.
        mixPose(s.second, s.pose, f);
        std::swap(s.pose, s.second);
    }

    // Events depend on clip time alone, so they are collected before the modifiers. They are only
    // queued here; the callback runs after all animators are done.
    if (!a.events.empty() && a.playing) scanEvents(entity, a, dt, s.backwards, fired);

    applyPoseModifiers(world, entity, a, s.pose, dt, s);

    // Entry i of a.nodes is the entity of model node i. The smaller size guards against a node
    // list that does not match the model.
    const size_t count = std::min(s.pose.size(), a.nodes.size());
    for (size_t i = 0; i < count; ++i) {
        // A node entity that has no transform is skipped, and the others are still written.
        if (TransformComponent* tc = world.tryGet<TransformComponent>(a.nodes[i])) {
            tc->position = s.pose[i].translation;
            tc->rotation = s.pose[i].rotation;
            tc->scale = s.pose[i].scale;
        }
    }
}

void updateAnimators(World& world, float dt) {
    AnimationScratch scratch;
    std::vector<FiredAnimEvent> fired;
    world.each<AnimatorComponent>(
        [&](Entity e, AnimatorComponent& a) { updateAnimator(world, e, a, dt, scratch, fired); });
    // Delivered after the loop, so the callback does not run while the animators are being
    // iterated.
    const AnimationEventCallback& callback = animationEventCallback();
    if (callback)
        for (const FiredAnimEvent& f : fired) callback(f.entity, f.name);
}

void updateAnimators(World& world, float dt, JobSystem& jobs) {
    const std::vector<Entity> entities = world.entitiesOf(&world.pool<AnimatorComponent>());
    const size_t n = entities.size();
    // The pointers are held until the serial pass ends, so nothing may add or remove animators
    // before then.
    std::vector<AnimatorComponent*> animators(n, nullptr);
    std::vector<uint8_t> serial(n, 0);
    const bool ground = static_cast<bool>(animationRaycast());
    for (size_t i = 0; i < n; ++i) {
        AnimatorComponent* a = world.tryGet<AnimatorComponent>(entities[i]);
        animators[i] = a;
        if (!a || !a->model) continue;
        adoptModel(*a);  // its bookkeeping is shared between animators
        // The ground ray may not be thread-safe, and a child entity that moves
        // itself may also be another animator's node.
        const TransformComponent* tc = world.tryGet<TransformComponent>(entities[i]);
        const bool moves = a->rootMotion != static_cast<uint8_t>(RootMotionMode::Off) && tc &&
                           tc->parent != Entity::kNone;
        serial[i] = (a->feet && ground) || moves;
    }
    // One list per animator lets workers append without a lock, and reading them by index gives
    // the same event order on each run.
    std::vector<std::vector<FiredAnimEvent>> fired(n);
    constexpr unsigned kChunk = 16;
    JobCounter counter;
    jobs.parallelFor(counter, static_cast<unsigned>(n), kChunk, [&](unsigned begin, unsigned end) {
        // Each call of the job body has its own buffers, since updateAnimator overwrites them
        // throughout.
        AnimationScratch scratch;
        for (unsigned i = begin; i < end; ++i)
            if (animators[i] && !serial[i]) updateAnimator(world, entities[i], *animators[i], dt, scratch, fired[i]);
    });
    // The job refers to locals of this function, and the serial pass may write transforms that
    // workers use, so all of them must finish first.
    jobs.wait(counter);
    AnimationScratch scratch;
    for (size_t i = 0; i < n; ++i)
        if (animators[i] && serial[i]) updateAnimator(world, entities[i], *animators[i], dt, scratch, fired[i]);
    const AnimationEventCallback& callback = animationEventCallback();
    if (!callback) return;
    // Runs on the calling thread, after both passes.
    for (const auto& list : fired)
        for (const FiredAnimEvent& f : list) callback(f.entity, f.name);
}

}  // namespace zv
