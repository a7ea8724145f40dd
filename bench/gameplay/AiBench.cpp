// AiSystem::update for guard brains around targets, per frame. The ray test
// stands in for physics at a fixed cost, so that the split between rays,
// trees and movement shows: "rays" counts the casts per frame; the trees-only
// case has no target in sight, so it times the trees and movement alone.
#include <benchmark/benchmark.h>

#include <cmath>


#include "ecs/Components.h"
#include "ecs/World.h"
#include "gameplay/Ai.h"

namespace {

using namespace zv;

struct Arena {
    // Brains on a grid, targets in a ring among them; `blind` puts the targets out of range.
    Arena(int brains, int targets, bool blind) : ai(context()) {
        ai.seedRandom(1);
        for (int i = 0; i < brains; ++i) {
            const Entity e = world.create("garde", {float(i % 20) * 4.0f, 0, float(i / 20) * 4.0f});
            world.add<AiBrainComponent>(e);
        }
        for (int i = 0; i < targets; ++i) {
            const float a = 6.2832f * float(i) / float(targets);
            const float r = blind ? 1000.0f : 15.0f;
            const Entity t = world.create("cible", {38 + r * std::cos(a), 0, 18 + r * std::sin(a)});
            world.add<AiTargetComponent>(t);
        }
        world.updateTransforms();
    }
    AiContext context() {
        AiContext c{world, {}, {}, {}, {}, {}};
        c.raycast = [this](Vec3 o, Vec3 d, float maxDistance, Entity, AiRayHit& hit) {
            ++rays;
            // Something of the cost of a broad-phase query: a few hundred flops.
            float acc = 0;
            for (int k = 0; k < 64; ++k) acc += o.x * d.y - o.y * d.x + float(k) * maxDistance;
            benchmark::DoNotOptimize(acc);
            hit = {};
            return false;
        };
        c.callScript = [](Entity, const std::string&, Entity) {};
        return c;
    }
    World world;
    AiSystem ai;
    int64_t rays = 0;
};

void run(benchmark::State& state, bool blind) {
    Arena arena(int(state.range(0)), 10, blind);
    for (int i = 0; i < 30; ++i) arena.ai.update(1.0f / 60.0f);  // trees made, perceptions spread
    arena.rays = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        arena.ai.update(1.0f / 60.0f);
        arena.world.updateTransforms();
        ++frames;
    }
    state.counters["rays"] = benchmark::Counter(double(arena.rays) / double(frames));
    state.SetLabel(blind ? "arbres et déplacements" : "avec perception");
}

void BM_AiUpdate(benchmark::State& state) { run(state, false); }
void BM_AiUpdateTreesOnly(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_AiUpdate)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AiUpdateTreesOnly)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
