/*
 * Makes a nine-bone biped, short clips and a Rig that plays them on real entities, so tests can
 * state expected poses as plain numbers. A test adds clips to the model, builds a Rig from it,
 * adjusts the component through a() and calls update, then reads local transforms with node(i) and
 * fired event names from events.
 */
#pragma once
// Small skeletons and clips made in code, and an animated entity around them.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "animation/Animator.h"
#include "assets/Model.h"
#include "core/Files.h"
#include "core/Log.h"
#include "support/LogCapture.h"
#include "ecs/World.h"

namespace zv::test {


// Hips (root, 1 m up), Spine, Head; LeftUpLeg, LeftLeg, LeftFoot; RightUpLeg, RightLeg, RightFoot.
inline std::shared_ptr<Model> biped() {
    auto m = std::make_shared<Model>();
    m->path = "test/bipède.glb";
    // Parents are given by index and must already be in the list, since Rig creates the entities
    // in this order. The offsets are local: the head ends up 1.7 m high and the feet at 0.
    const auto node = [&](const char* name, int parent, Vec3 t) {
        ModelNode n;
        n.name = name;
        n.parent = parent;
        n.translation = t;
        m->nodes.push_back(n);
    };
    node("Hips", -1, {0, 1, 0});
    node("Spine", 0, {0, 0.3f, 0});
    node("Head", 1, {0, 0.4f, 0});
    node("LeftUpLeg", 0, {0.2f, 0, 0});
    node("LeftLeg", 3, {0, -0.5f, 0});
    node("LeftFoot", 4, {0, -0.5f, 0});
    node("RightUpLeg", 0, {-0.2f, 0, 0});
    node("RightLeg", 6, {0, -0.5f, 0});
    node("RightFoot", 7, {0, -0.5f, 0});
    m->roots = {0};
    return m;
}

// Times and values run in parallel, one Vec4 per key; translation and scale leave w at 0. Passing
// 0 for interpolate holds each key until the next.
inline AnimationTrack track(int node, TrackPath path, std::vector<float> times, std::vector<Vec4> values,
                            uint8_t interpolate = 1) {
    AnimationTrack t;
    t.node = node;
    t.path = path;
    t.times = std::move(times);
    t.values = std::move(values);
    t.interpolate = interpolate;
    return t;
}

// The biped with one clip that animates nothing, so updates pose the rest pose.
inline std::shared_ptr<Model> still(std::shared_ptr<Model> m) {
    AnimationClip c;
    c.name = "repos";
    c.duration = 1;
    m->animations.push_back(c);
    return m;
}

// In radians. The absolute value makes q and -q, which are the same rotation, give the same angle,
// and the minimum keeps rounding above 1 from turning acos into NaN.
inline float angleOf(Quat q) { return 2.0f * std::acos(std::min(std::fabs(q.w), 1.0f)); }

inline Vec4 q4(Quat q) { return {q.x, q.y, q.z, q.w}; }

inline AnimationClip clip(const std::string& name, float duration, std::vector<AnimationTrack> tracks) {
    AnimationClip c;
    c.name = name;
    c.duration = duration;
    c.tracks = std::move(tracks);
    return c;
}

// A clip moving the hips from x = a to x = b over the duration.
inline AnimationClip slide(const std::string& name, float duration, float a, float b) {
    // y stays at 1, the rest height of the hips. With a duration of 0 both keys fall on time 0.
    return clip(name, duration, {track(0, TrackPath::Translation, {0, duration}, {{a, 1, 0, 0}, {b, 1, 0, 0}})});
}

struct Rig {
    World world;
    Entity root;
    AnimatorComponent* animator = nullptr;

    explicit Rig(std::shared_ptr<Model> model) {
        root = world.create("Héros");
        auto& a = world.add<AnimatorComponent>(root);
        for (size_t i = 0; i < model->nodes.size(); ++i) {
            const ModelNode& n = model->nodes[i];
            const Entity e = world.create(n.name, n.translation, n.rotation, n.scale);
            // a.nodes is parallel to model->nodes, so the parent's entity is already there. Bones
            // without a parent hang from the animated entity itself.
            world.setParent(e, n.parent < 0 ? root : a.nodes[static_cast<size_t>(n.parent)]);
            a.nodes.push_back(e);
        }
        a.model = std::move(model);
        animator = &a;
    }
    AnimatorComponent& a() { return world.get<AnimatorComponent>(root); }
    const Model& model() { return *a().model; }
    TransformComponent& node(size_t i) { return world.get<TransformComponent>(a().nodes[i]); }
    void update(float dt) {
        AnimationScratch scratch;
        std::vector<FiredAnimEvent> fired;
        updateAnimator(world, root, a(), dt, scratch, fired);
        // Names add up over successive updates until the test clears them.
        for (auto& f : fired) events.push_back(f.name);
    }
    std::vector<std::string> events;
};

}  // namespace zv::test
