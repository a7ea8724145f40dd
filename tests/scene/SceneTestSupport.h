/*
 * Gives scene tests a shared engine context, a scratch folder and a log they can search. The first
 * suite to start creates the folder, opens the log in it and builds the parts; later suites in the
 * same process find them and reuse them. Before each test the world is emptied and the log's
 * length noted, so a test sees its own entities and its own lines. Files in the folder, assets and
 * render settings are not reset, so tests that share the process must use distinct file names or
 * clean up.
 */
#pragma once
// One headless device, renderer and asset manager per test process, wired
// into the scene context the way the Engine wires its own, and the log lines
// they write.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "assets/AssetManager.h"
#include "assets/PrimitiveMeshes.h"
#include "core/Files.h"
#include "core/FlyCamera.h"
#include "core/Log.h"
#include "core/RenderSettings.h"
#include "ecs/World.h"
#include "navigation/Navigation.h"
#include "render/Renderer.h"
#include "rhi/vulkan/Device.h"
#include "scene/Context.h"

namespace zv::test {

// What scene documents reach of an engine, and nothing more.
struct SceneParts {
    explicit SceneParts(const std::filesystem::path& root)
        : device(rhi::Device::create({nullptr, false, false, 64, 64, {}})),
          renderer(std::make_unique<Renderer>(*device)),
          assets(std::make_unique<AssetManager>(renderer.get(), root)),
          context{world, assets.get(), renderer.get(), renderSettings, camera, navigation, {}, {}, {}, {}} {
        context.primitiveMeshes[0] = renderer->createMesh(makeCubeMesh({1, 1, 1}), "Cube", "");
        context.primitiveMeshes[1] = renderer->createMesh(makeSphereMesh(0.5f, 64, 32), "Sphère", "");
        context.primitiveMeshes[2] = renderer->createMesh(makePlaneMesh(1, 1, 1), "Plan", "");
        context.primitiveMeshes[3] = renderer->createMesh(makeCylinderMesh(0.5f, 1, 48), "Cylindre", "");
        context.primitiveMeshes[4] = renderer->createMesh(makeTorusMesh(0.5f, 0.18f, 96, 32), "Tore", "");
        Material defaults;
        defaults.name = "Défaut";
        defaults.baseColor = {0.8f, 0.8f, 0.8f, 1.0f};
        context.defaultMaterial = renderer->createMaterial(defaults);
    }

    // Members are initialised in this order, whatever the constructor's list says: the renderer
    // needs the device, the assets need the renderer, and the context is built from everything
    // above it. Keep the context last.
    std::unique_ptr<rhi::Device> device;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<AssetManager> assets;
    World world;
    RenderSettings renderSettings;
    FlyCamera camera;
    NavSettings navigation;
    serial::SceneContext context;
};

class SceneEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // GoogleTest calls this once for each suite deriving from the fixture; the early return
        // keeps a second suite from wiping the folder and building another device.
        if (s_parts) return;
        s_root = std::filesystem::temp_directory_path() / ("zv_scene_" + std::to_string(::getpid()));
        std::filesystem::remove_all(s_root);
        std::filesystem::create_directories(s_root);
        s_logPath = s_root / "scene.log";  // removed with the folder
        // Opened before the parts are built, so what their construction logs lands in this file
        // too.
        openLog(s_logPath.string().c_str());
        s_parts = new SceneParts(s_root);
        std::atexit([] { std::filesystem::remove_all(s_root); });
    }
    void SetUp() override {
        engine().world.clear();
        // Measured after the clear, so anything logged while emptying the world stays out of
        // `logged()`.
        m_logStart = readFileToString(s_logPath).size();
    }

    static serial::SceneContext& engine() { return s_parts->context; }
    static const std::filesystem::path& root() { return s_root; }
    // What was logged since the test began.
    std::string logged() const { return readFileToString(s_logPath).substr(m_logStart); }
    // Counts matches that do not overlap, since the search resumes after the whole match: "aa" is
    // found twice in "aaaa". `part` must not be empty, or the search would never move on.
    static size_t count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
        return n;
    }

    static inline SceneParts* s_parts = nullptr;  // lives until the process ends
    static inline std::filesystem::path s_root;
    static inline std::filesystem::path s_logPath;
    size_t m_logStart = 0;
};

}  // namespace zv::test
