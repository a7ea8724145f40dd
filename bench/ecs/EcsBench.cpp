// The entity store against plain arrays holding the same bytes.

#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "ecs/World.h"

namespace zv {
namespace {

constexpr int kCount = 1000000;

// Create a million entities, destroy every second one, create half a million
// again: one item per create or destroy.
void createDestroyCreate(benchmark::State& state) {
    for (auto _ : state) {
        World w;
        std::vector<Entity> made;
        made.reserve(kCount);
        for (int i = 0; i < kCount; ++i) made.push_back(w.create({}, {float(i), 0, 0}));
        for (int i = 0; i < kCount; i += 2) w.destroy(made[size_t(i)]);
        for (int i = 0; i < kCount / 2; ++i) benchmark::DoNotOptimize(w.create());
        benchmark::DoNotOptimize(w.entityCount());
    }
    state.SetItemsProcessed(state.iterations() * (kCount + kCount / 2 + kCount / 2));
}
BENCHMARK(createDestroyCreate)->Unit(benchmark::kMillisecond);

inline void touch(const TransformComponent& t, WorldTransformComponent& wt) {
    wt.world.m[12] += t.position.x;
    wt.world.m[13] += t.scale.y;
}

World& populated() {
    static World w;
    if (w.entityCount() == 0)
        for (int i = 0; i < kCount; ++i) w.create({}, {float(i), 0, 0});
    return w;
}

void viewTwoComponents(benchmark::State& state) {
    World& w = populated();
    for (auto _ : state) {
        w.view<TransformComponent, WorldTransformComponent>().each(
            [](Entity, TransformComponent& t, WorldTransformComponent& wt) { touch(t, wt); });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(viewTwoComponents)->Unit(benchmark::kMillisecond);

void eachTwoComponents(benchmark::State& state) {
    World& w = populated();
    for (auto _ : state) {
        w.each<TransformComponent, WorldTransformComponent>(
            [](Entity, TransformComponent& t, WorldTransformComponent& wt) { touch(t, wt); });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(eachTwoComponents)->Unit(benchmark::kMillisecond);

void plainVectors(benchmark::State& state) {
    std::vector<TransformComponent> t(kCount);
    std::vector<WorldTransformComponent> wt(kCount);
    for (int i = 0; i < kCount; ++i) t[size_t(i)].position.x = float(i);
    for (auto _ : state) {
        for (size_t i = 0; i < t.size(); ++i) touch(t[i], wt[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(plainVectors)->Unit(benchmark::kMillisecond);

// Roots with 1 to 8 children per node, four levels, made depth first as a
// model instantiation would, until a million transforms exist.
World& hierarchy() {
    static World w;
    if (w.entityCount() != 0) return w;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> fanOut(1, 8);
    auto grow = [&](auto&& self, Entity parent, int level) -> void {
        if (level == 4) return;
        const int n = fanOut(rng);
        for (int i = 0; i < n && w.entityCount() < uint32_t(kCount); ++i) {
            const Entity c = w.create({}, {1, 0, 0}, quatFromAxisAngle({0, 1, 0}, 0.1f));
            w.setParent(c, parent);
            self(self, c, level + 1);
        }
    };
    while (w.entityCount() < uint32_t(kCount)) grow(grow, w.create(), 1);
    return w;
}

// Moves the local pose of the listed transforms (all of them when empty),
// outside the timed region, as animation or physics would between updates.
void movePoses(benchmark::State& state, std::vector<TransformComponent>& poses, const std::vector<uint32_t>& listed) {
    state.PauseTiming();
    static float offset = 0;
    offset = offset == 0 ? 0.5f : 0;
    if (listed.empty())
        for (TransformComponent& t : poses) t.position.y = offset;
    else
        for (const uint32_t i : listed) poses[i].position.y = offset;
    state.ResumeTiming();
}

// Every local pose changed since the last update: each matrix is composed.
void updateHierarchy(benchmark::State& state) {
    World& w = hierarchy();
    auto& poses = w.pool<TransformComponent>().components;
    for (auto _ : state) {
        movePoses(state, poses, {});
        w.updateTransforms();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * w.entityCount());
}
BENCHMARK(updateHierarchy)->Unit(benchmark::kMillisecond);

// The common frame: a few transforms changed, scattered over the hierarchy
// (the argument: how many); the subtrees below them are composed again.
void updateHierarchyFewChanged(benchmark::State& state) {
    World& w = hierarchy();
    auto& poses = w.pool<TransformComponent>().components;
    std::vector<uint32_t> listed;
    std::mt19937 rng(11);
    std::uniform_int_distribution<uint32_t> any(0, uint32_t(poses.size() - 1));
    for (int64_t i = 0; i < state.range(0); ++i) listed.push_back(any(rng));
    w.updateTransforms();
    for (auto _ : state) {
        if (!listed.empty()) movePoses(state, poses, listed);
        w.updateTransforms();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * w.entityCount());
}
BENCHMARK(updateHierarchyFewChanged)->Arg(10000)->Arg(0)->Unit(benchmark::kMillisecond);

// A frame that made and destroyed entities: one new child of a random entity,
// one random leaf destroyed (the last entity of each pool takes its place).
void updateHierarchyAfterSpawn(benchmark::State& state) {
    World& w = hierarchy();
    std::mt19937 rng(13);
    w.updateTransforms();
    for (auto _ : state) {
        state.PauseTiming();
        const auto& dense = w.pool<TransformComponent>().dense;
        const Entity parent = dense[rng() % dense.size()];
        w.setParent(w.create({}, {1, 0, 0}), parent);
        for (;;) {
            const Entity e = dense[rng() % dense.size()];
            if (w.children(e).empty()) {
                w.destroy(e);
                break;
            }
        }
        state.ResumeTiming();
        w.updateTransforms();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * w.entityCount());
}
BENCHMARK(updateHierarchyAfterSpawn)->Unit(benchmark::kMillisecond);

// The memory traffic floor of a full update: one pass that reads every local
// pose (TransformComponent, 44 bytes) and writes every world record whole
// (WorldTransformComponent: matrix and epoch, 72 bytes), as many of each as
// the World above holds, with the same poses moved before each pass.
void touchSameBytes(benchmark::State& state) {
    std::vector<TransformComponent> t(kCount);
    std::vector<WorldTransformComponent> wt(kCount);
    uint64_t epoch = 0;
    for (auto _ : state) {
        movePoses(state, t, {});
        ++epoch;
        for (size_t i = 0; i < t.size(); ++i) {
            const TransformComponent& s = t[i];
            Mat4& m = wt[i].world;
            m.m[0] = s.scale.x, m.m[1] = s.rotation.x, m.m[2] = s.rotation.y, m.m[3] = 0;
            m.m[4] = s.rotation.z, m.m[5] = s.scale.y, m.m[6] = s.rotation.w, m.m[7] = 0;
            m.m[8] = s.rotation.x, m.m[9] = s.rotation.y, m.m[10] = s.scale.z, m.m[11] = 0;
            m.m[12] = s.position.x, m.m[13] = s.position.y, m.m[14] = s.position.z, m.m[15] = float(s.parent.id);
            wt[i].epoch = epoch;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(touchSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv
