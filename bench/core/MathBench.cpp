/*
 * Times matrix products, vector rotations and box-against-frustum tests on one thread. Inputs are
 * built before the timed loop from index formulas or a fixed seed, so repeated runs work on the
 * same data. Results go to DoNotOptimize so that the compiler can't drop the loops, and the item
 * count is iterations times array size, which makes the reported rate one per matrix, vector or
 * box.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/Math.h"

namespace {

using namespace zv;

void BM_Mat4Multiply(benchmark::State& state) {
    std::vector<Mat4> a(1024), out(1024);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = Mat4::fromTrs({float(i), 1, 2}, quatFromEuler(0.1f * float(i), 0.2f, 0.3f), {1, 2, 3});
    const Mat4 b = Mat4::fromTrs({1, 2, 3}, quatFromEuler(0.5f, 0.1f, 0.2f), {1, 1, 1});
    for (auto _ : state) {
        for (size_t i = 0; i < a.size(); ++i) out[i] = a[i] * b;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(a.size()));
}
BENCHMARK(BM_Mat4Multiply);

void BM_QuatRotate(benchmark::State& state) {
    std::vector<Vec3> v(4096);
    for (size_t i = 0; i < v.size(); ++i) v[i] = {float(i), float(i) * 0.5f, 1};
    const Quat q = normalize(quatFromEuler(0.3f, 0.2f, 0.1f));
    for (auto _ : state) {
        // Rotates in place, so each pass starts from the last one's result; the unit quaternion
        // keeps lengths steady apart from rounding.
        for (Vec3& p : v) p = rotate(q, p);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(v.size()));
}
BENCHMARK(BM_QuatRotate);

void BM_FrustumMillionBoxes(benchmark::State& state) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-200, 200);
    std::vector<Aabb> boxes(1'000'000);
    for (Aabb& b : boxes) {
        const Vec3 c{pos(rng), pos(rng) * 0.1f, pos(rng)};
        b = {c - Vec3{1, 1, 1}, c + Vec3{1, 1, 1}};
    }
    const Frustum f = Frustum::fromMatrix(perspective(radians(60), 16.f / 9.f, 0.1f) *
                                          lookAt({0, 2, 0}, {0, 2, -1}, {0, 1, 0}));
    for (auto _ : state) {
        size_t visible = 0;
        // Adding up the results makes every test count towards the value kept.
        for (const Aabb& b : boxes) visible += f.intersectsAabb(b);
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(boxes.size()));
}
BENCHMARK(BM_FrustumMillionBoxes)->Unit(benchmark::kMillisecond);

}  // namespace
