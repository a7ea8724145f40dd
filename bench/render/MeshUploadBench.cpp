// Mesh upload with its levels of detail: a large grid, and one polygon of
// 100 000 corners on a line as a model file can hold it (a fan of zero-area
// triangles, which the simplifier must not be left to chew on).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "render/Renderer.h"
#include "rhi/vulkan/Device.h"

namespace {

using namespace zv;

MeshData longPolygon(uint32_t corners) {
    MeshData m;
    for (uint32_t i = 0; i < corners; ++i) m.vertices.push_back({{float(i) * 0.01f, 0, 0}, 0, {0, 1, 0}, 0, {1, 0, 0, 1}});
    for (uint32_t i = 1; i + 1 < corners; ++i) m.indices.insert(m.indices.end(), {0, i, i + 1});
    return m;
}

// The same fan on a circle: every triangle solid, one corner shared by all.
MeshData disc(uint32_t corners) {
    MeshData m = longPolygon(corners);
    for (uint32_t i = 0; i < corners; ++i) {
        const float a = 6.2831853f * float(i) / float(corners);
        m.vertices[i].position = {std::cos(a), 0, std::sin(a)};
    }
    return m;
}

MeshData grid(uint32_t n) {
    MeshData m;
    for (uint32_t y = 0; y <= n; ++y)
        for (uint32_t x = 0; x <= n; ++x)
            m.vertices.push_back({{float(x), float((x * 7 + y * 13) % 5) * 0.1f, float(y)}, 0, {0, 1, 0}, 0, {1, 0, 0, 1}});
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            const uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
        }
    return m;
}

void createAndDestroy(benchmark::State& state, const MeshData& mesh) {
    rhi::DeviceDesc desc;
    desc.width = 64;
    desc.height = 64;
    auto device = rhi::Device::create(desc);
    auto renderer = std::make_unique<Renderer>(*device);
    for (auto _ : state) {
        const MeshHandle h = renderer->createMesh(mesh, "banc", "");
        benchmark::DoNotOptimize(h);
        renderer->destroyMesh(h);
    }
    renderer.reset();
    device.reset();
}

void BM_CreateMeshLongPolygon(benchmark::State& state) { createAndDestroy(state, longPolygon(100000)); }
void BM_CreateMeshDisc(benchmark::State& state) { createAndDestroy(state, disc(100000)); }
void BM_CreateMeshGrid(benchmark::State& state) { createAndDestroy(state, grid(224)); }  // 100 352 triangles

}  // namespace

BENCHMARK(BM_CreateMeshLongPolygon)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CreateMeshDisc)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CreateMeshGrid)->Unit(benchmark::kMillisecond)->UseRealTime();
