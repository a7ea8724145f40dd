// Scene save and load against the JSON library alone on the same document:
// 10 000 entities with five components each. Then a parent chain a hundred
// thousand links deep, loaded, played, saved, and a glTF model whose nodes
// make a chain as deep.
#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>

#include "assets/Model.h"
#include "core/Log.h"
#include "ecs/Components.h"
#include "render/Renderer.h"
#include "runtime/Engine.h"
#include "runtime/EngineContexts.h"
#include "scene/SceneFile.h"

namespace zv {
namespace {

constexpr int kEntities = 10000;

// Builds the engine on first use and hands the same one to every case, so whatever scene one case
// leaves behind is what the next finds. The instance is never deleted, so its destructor does not
// run at exit.
Engine& engine() {
    static Engine* instance = [] {
        EngineConfig config;
        config.headless = true;
        config.audio = false;
        config.editor = true;  // play mode keeps the edited scene
        config.width = 64;
        config.height = 64;
        // Static so that the captureless exit handler below can name it. It is constructed before
        // that handler is registered, and exit work runs in reverse order, so the path still
        // exists when the directory is removed. The process id keeps concurrent runs apart.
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
            // Cycles through the first five primitive meshes: entity 7 gets mesh 2, and also x = 7
            // and light intensity 7, so the saved values differ between entities.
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

// Saved once, at the first call, and kept. That call has to come before chainText() clears the
// world, or the text would describe the chain instead of the boxes.
const std::string& sceneText() {
    static const std::string text = serial::saveScene(engine()).dump(2);
    return text;
}

void saveScene(benchmark::State& state) {
    // Times both halves of a save, building the document and printing it. The indent of 2 matches
    // dumpOnly and copyAndDump, so the figures can be subtracted.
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
        // Declared inside the loop so that freeing the tree is timed along with the copy and the
        // dump.
        const nlohmann::json copy = doc;
        benchmark::DoNotOptimize(copy.dump(2));
    }
}
BENCHMARK(copyAndDump)->Unit(benchmark::kMillisecond);

void loadScene(benchmark::State& state) {
    const std::string& text = sceneText();
    // Parsing is inside the timing, so the engine's share is this figure less parseOnly's. The
    // false argument makes malformed text give a discarded value instead of an exception.
    for (auto _ : state) serial::loadScene(engine(), nlohmann::json::parse(text, nullptr, false));
}
BENCHMARK(loadScene)->Unit(benchmark::kMillisecond);

void parseOnly(benchmark::State& state) {
    const std::string& text = sceneText();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text, nullptr, false));
}
BENCHMARK(parseOnly)->Unit(benchmark::kMillisecond);

constexpr size_t kChainLinks = 100000;

// Registered after the benchmarks above: these replace the engine's scene.
const std::string& chainText() {
    static const std::string text = [] {
        World& w = engine().world;
        w.clear();
        std::vector<std::pair<Entity, Entity>> links;
        Entity previous = Entity::kNone;
        // The bound is inclusive: 100001 entities give 100000 links, since the first one has no
        // parent.
        for (size_t i = 0; i <= kChainLinks; ++i) {
            const Entity e = w.create("Maillon " + std::to_string(i), {0, 1, 0});
            // Pairs are child first, then parent: the second entity is linked to the first. They
            // are collected here and handed over in a single setParents call.
            if (previous != Entity::kNone) links.emplace_back(e, previous);
            previous = e;
        }
        w.setParents(links);
        return serial::saveScene(engine()).dump(2);
    }();
    return text;
}

void deepChainLoad(benchmark::State& state) {
    // Parsed ahead of the loop, unlike in loadScene, so only the engine's work on the document is
    // timed.
    const nlohmann::json doc = nlohmann::json::parse(chainText());
    for (auto _ : state) serial::loadScene(engine(), doc);
}
BENCHMARK(deepChainLoad)->Unit(benchmark::kMillisecond);

void deepChainSave(benchmark::State& state) {
    // Loads the chain explicitly, so the case does not depend on which others ran before it under
    // a filter.
    serial::loadScene(engine(), nlohmann::json::parse(chainText()));
    for (auto _ : state) benchmark::DoNotOptimize(serial::saveScene(engine()).dump(2));
}
BENCHMARK(deepChainSave)->Unit(benchmark::kMillisecond);

// Enters play (the edited scene kept as text) and stops it (the scene read back).
void deepChainPlayAndStop(benchmark::State& state) {
    serial::loadScene(engine(), nlohmann::json::parse(chainText()));
    for (auto _ : state) {
        engine().startPlay(false);
        engine().stopPlay();
    }
}
BENCHMARK(deepChainPlayAndStop)->Unit(benchmark::kMillisecond);

const std::filesystem::path& chainModel() {
    static const std::filesystem::path file = [] {
        nlohmann::json nodes = nlohmann::json::array();
        for (size_t i = 0; i < kChainLinks; ++i) {
            nodes.push_back({{"name", "n" + std::to_string(i)}});
            // Each node lists the next as its only child and the last has none, so 100000 nodes
            // make 99999 links. The braces around the index build a one-element array, as glTF
            // expects.
            if (i + 1 < kChainLinks) nodes.back()["children"] = {i + 1};
        }
        const nlohmann::json doc = {{"asset", {{"version", "2.0"}}}, {"scenes", {{{"nodes", {0}}}}}, {"nodes", nodes}};
        const std::filesystem::path path = engine().config.assetRoot / "models" / "chaine.gltf";
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the path is returned to a reader.
        std::ofstream(path) << doc.dump();
        return path;
    }();
    return file;
}

void deepModelImport(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(loadModel(chainModel(), *engine().renderer, "models/chaine.gltf"));
}
BENCHMARK(deepModelImport)->Unit(benchmark::kMillisecond);

// The scene's one entity builds the model's node chain (the import itself is cached).
void deepModelInstantiate(benchmark::State& state) {
    // Called only to make sure the file exists when deepModelImport has been filtered out; the
    // scene below names it by its path relative to the asset root.
    chainModel();
    const nlohmann::json doc = {{"format", "zorvan-scene"},
                                {"entities", {{{"uid", 1}, {"name", "Chaîne"}, {"components", {{"Model", {{"path", "models/chaine.gltf"}}}}}}}}};
    for (auto _ : state) serial::loadScene(engine(), doc);
}
BENCHMARK(deepModelInstantiate)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv
