// One viewport click under a headless Engine: over 10 000 cube entities with
// their CPU triangles, and over one grid mesh of a million triangles, at the
// triangle limit (the box answers) and one triangle under it (every triangle
// is tested).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/tools/PickMath.h"
#include "render/Renderer.h"
#include "runtime/Engine.h"

namespace zv {
namespace {

constexpr float kSide = 64.0f;  // the back buffer is kSide x kSide pixels

// The engine is built on the first call and never deleted, so the benchmarks here share one world,
// renderer and editor, and each has to clear the world before it fills it.
Engine& engine() {
    static Engine* instance = [] {
        EngineConfig config;
        config.headless = true;
        config.audio = false;
        config.editor = true;
        config.width = uint32_t(kSide);
        config.height = uint32_t(kSide);
        static const std::filesystem::path root =
            std::filesystem::temp_directory_path() / ("zv_picking_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        config.assetRoot = root;
        config.logFile = (root / "bench.log").string();
        // Registered after the static root is constructed, so at exit this handler runs before
        // that path is destroyed and can still read it.
        std::atexit([] { std::filesystem::remove_all(root); });
        return new Engine(config);
    }();
    return *instance;
}

// A flat grid in the xz plane of columns x rows quads, two triangles each,
// less `drop` triangles at the end.
MeshHandle gridMesh(uint32_t columns, uint32_t rows, uint32_t drop) {
    // Both counts must be above zero, since the positions are divided by them. The grid spans -0.5
    // to 0.5 on x and z, so the entity's scale is its size in world units.
    MeshData data;
    data.vertices.resize(size_t(columns + 1) * (rows + 1));
    for (uint32_t z = 0; z <= rows; ++z)
        for (uint32_t x = 0; x <= columns; ++x) {
            Vertex& v = data.vertices[size_t(z) * (columns + 1) + x];
            v.position = {float(x) / float(columns) - 0.5f, 0, float(z) / float(rows) - 0.5f};
            v.normal = {0, 1, 0};
        }
    for (uint32_t z = 0; z < rows; ++z)
        for (uint32_t x = 0; x < columns; ++x) {
            // Corners a and b lie on row z, c and d on the next row. With 1000 columns, the quad
            // at x = 0, z = 1 has a = 1001, b = 1002, c = 2002, d = 2003. The order a, c, b turns
            // the face towards +y, like the normals.
            const uint32_t a = z * (columns + 1) + x, b = a + 1, c = a + columns + 1, d = c + 1;
            data.indices.insert(data.indices.end(), {a, c, b, b, c, d});
        }
    // Cuts whole triangles from the last quad, in the +x +z corner, far from where the benchmark
    // clicks.
    data.indices.resize(data.indices.size() - size_t(drop) * 3);
    return engine().renderer->createMesh(data, "Grille", "");
}

void lookDownAt(Vec3 point, float height) {
    FlyCamera& camera = engine().camera;
    camera.position = point + Vec3{0, height, 0};
    camera.yaw = 0;
    // Stops 0.001 radian short of straight down: from a height of 30, the centre of the view lands
    // about 0.03 units off the point.
    camera.pitch = -kPi / 2 + 1e-3f;
}

void clickOverTenThousandCubes(benchmark::State& state) {
    Engine& e = engine();
    e.world.clear();
    for (int i = 0; i < 10000; ++i) {
        const Entity cube = e.world.create("Caisse", {float(i % 100) * 2.0f, 0, float(i / 100) * 2.0f});
        e.world.add<MeshRendererComponent>(cube).mesh = e.primitiveMeshes[0];
    }
    e.world.updateTransforms();
    // The cubes stand 2 units apart from 0 to 198 on both axes, so the point (100, 0, 100) is the
    // centre of cube 5050.
    lookDownAt({100, 0, 100}, 30);
    Entity hit = Entity::kNone;
    for (auto _ : state) benchmark::DoNotOptimize(hit = e.editor->pickEntity(kSide / 2, kSide / 2, false));
    if (hit == Entity::kNone) state.SkipWithError("the click hit no cube");
}
BENCHMARK(clickOverTenThousandCubes)->Unit(benchmark::kMicrosecond);

void clickOverAMillionTriangles(benchmark::State& state) {
    Engine& e = engine();
    e.world.clear();
    const uint32_t drop = uint32_t(state.range(0));
    // Kept between runs, as the library may call this function several times to settle its
    // iteration count. The argument indexes the array, so it can only be 0 or 1.
    static MeshHandle meshes[2];
    MeshHandle& mesh = meshes[drop];
    if (!mesh) mesh = gridMesh(1000, 500, drop);
    const size_t indices = e.renderer->tryGetMesh(mesh)->indices.size();
    const Entity grid = e.world.create("Grille", {}, {}, {100, 1, 100});
    e.world.add<MeshRendererComponent>(grid).mesh = mesh;
    e.world.updateTransforms();
    lookDownAt({10, 0, 10}, 20);
    Entity hit = Entity::kNone;
    for (auto _ : state) benchmark::DoNotOptimize(hit = e.editor->pickEntity(kSide / 2, kSide / 2, false));
    if (hit != grid) state.SkipWithError("the click missed the grid");
    // 1000 x 500 quads give 3 000 000 indices, or 2 999 997 with one triangle dropped; the label
    // tells which side of the limit the run was on.
    state.SetLabel(indices >= kPickTriangleIndexLimit ? "box" : "triangles");
    state.counters["triangles"] = double(indices / 3);
}
BENCHMARK(clickOverAMillionTriangles)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zv
