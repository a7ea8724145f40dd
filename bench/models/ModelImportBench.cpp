// Model import: the reader's parse of a file against the building of our
// Model from the parsed result (checks, meshes, materials, nodes, skins,
// clips, bounds), and a second load served by the cache.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include <assimp/scene.h>
#include <tiny_gltf.h>
#include <assimp/Importer.hpp>

#include "assets/AssetManager.h"
#include "assets/FbxImport.h"
#include "assets/GltfImport.h"
#include "assets/Model.h"
#include "assets/ModelResources.h"
#include "core/Files.h"
#include "core/Log.h"
#include "support/TestDataDir.h"

namespace zv {
namespace {

const std::filesystem::path kModels = test::testDataDir() / "models";

// Takes everything and keeps nothing: the cost measured is the import's own.
class NullResources final : public ModelResources {
public:
    MeshHandle createMesh(const MeshData& data, const std::string&, const std::string&) override {
        benchmark::DoNotOptimize(data.vertices.data());
        return {++m_next, 1};
    }
    MeshHandle findMesh(const std::string&) override { return {}; }
    bool hasMesh(MeshHandle) const override { return true; }
    MaterialHandle createMaterial(const Material&) override { return {++m_next, 1}; }
    rhi::TextureHandle createTexture(const TextureSource&) override { return {}; }

private:
    uint32_t m_next = 0;
};

// Log lines go to a file, not the benchmark's console. Without the shared
// test data a case is skipped with the reason, unless it is required (CI).
void quiet() {
    static const bool opened = [] {
        openLog((std::filesystem::temp_directory_path() / "zv_models_bench.log").string().c_str());
        return true;
    }();
    (void)opened;
}

bool ready(benchmark::State& state) {
    quiet();
    if (test::testDataPresent()) return true;
    static const std::string reason = "test data not found at " + test::testDataDir().string();
    if (test::testDataRequired()) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        std::exit(1);
    }
    state.SkipWithError(reason.c_str());
    return false;
}

void BM_GltfParse(benchmark::State& state, const char* file) {
    if (!ready(state)) return;
    for (auto _ : state) {
        tinygltf::Model data;
        benchmark::DoNotOptimize(detail::parseGltfFile(kModels / file, data));
    }
}

void BM_GltfBuild(benchmark::State& state, const char* file) {
    if (!ready(state)) return;
    tinygltf::Model data;
    if (!detail::parseGltfFile(kModels / file, data)) state.SkipWithError("unreadable");
    NullResources resources;
    for (auto _ : state) benchmark::DoNotOptimize(detail::buildGltfModel(data, kModels / file, resources, file).get());
}

void BM_AssimpParse(benchmark::State& state, const char* file) {
    if (!ready(state)) return;
    for (auto _ : state) {
        Assimp::Importer importer;
        benchmark::DoNotOptimize(detail::readFbxScene(importer, kModels / file));
    }
}

void BM_AssimpBuild(benchmark::State& state, const char* file) {
    if (!ready(state)) return;
    Assimp::Importer importer;
    const aiScene* scene = detail::readFbxScene(importer, kModels / file);
    if (!scene) state.SkipWithError("unreadable");
    NullResources resources;
    for (auto _ : state) benchmark::DoNotOptimize(detail::buildFbxModel(*scene, kModels / file, resources, file).get());
}

void BM_CachedModel(benchmark::State& state) {
    if (!ready(state)) return;
    const auto root = std::filesystem::temp_directory_path() / "zv_bench_models";
    std::filesystem::create_directories(root / "personnages");
    std::filesystem::copy_file(kModels / "FBX/spider.fbx", root / "personnages/araignee.fbx",
                               std::filesystem::copy_options::overwrite_existing);
    AssetManager assets(std::make_unique<NullResources>(), root);
    const std::string path = "personnages/araignee.fbx";
    if (!assets.getModel(path)) state.SkipWithError("model did not load");
    for (auto _ : state) benchmark::DoNotOptimize(assets.getModel(path).get());
}

// The largest valid test models of each reader: by file size and by geometry.
// One OBJ face of 100 000 corners on a line, imported in full.
void BM_ObjOneLongFace(benchmark::State& state) {
    quiet();
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "zv_bench_long_face.obj";
    std::string text, face = "f";
    for (int i = 0; i < 100000; ++i) {
        text += fmt::format("v {} 0 0\n", i);
        face += fmt::format(" {}", i + 1);
    }
    writeTextFile(file, text + face + "\n");
    NullResources resources;
    for (auto _ : state) benchmark::DoNotOptimize(loadFbxModel(file, resources, "long.obj"));
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

BENCHMARK(BM_ObjOneLongFace)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GltfParse, box_embedded, "glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf");
BENCHMARK_CAPTURE(BM_GltfBuild, box_embedded, "glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf");
BENCHMARK_CAPTURE(BM_GltfParse, morph_primitives, "glTF2/MorphPrimitivesTest/glTF/MorphPrimitivesTest.gltf");
BENCHMARK_CAPTURE(BM_GltfBuild, morph_primitives, "glTF2/MorphPrimitivesTest/glTF/MorphPrimitivesTest.gltf");
BENCHMARK_CAPTURE(BM_AssimpParse, embedded_box_fbx, "FBX/embedded_ascii/box.FBX");
BENCHMARK_CAPTURE(BM_AssimpBuild, embedded_box_fbx, "FBX/embedded_ascii/box.FBX");
BENCHMARK_CAPTURE(BM_AssimpParse, spider_fbx, "FBX/spider.fbx");
BENCHMARK_CAPTURE(BM_AssimpBuild, spider_fbx, "FBX/spider.fbx");
BENCHMARK_CAPTURE(BM_AssimpParse, spider_obj, "OBJ/spider.obj");
BENCHMARK_CAPTURE(BM_AssimpBuild, spider_obj, "OBJ/spider.obj");
BENCHMARK(BM_CachedModel);

}  // namespace
}  // namespace zv
