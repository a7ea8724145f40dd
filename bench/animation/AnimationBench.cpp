// 1 000 animators of a 60-bone skeleton blending two clips: the full update
// through the World, and the pose sampling plus bone matrices alone on one
// core and spread over the job system.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "animation/AnimationCallbacks.h"
#include "animation/Animator.h"
#include "animation/StateMachine.h"
#include "assets/Model.h"
#include "core/JobSystem.h"
#include "ecs/World.h"

namespace {

using namespace zv;

constexpr int kAnimators = 1000;
constexpr int kBones = 60;
constexpr int kKeys = 30;

// Builds a clip with 61 tracks: a rotation track for each of the 60 bones and one translation
// track for the root, all with 30 keys.
AnimationClip makeClip(const char* name, float duration, float amplitude) {
    AnimationClip c;
    c.name = name;
    c.duration = duration;
    for (int b = 0; b < kBones; ++b) {
        AnimationTrack t;
        t.node = b;
        t.path = TrackPath::Rotation;
        for (int k = 0; k < kKeys; ++k) {
            // Dividing by kKeys - 1 puts the last key exactly at the clip's end: with a duration
            // of 2, k = 29 gives 2 × 29 / 29 = 2.
            const float u = duration * static_cast<float>(k) / (kKeys - 1);
            // The axis changes with b % 3 and the phase with b, so the bones do not all move
            // alike. It is normalized because an axis-angle rotation needs a unit axis.
            const Quat q = quatFromAxisAngle(normalize(Vec3{1, 0.3f * static_cast<float>(b % 3), 0.2f}),
                                             amplitude * std::sin(u * 6.0f + static_cast<float>(b)));
            t.times.push_back(u);
            t.values.push_back({q.x, q.y, q.z, q.w});
        }
        c.tracks.push_back(std::move(t));
    }
    AnimationTrack root;
    root.node = 0;
    root.path = TrackPath::Translation;
    for (int k = 0; k < kKeys; ++k) {
        const float u = duration * static_cast<float>(k) / (kKeys - 1);
        root.times.push_back(u);
        // Bobs around a height of 1 and moves one unit along z per second. A translation has three
        // components, so the fourth stays 0.
        root.values.push_back({0, 1 + 0.05f * std::sin(u * 8), u, 0});
    }
    c.tracks.push_back(std::move(root));
    return c;
}

std::shared_ptr<Model> makeModel() {
    auto m = std::make_shared<Model>();
    for (int i = 0; i < kBones; ++i) {
        ModelNode n;
        n.name = "os" + std::to_string(i);
        // Bones 1 to 3 hang from bone 0, and bone 59 from (59 - 1) / 3 = 19. A parent's index is
        // below its child's, which Crowd relies on.
        n.parent = i == 0 ? -1 : (i - 1) / 3;  // a bushy tree, about four levels deep
        n.translation = {0, i == 0 ? 1.0f : 0.2f, 0};
        m->nodes.push_back(n);
    }
    m->roots = {0};
    // The order matters: evaluate samples "idle" as clip 0 and "walk" as clip 1, wrapping time at
    // these durations of 2 and 1.
    m->animations.push_back(makeClip("idle", 2.0f, 0.1f));
    m->animations.push_back(makeClip("walk", 1.0f, 0.6f));
    return m;
}

// Builds the world that the two update benchmarks run on: 1000 animators, each with a root and 60
// bone entities. They share one model, while each gets its own copy of the state machine.
struct Crowd {
    World world;
    std::shared_ptr<Model> model = makeModel();
    Crowd() {
        AnimStateMachine machine = stateMachineFromClips({"idle", "walk"});
        setParam(machine, "vitesse", 0.75f);  // halfway: both clips sampled every frame
        for (int i = 0; i < kAnimators; ++i) {
            const Entity root = world.create("animé");
            std::vector<Entity> nodes;
            for (int b = 0; b < kBones; ++b) {
                const Entity e = world.create();
                const int p = model->nodes[static_cast<size_t>(b)].parent;
                // The parent entity is already in the list because its index is smaller. Bone 0
                // has parent -1 and goes under the animator's root.
                world.setParent(e, p < 0 ? root : nodes[static_cast<size_t>(p)]);
                nodes.push_back(e);
            }
            auto& a = world.add<AnimatorComponent>(root);
            a.model = model;
            a.nodes = std::move(nodes);
            a.stateMachine = machine;
            // Starts the animators a millisecond apart, from 0 to 0.999 s, so that they do not all
            // sample the same moment.
            a.time = 0.001f * static_cast<float>(i);
        }
    }
};

void BM_UpdateAnimators(benchmark::State& state) {
    Crowd crowd;
    for (auto _ : state) updateAnimators(crowd.world, 1.0f / 60);
    // Makes the reported rate animators per second rather than updates per second.
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_UpdateAnimators)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdateAnimatorsJobs(benchmark::State& state) {
    Crowd crowd;
    JobSystem jobs;
    for (auto _ : state) updateAnimators(crowd.world, 1.0f / 60, jobs);
    // The calling thread counts as one more beside the workers.
    state.counters["threads"] = static_cast<double>(jobs.workerCount() + 1);
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_UpdateAnimatorsJobs)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the update does per animator for two blended clips, without the World.
void evaluate(const Model& model, float t, AnimationScratch& s) {
    // The clips move only the root's translation, so the other bones need their rest offsets in
    // place before sampling.
    restPose(model, s.pose);
    // Copied before the first clip is sampled, so both poses start from rest.
    s.second = s.pose;
    sampleClip(model, 0, std::fmod(t, 2.0f), s.pose);
    sampleClip(model, 1, std::fmod(t, 1.0f), s.second);
    mixPose(s.pose, s.second, 0.5f);
    globals(model, s.pose, s.matrices, s.rotations);
}

void BM_PoseAndBoneMatricesOneCore(benchmark::State& state) {
    const auto model = makeModel();
    AnimationScratch scratch;
    float t = 0;
    for (auto _ : state) {
        t += 1.0f / 60;
        // One scratch serves all animators in turn, so its lists can be reused from one call to
        // the next.
        for (int i = 0; i < kAnimators; ++i) evaluate(*model, t + 0.001f * static_cast<float>(i), scratch);
        // Keeps the compiler from dropping work whose result nobody reads.
        benchmark::DoNotOptimize(scratch.matrices.data());
    }
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_PoseAndBoneMatricesOneCore)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PoseAndBoneMatricesJobs(benchmark::State& state) {
    const auto model = makeModel();
    JobSystem jobs;
    // 1000 animators in chunks of 25 make 40 jobs.
    constexpr unsigned kChunk = 25;
    float t = 0;
    for (auto _ : state) {
        t += 1.0f / 60;
        JobCounter counter;
        jobs.parallelFor(counter, kAnimators, kChunk, [&](unsigned begin, unsigned end) {
            AnimationScratch s;  // one per job: shared lists would bounce cache lines between cores
            for (unsigned i = begin; i < end; ++i) evaluate(*model, t + 0.001f * static_cast<float>(i), s);
        });
        // Must finish before the iteration ends: the jobs hold references to t and to the model,
        // and the counter is local to the loop body.
        jobs.wait(counter);
    }
    state.counters["threads"] = static_cast<double>(jobs.workerCount() + 1);
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_PoseAndBoneMatricesJobs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
