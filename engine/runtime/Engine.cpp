#include "runtime/Engine.h"

#include <unistd.h>

#include <lua.hpp>

#include "animation/AnimationCallbacks.h"
#include "assets/AssetManager.h"
#include "assets/PrimitiveMeshes.h"
#include "assets/TexturePipeline.h"
#include "audio/AudioSystem.h"
#include "autotest/Autotest.h"
#include "core/Files.h"
#include "core/JobSystem.h"
#include "core/Log.h"
#include "core/RenderOverrides.h"
#include "ecs/Components.h"
#include "editor/Editor.h"
#include "game/GameFlow.h"
#include "gameplay/GameplaySystems.h"
#include "navigation/Navigation.h"
#include "net/Network.h"
#include "physics/Physics.h"
#include "platform/CrashHandler.h"
#include "platform/FatalDialog.h"
#include "platform/UserFolder.h"
#include "platform/Window.h"
#include "render/Renderer.h"
#include "render/terrain/TerrainSystem.h"
#include "rhi/vulkan/Device.h"
#include "script/ScriptSystem.h"
#include "ui/UiSystem.h"

namespace zv {
namespace {

// Beside the executable as on every platform, unless that folder cannot be
// written (an installed game): then in the user's folder.
std::filesystem::path chooseLogPath(const std::string& name) {
    const std::string file = name.empty() ? "Zorvan.log" : name;
    if (::access(executableDirectory().c_str(), W_OK) == 0) return executableDirectory() / file;
    const std::filesystem::path base = roamingAppDataFolder();
    if (base.empty()) return executableDirectory() / file;
    std::error_code ec;
    std::filesystem::create_directories(base / "Zorvan", ec);
    return base / "Zorvan" / file;
}

}  // namespace

Engine::Engine(const EngineConfig& cfg) : config(cfg) {
    logPath = chooseLogPath(config.logFile);
    openLog(logPath.c_str());
    log(LogLevel::Info, "Zorvan {} — démarrage", kEngineVersion);
    for (const std::string& warning : config.warnings) log(LogLevel::Warn, warning);
    // The capture is taken on the last frame of a rendering run only.
    if (!config.screenshotPath.empty() && config.server)
        log(LogLevel::Warn, "--screenshot : un serveur dédié ne rend aucune image, {} ne sera pas écrit",
            pathToUtf8(config.screenshotPath));
    else if (!config.screenshotPath.empty() && config.frames == 0)
        log(LogLevel::Warn, "--screenshot : sans --frames il n'y a pas de dernière image, {} ne sera pas écrit",
            pathToUtf8(config.screenshotPath));
    // Nobody can answer a dialog on a server or under the self-test.
    installFatalDialog(!config.headless && !config.autotest);

    jobs = std::make_unique<JobSystem>(0);
    log(LogLevel::Info, "Système de tâches : {} threads ouvriers", jobs->workerCount());

    window = createWindow({config.title, config.width, config.height, true, config.headless});
    device = rhi::Device::create({window.get(), config.validation, config.vsync, static_cast<uint32_t>(config.width),
                                  static_cast<uint32_t>(config.height)});
    renderer = std::make_unique<Renderer>(*device);
    renderer->jobs = jobs.get();

    primitiveMeshes[0] = renderer->createMesh(makeCubeMesh({1, 1, 1}), "Cube", "");
    primitiveMeshes[1] = renderer->createMesh(makeSphereMesh(0.5f, 64, 32), "Sphère", "");
    primitiveMeshes[2] = renderer->createMesh(makePlaneMesh(1, 1, 1), "Plan", "");
    primitiveMeshes[3] = renderer->createMesh(makeCylinderMesh(0.5f, 1, 48), "Cylindre", "");
    primitiveMeshes[4] = renderer->createMesh(makeTorusMesh(0.5f, 0.18f, 96, 32), "Tore", "");
    Material defaults;
    defaults.name = "Défaut";
    defaults.baseColor = {0.8f, 0.8f, 0.8f, 1.0f};
    defaultMaterial = renderer->createMaterial(defaults);

    const std::filesystem::path root =
        config.assetRoot.empty() ? executableDirectory() / "assets" : config.assetRoot;
    assets = std::make_unique<AssetManager>(renderer.get(), root);
    // Compression also needs the device to take block-compressed formats.
    configureTexturePipeline({!config.noTextureCompression && device->supportsBlockCompression(),
                              root / ".cache" / "textures", jobs.get()});
    log(LogLevel::Info, "Ressources : {}", pathToUtf8(root));

    if (project.load(assets->resolvePath("project.zvproject")))
        log(LogLevel::Info, "Projet : {} {}", project.name, project.version);

    PhysicsSettings physicsSettings;
    physicsSettings.meshes = [this](MeshHandle mesh) -> std::optional<CollisionMesh> {
        const GpuMesh* m = renderer->tryGetMesh(mesh);
        if (!m) return std::nullopt;
        return CollisionMesh{m->positions, m->indices, m->bounds};
    };
    physics = std::make_unique<Physics>(std::move(physicsSettings));
    audio = std::make_unique<AudioSystem>(*assets, config.audio && !config.headless);
    scripts = std::make_unique<ScriptSystem>(*this);
    navigation = std::make_unique<Navigation>(*this);
    network = std::make_unique<Network>(*this);
    terrain = std::make_unique<TerrainSystem>(*this);
    // The terrain lives below the asset manager and reaches it through these.
    terrain->layerTexture = [this](const std::string& path) { return assets->getTexture(path, true); };
    terrain->assetRoot = [this] { return assets->root(); };
    ui = std::make_unique<UiSystem>(*this);
    gameFlow = std::make_unique<GameFlow>(*this);
    gameplay = std::make_unique<GameplaySystems>(*this);
    gameFlow->loadSettings();

    setAnimationEventCallback([this](Entity entity, const std::string& event) {
        if (!playing) return;
        scripts->callEntityFunction(entity, "on_anim_event", [&](lua_State* L) {
            lua_pushlstring(L, event.data(), event.size());
            return 1;
        });
        scripts->callFunctionArgs("on_anim_event", [&](lua_State* L) {
            pushEntity(L, entity);
            lua_pushlstring(L, event.data(), event.size());
            return 2;
        });
    });
    audio->lineOfSightBlocked = [this](Vec3 from, Vec3 to, Entity target) {
        const float d = length(to - from);
        if (d < 0.5f) return false;  // too close to be hidden
        RaycastHit hit;
        if (!physics->raycast(from, (to - from) * (1.0f / d), d - 0.3f, hit, target, 0xFFFF)) return false;
        if (hit.entity == target) return false;
        return !world.has<CharacterControllerComponent>(hit.entity);  // characters hide nothing
    };
    setAnimationRaycast([this](Vec3 origin, Vec3 direction, float maxDistance, Vec3& point, Vec3& normal) {
        RaycastHit hit;
        if (!physics->raycast(origin, direction, maxDistance, hit, Entity::kNone, 0xFFFF)) return false;
        point = hit.point;
        normal = hit.normal;
        return true;
    });

    if (!config.headless || config.autotest) {
        const std::filesystem::path userDir = gameFlow->userDataDir();
        CrashHandler::install(userDir.empty() ? userDir : userDir / "plantages",
                              project.present ? project.name : config.title, !config.headless && !config.autotest,
                              logPath);
    }

    editor = std::make_unique<Editor>(*this, config.editor);
    if (config.autotest) autotest = std::make_unique<Autotest>();
}

Engine::~Engine() {
    setAnimationEventCallback({});
    setAnimationRaycast({});
    device->waitIdle();
    shutdownTexturePipeline();
    network.reset();
    gameplay.reset();
    editor.reset();
    if (audio) audio->stopAll(world);
    scripts.reset();
    audio.reset();
    if (physics) physics->clear(world);
    physics.reset();
    autotest.reset();
    world.clear();
    assets.reset();
    if (captureBuffer) device->destroy(captureBuffer);
    captureBuffer = {};
    renderer.reset();
    device.reset();
    window.reset();
    jobs.reset();
    log(LogLevel::Info, "Arrêt propre.");
    closeLog();
}

void Engine::resetSceneSystems() {
    gameplay->dialogue.stop();
    gameplay->ai.reset();
    gameplay->streaming.reset();
    navigation->resetAgents(world);
    physics->clear(world);
    audio->stopAll(world);
    scripts->clearInstances();
}

void Engine::applyRenderOverrides() { zv::applyRenderOverrides(config.overrides, renderSettings, camera); }

}  // namespace zv
