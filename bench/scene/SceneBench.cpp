// Scene save and load against the JSON library alone on the same document:
// 10 000 entities with five components each.
#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "core/Log.h"
#include "ecs/Components.h"
#include "runtime/Engine.h"
#include "runtime/EngineContexts.h"
#include "scene/SceneFile.h"

namespace zv {
namespace {

constexpr int kEntities = 10000;

Engine& engine() {
    static Engine* instance = [] {
        EngineConfig config;
        config.headless = true;
        config.audio = false;
        config.width = 64;
        config.height = 64;
        static const std::filesystem::path root =
            std::filesystem::temp_directory_path() / ("zv_scene_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        config.assetRoot = root;
        config.logFile = (root / "bench.log").string();
        std::atexit([] { std::filesystem::remove_all(root); });
        auto* e = new Engine(config);
        World& w = e->world;
        for (int i = 0; i < kEntities; ++i) {
            const Entity en = w.create("Caisse " + std::to_string(i), {float(i), 1, 0});
            auto& mr = w.add<MeshRendererComponent>(en);
            mr.mesh = e->primitiveMeshes[size_t(i % 5)];
            mr.material = e->defaultMaterial;
            w.add<PointLightComponent>(en).intensity = float(i);
            w.add<RigidBodyComponent>(en).mass = 2;
            w.add<ColliderComponent>(en).radius = 0.25f;
        }
        return e;
    }();
    return *instance;
}

const std::string& sceneText() {
    static const std::string text = serial::saveScene(engine()).dump(2);
    return text;
}

void saveScene(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(serial::saveScene(engine()).dump(2));
}
BENCHMARK(saveScene)->Unit(benchmark::kMillisecond);

void dumpOnly(benchmark::State& state) {
    const nlohmann::json doc = nlohmann::json::parse(sceneText());
    for (auto _ : state) benchmark::DoNotOptimize(doc.dump(2));
}
BENCHMARK(dumpOnly)->Unit(benchmark::kMillisecond);

// The library alone building (here: copying) the same tree, dumping it and
// freeing it: what a save costs without the engine's part.
void copyAndDump(benchmark::State& state) {
    const nlohmann::json doc = nlohmann::json::parse(sceneText());
    for (auto _ : state) {
        const nlohmann::json copy = doc;
        benchmark::DoNotOptimize(copy.dump(2));
    }
}
BENCHMARK(copyAndDump)->Unit(benchmark::kMillisecond);

void loadScene(benchmark::State& state) {
    const std::string& text = sceneText();
    for (auto _ : state) serial::loadScene(engine(), nlohmann::json::parse(text, nullptr, false));
}
BENCHMARK(loadScene)->Unit(benchmark::kMillisecond);

void parseOnly(benchmark::State& state) {
    const std::string& text = sceneText();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text, nullptr, false));
}
BENCHMARK(parseOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv
