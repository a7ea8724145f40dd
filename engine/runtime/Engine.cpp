/*
 * Builds the engine's systems in one constructor, takes them down in one destructor, and makes the
 * callback tables through which the game flow, the interface and hot reload reach the rest.
 * Construction order matters wherever a system takes a pointer or reference at once: jobs come
 * before the device, the device before the renderer, the renderer before the assets, and the
 * interface before the game flow. Where a system needs one made later, it gets a lambda that
 * captures the engine and looks the member up when called. Such a lambda must not run before its
 * target exists, unless it tests for null. Shared state such as the world, the project, playing
 * and cursorLocked stays in the Engine and is read through these lambdas.
 */
#include "runtime/Engine.h"

#include <algorithm>

#include <unistd.h>

#include <imgui.h>
#include <lua.hpp>

#include "animation/AnimationCallbacks.h"
#include "assets/AssetManager.h"
#include "assets/Model.h"
#include "assets/PrimitiveMeshes.h"
#include "assets/TexturePipeline.h"
#include "audio/AudioSystem.h"
#include "autotest/Autotest.h"
#include "core/Files.h"
#include "core/JobSystem.h"
#include "core/Log.h"
#include "core/NetAddress.h"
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
#include "platform/StopSignal.h"
#include "platform/UserFolder.h"
#include "platform/Window.h"
#include "render/Renderer.h"
#include "render/terrain/TerrainData.h"
#include "render/terrain/TerrainSystem.h"
#include "rhi/vulkan/Device.h"
#include "runtime/EngineContexts.h"
#include "scene/Prefab.h"
#include "script/LuaJson.h"
#include "script/ScriptArgs.h"
#include "script/ScriptSystem.h"
#include "ui/Localization.h"
#include "ui/UiSystem.h"

namespace zv {
namespace {

// What one back-buffer pixel costs in the targets sized like the back buffer
// (Renderer::ensureTargets, ensureOptionalTargets, ensureSceneOpaque, and the
// capture): 4x MSAA colour RGBA16F 32 and depth 16, resolved depth 4, two scene
// colours 16, the bloom chain under 3, three SSAO RG16F 12, post effects 8, the
// refraction copy 8, the back buffer 4 and its read-back 4. The MSAA colour is
// the largest alone.
constexpr uint32_t kTargetBytesPerPixel = 107;
// The MSAA colour alone: 4 samples of 8 bytes each. At 1920x1080 that is 66 355 200 bytes, out of
// 221 875 200 for the 107 bytes of all targets. Change both constants together when a target is
// added or its format changes.
constexpr uint32_t kLargestTargetBytesPerPixel = 32;

// Beside the executable as on every platform, unless that folder cannot be
// written (an installed game): then in the user's folder.
std::filesystem::path chooseLogPath(const std::string& name) {
    const std::string file = name.empty() ? "Zorvan.log" : name;
    // Asks the system whether this process may write in the folder, without creating a file there.
    if (::access(executableDirectory().c_str(), W_OK) == 0) return executableDirectory() / file;
    const std::filesystem::path base = roamingAppDataFolder();
    if (base.empty()) return executableDirectory() / file;
    // With an error_code, a folder that cannot be created raises no exception here; the path is
    // returned either way.
    std::error_code ec;
    std::filesystem::create_directories(base / "Zorvan", ec);
    return base / "Zorvan" / file;
}

// What a ragdoll needs of the model an animator shows: each node's parent and
// whether it is a bone (a joint of some skin; every node of a model without skins).
std::optional<RagdollSkeleton> ragdollSkeleton(const World& world, Entity e) {
    // No animator, or an animator without a model yet, gives nullopt rather than an empty
    // skeleton.
    const AnimatorComponent* a = world.tryGet<AnimatorComponent>(e);
    if (!a || !a->model) return std::nullopt;
    const Model& model = *a->model;
    RagdollSkeleton s;
    // parents and bones are both indexed by node, so they must keep the length and order of
    // model.nodes.
    s.parents.reserve(model.nodes.size());
    for (const ModelNode& n : model.nodes) s.parents.push_back(n.parent);
    // Starts from the answer for a model without skins, then the loops below mark joints. With 4
    // nodes and one skin whose joints are 1 and 2, bones goes from 0,0,0,0 to 0,1,1,0; without
    // skins it stays 1,1,1,1. A joint shared by two skins is simply marked twice, and an index
    // outside the nodes is skipped.
    s.bones.assign(model.nodes.size(), model.skins.empty() ? 1 : 0);
    for (const ModelSkin& skin : model.skins)
        for (const int32_t j : skin.joints)
            if (j >= 0 && size_t(j) < s.bones.size()) s.bones[size_t(j)] = 1;
    return s;
}

}  // namespace

// The steps run in dependency order: log and signals, checks of the configuration, jobs, window,
// device, renderer, assets and project, then the systems of the game, and the editor near the end.
// Before moving a line, look at what its arguments dereference at once and what they merely
// capture for later.
Engine::Engine(const EngineConfig& cfg) : config(cfg) {
    logPath = chooseLogPath(config.logFile);
    openLog(logPath.c_str());
    // Before the window's library starts, so that it leaves these signals to us.
    installStopSignals();
    log(LogLevel::Info, "Zorvan {} — démarrage", kEngineVersion);
    // The log may have been opened under another name than the one asked for. logPath must follow
    // it, because the crash handler is given logPath further down.
    if (const std::string opened = logFilePath(); !opened.empty() && opened != logPath.string()) {
        log(LogLevel::Info, "Journal : {} est utilisé par un autre processus, celui-ci écrit dans {}",
            pathToUtf8(logPath), opened);
        logPath = opened;
    }
    // These came in with the configuration, before there was a log to write them to.
    for (const std::string& warning : config.warnings) log(LogLevel::Warn, warning);
    // The self-test never reads or writes the player's saves, settings or achievements.
    if (config.autotest) temporaryUserFolder = std::make_unique<TemporaryUserFolder>();
    // A project named on the command line must be a folder that exists: the
    // engine never creates folders where a command-line value points.
    std::error_code rootError;
    // The error_code form does not throw, so a path that cannot be examined counts as missing. An
    // empty assetRoot passes: it selects the assets folder beside the executable.
    if (!config.assetRoot.empty() && !std::filesystem::is_directory(config.assetRoot, rootError))
        fatalError(fmt::format("Projet introuvable : {}", pathToUtf8(config.assetRoot)), __FILE__, __LINE__);
    // The capture is taken on the last frame of a rendering run only.
    if (!config.screenshotPath.empty() && config.server)
        log(LogLevel::Warn, "--screenshot : un serveur dédié ne rend aucune image, {} ne sera pas écrit",
            pathToUtf8(config.screenshotPath));
    else if (!config.screenshotPath.empty() && config.frames == 0)
        log(LogLevel::Warn, "--screenshot : sans --frames il n'y a pas de dernière image, {} ne sera pas écrit",
            pathToUtf8(config.screenshotPath));
    // Nobody can answer a dialog on a server or under the self-test.
    installFatalDialog(!config.headless && !config.autotest);

    // Made before everything that queues work on it: the font build, the renderer, the texture
    // pipeline, navigation and the terrain all receive this object. For the same reason the
    // destructor releases it after the font build.
    jobs = std::make_unique<JobSystem>(0);
    log(LogLevel::Info, "Système de tâches : {} threads ouvriers", jobs->workerCount());
    // Needs nothing of what follows: overlaps the device and the renderer.
    if (!config.server) fontBuild = std::make_unique<GuiFontBuild>(*jobs);

    window = createWindow({config.title, config.width, config.height, true, config.headless});
    const std::filesystem::path cacheFolder = engineCacheFolder();
    rhi::DeviceDesc deviceDesc;
    deviceDesc.window = window.get();
    deviceDesc.validation = config.validation;
    deviceDesc.vsync = config.vsync;
    deviceDesc.width = static_cast<uint32_t>(config.width);
    deviceDesc.height = static_cast<uint32_t>(config.height);
    deviceDesc.targetBytesPerPixel = kTargetBytesPerPixel;
    deviceDesc.largestTargetBytesPerPixel = kLargestTargetBytesPerPixel;
    // Without a cache folder the path stays empty, instead of becoming a bare "pipelines.bin"
    // relative to the working directory.
    deviceDesc.pipelineCacheFile = cacheFolder.empty() ? std::filesystem::path() : cacheFolder / "pipelines.bin";
    device = rhi::Device::create(deviceDesc);
    // The back buffer never exceeds the GPU's largest image, nor a window the
    // windowing limit; off screen, its targets also stay within the GPU's memory.
    const uint32_t side =
        config.headless ? device->maxImageSide() : std::min(device->maxImageSide(), uint32_t(kMaxWindowSide));
    // The size as the side limit alone would cut it, each side separately: 20000x1000 with a limit
    // of 16384 gives 16384x1000, so the proportions are not kept.
    const uint32_t sideWidth = std::min(static_cast<uint32_t>(config.width), side);
    const uint32_t sideHeight = std::min(static_cast<uint32_t>(config.height), side);
    // Off screen the device may have gone below the side limit to fit its targets in memory, so
    // the message reports the size it really took and the memory it counted with, shifted by 20
    // bits from bytes to Mio. The other branch knows the side limit alone and reports the size
    // computed here.
    if (config.headless && (device->width() != sideWidth || device->height() != sideHeight))
        log(LogLevel::Warn,
            "--size : valeur hors limites « {}x{} », ramenée à {}x{} (mémoire graphique pour les cibles de rendu : {} Mio)",
            config.width, config.height, device->width(), device->height(), device->targetMemory() >> 20);
    else if (static_cast<uint32_t>(config.width) > side || static_cast<uint32_t>(config.height) > side)
        log(LogLevel::Warn, "--size : valeur hors limites « {}x{} », ramenée à {}x{} (plus grand côté possible : {})",
            config.width, config.height, sideWidth, sideHeight, side);
    // Holds a reference to the device, hence its release before the device in the destructor.
    renderer = std::make_unique<Renderer>(*device, jobs.get());

    // The index is the identity of a primitive: the array is handed as it is to the scene code by
    // sceneContext, so the order must stay the one given beside primitiveMeshes in the header.
    primitiveMeshes[0] = renderer->createMesh(makeCubeMesh({1, 1, 1}), "Cube", "");
    primitiveMeshes[1] = renderer->createMesh(makeSphereMesh(0.5f, 64, 32), "Sphère", "");
    primitiveMeshes[2] = renderer->createMesh(makePlaneMesh(1, 1, 1), "Plan", "");
    primitiveMeshes[3] = renderer->createMesh(makeCylinderMesh(0.5f, 1, 48), "Cylindre", "");
    primitiveMeshes[4] = renderer->createMesh(makeTorusMesh(0.5f, 0.18f, 96, 32), "Tore", "");
    Material defaults;
    defaults.name = "Défaut";
    defaults.baseColor = {0.8f, 0.8f, 0.8f, 1.0f};
    // Must exist before the script system below, whose context copies the handle when it is built.
    defaultMaterial = renderer->createMaterial(defaults);

    // terrainAssetRoot in EngineContexts.cpp repeats this rule for the time before the terrain
    // system is wired; the two must change together.
    const std::filesystem::path root =
        config.assetRoot.empty() ? executableDirectory() / "assets" : config.assetRoot;
    assets = std::make_unique<AssetManager>(renderer.get(), root);
    // Compression also needs the device to take block-compressed formats.
    configureTexturePipeline({!config.noTextureCompression && device->supportsBlockCompression(),
                              root / ".cache" / "textures", jobs.get()});
    log(LogLevel::Info, "Ressources : {}", pathToUtf8(root));

    // Needs the asset manager to find the file. A load that returns false does not stop the start:
    // the reason, if there is one, is kept in projectRefusal and the engine goes on with the
    // project as it stands.
    if (project.load(assets->resolvePath("project.zvproject"), &projectRefusal))
        log(LogLevel::Info, "Projet : {} {}", project.name, project.version);

    PhysicsSettings physicsSettings;
    // Looks the mesh up in the renderer at each request, so physics needs no renderer of its own.
    // A handle that the renderer does not know gives nullopt.
    physicsSettings.meshes = [this](MeshHandle mesh) -> std::optional<CollisionMesh> {
        const GpuMesh* m = renderer->tryGetMesh(mesh);
        if (!m) return std::nullopt;
        return CollisionMesh{m->positions, m->indices, m->bounds};
    };
    physicsSettings.skeleton = ragdollSkeleton;
    physics = std::make_unique<Physics>(std::move(physicsSettings));
    // The object is made even when sound is off or the run is headless, with the flag telling it
    // so: the callbacks in this file use audio without testing it.
    audio = std::make_unique<AudioSystem>(*assets, config.audio && !config.headless);
    // Navigation, the network, the terrain, the interface, the game flow, gameplay and the editor
    // do not exist yet. What the scripts need of them goes through lambdas that read the member
    // when called, or through the pointers filled in near the end of this constructor. The world
    // is bound directly, being a member of the Engine itself.
    scripts = std::make_unique<ScriptSystem>(ScriptContext{
        .world = world,
        .assets = *assets,
        .physics = physics.get(),
        .audio = audio.get(),
        .contacts = &physics->contacts,
        .userFolder = [this] { return gameFlow ? gameFlow->userDataDir() : std::filesystem::path(); },
        .loadScene = [this](const std::string& path, bool showLoading) {
            // Lets a script learn of a wrong path at once. True means that the path resolved and
            // the request went to the game flow, not that the scene has loaded.
            if (assets->resolvePath(path).empty()) return false;
            gameFlow->loadScene(path, showLoading);
            return true;
        },
        .quit = [this] { gameFlow->quit(); },
        .setPaused = [this](bool paused) { gameFlow->setPaused(paused); },
        .paused = [this] { return gameFlow->paused; },
        .goToMainMenu = [this] { gameFlow->goToMainMenu(); },
        .openSettings = [this] { gameFlow->openSettings(); },
        .scenePath = [this] { return scenePath.empty() ? std::string() : assets->relativePath(scenePath); },
        .clock = [this] { return time; },
        .material = [this](MaterialHandle m) { return renderer->getMaterial(m); },
        .createMaterial = [this](const Material& m) { return renderer->createMaterial(m); },
        .defaultMaterial = defaultMaterial,
        .instantiatePrefab = [this](const std::string& path, Vec3 position) {
            // sceneContext reads navigation->settings, and navigation is made further down: this
            // must not be called before then. The context is rebuilt for each call.
            serial::SceneContext scene = sceneContext(*this);
            return serial::instantiatePrefab(scene, path, position, Entity::kNone);
        },
        .input = [this]() -> const InputState* { return window ? &window->input : nullptr; },
        .bindings = [this]() -> const InputBindings* { return gameFlow ? &gameFlow->bindings : nullptr; },
        .setting = [this](const std::string& key) {
            // A null JSON value stands for "no settings yet" while the game flow is not made.
            return gameFlow ? scriptSetting(gameFlow->settings, key) : nlohmann::json();
        },
        .camera = [this](float aspect, Vec3& position, Vec3& forward) {
            // The aspect ratio comes from the caller, so a script can ask for the view of a
            // rectangle other than the window.
            const CameraView view = cameraView(aspect);
            position = view.position;
            forward = view.forward;
            return true;
        },
        .screenSize = [this](int& width, int& height) {
            width = static_cast<int>(device->width());
            height = static_cast<int>(device->height());
        },
        .cursorLocked = [this] { return cursorLocked; },
        .setCursorLocked = [this](bool locked) { setCursorLocked(locked); },
        .guiImage = [this](const std::string& path, uint32_t& width, uint32_t& height) {
            return gameFlow->uiTexture(path, width, height);
        },
        .menuAccent = [this] {
            // The accent is stored without alpha; 1 makes it opaque.
            const Vec3 a = project.startup.style.accent;
            return Vec4{a.x, a.y, a.z, 1};
        },
        .font = [this]() -> ImFont* { return editor ? editor->menuFont() : nullptr; },
        .limits = {},
    });
    NavigationContext navigationContext;
    navigationContext.jobs = jobs.get();
    navigationContext.scene = &world;
    navigationContext.meshes = [this](MeshHandle mesh) -> std::optional<NavMeshSource> {
        // The same lookup as for the collision meshes, so navigation and physics read the same
        // triangles of a mesh.
        const GpuMesh* m = renderer->tryGetMesh(mesh);
        if (!m) return std::nullopt;
        return NavMeshSource{m->positions, m->indices, m->bounds};
    };
    navigationContext.terrainGeometry = appendTerrainNavGeometry;
    navigation = std::make_unique<Navigation>(std::move(navigationContext));
    // Takes the addresses of world and project, which last as long as the Engine; the rest is
    // looked up at call time.
    network = std::make_unique<Network>(networkContext(*this));
    terrain = std::make_unique<TerrainSystem>(renderer.get(), device.get(), root, jobs.get());
    // The terrain lives below the asset manager and reaches it through these.
    terrain->layerTexture = [this](const std::string& path) { return assets->getTexture(path, true); };
    // Once this is set, terrainAssetRoot asks it instead of working the folder out from the
    // configuration.
    terrain->assetRoot = [this] { return assets->root(); };
    // The interface comes before the game flow because gameFlowContext stores ui.get() at once.
    // The other direction is free: the callbacks of uiServices touch gameFlow when called, so none
    // may run between these two lines.
    ui = std::make_unique<UiSystem>(world, uiServices());
    gameFlow = std::make_unique<GameFlow>(gameFlowContext());
    // wireGameplay follows, as it receives the whole engine with gameplay in place.
    gameplay = std::make_unique<GameplaySystems>(aiContext(*this), streamingContext(*this), hotReloadContext());
    wireGameplay(*this);
    gameFlow->loadSettings();
    {
        // What the script functions reach of the systems made after them.
        ScriptContext& sc = scripts->context();
        // Plain pointers: the Engine keeps ownership, and replacing one of these systems later
        // means setting its pointer here again.
        sc.ui = ui.get();
        // The address of a member of the game flow. Reloading the translations assigns into this
        // same object, so the pointer stays good.
        sc.translations = &gameFlow->translations;
        sc.network = network.get();
        sc.project = &project;
        sc.navigation = navigation.get();
        sc.dialogue = &gameplay->dialogue;
        sc.ai = &gameplay->ai;
        sc.achievements = &gameplay->achievements;
        sc.streaming = &gameplay->streaming;
        // Saved at once, so a language picked by a script is kept like one picked in the settings.
        sc.setLanguage = [this](const std::string& code) {
            gameFlow->setLanguage(code);
            gameFlow->saveSettings();
        };
    }

    // The callback is registered through a free function and not held by the Engine, so the
    // destructor has to clear it before the scripts go. Events that arrive outside play mode, such
    // as those of a clip previewed in the editor, are dropped.
    setAnimationEventCallback([this](Entity entity, const std::string& event) {
        if (!playing) return;
        // The entity's own function receives the event name alone, since it already belongs to the
        // entity. The number returned by the lambda is the count of values it pushed.
        scripts->callEntityFunction(entity, "on_anim_event", [&](lua_State* L) {
            lua_pushlstring(L, event.data(), event.size());
            return 1;
        });
        // The second call goes to a function not tied to the entity, so the entity is pushed
        // first: on_anim_event(entity, event). The push order is the order of the parameters.
        scripts->callFunctionArgs("on_anim_event", [&](lua_State* L) {
            pushEntity(L, entity);
            lua_pushlstring(L, event.data(), event.size());
            return 2;
        });
    });
    audio->occlusionTest = [this](Vec3 from, Vec3 to, Entity target) {
        // The test for short distances also keeps the division below away from zero. For a target
        // 10 away the direction is scaled by 0.1 to length 1 and the ray runs 9.7: the last 0.3
        // are left out, so a surface touching the target does not muffle it. At the shortest
        // distance tested, 0.5, the ray still runs 0.2.
        const float d = length(to - from);
        if (d < 0.5f) return false;  // too close to be hidden
        RaycastHit hit;
        if (!physics->raycast(from, (to - from) * (1.0f / d), d - 0.3f, hit, target, 0xFFFF)) return false;
        if (hit.entity == target) return false;
        return !world.has<CharacterControllerComponent>(hit.entity);  // characters hide nothing
    };
    // point and normal are written on a hit alone; on a miss the caller's values stay.
    setAnimationRaycast([this](Vec3 origin, Vec3 direction, float maxDistance, Vec3& point, Vec3& normal) {
        RaycastHit hit;
        if (!physics->raycast(origin, direction, maxDistance, hit, Entity::kNone, 0xFFFF)) return false;
        point = hit.point;
        normal = hit.normal;
        return true;
    });

    // A headless run gets the handler under the self-test alone. This comes after the game flow
    // and the project are loaded, because the report folder and the name are taken from them.
    if (!config.headless || config.autotest) {
        const std::filesystem::path userDir = gameFlow->lastingUserDataDir();
        // An empty user folder is passed on empty: appending to it would give a relative
        // "plantages" in the working directory. The third argument is the same condition as for
        // the fatal dialog.
        CrashHandler::install(userDir.empty() ? userDir : userDir / "plantages",
                              project.present ? project.name : config.title, !config.headless && !config.autotest,
                              logPath);
    }

    // Made in every mode, with config.editor telling it which: the menu fonts, the GUI textures
    // and the game's viewport rectangle are reached through it. It receives the engine with the
    // other systems in place, and the callbacks that can run earlier test it for null.
    editor = std::make_unique<Editor>(*this, config.editor);
    if (config.autotest) autotest = std::make_unique<Autotest>();
}

Engine::~Engine() {
    // Both callbacks capture this engine and use scripts and physics, so they are removed before
    // either is released.
    setAnimationEventCallback({});
    setAnimationRaycast({});
    // The GPU may still be reading buffers and textures of the last frames; nothing below may
    // destroy them before it has finished.
    device->waitIdle();
    // The pipeline was given the job system, so it stops while the jobs still run.
    shutdownTexturePipeline();
    network.reset();
    gameplay.reset();
    editor.reset();
    // Takes the world, so it has to run before world.clear(), as does physics->clear below.
    if (audio) audio->stopAll(world);
    scripts.reset();
    audio.reset();
    if (physics) physics->clear(world);
    physics.reset();
    autotest.reset();
    world.clear();
    assets.reset();
    // Created outside the renderer, so it is handed back by hand while the device still exists.
    if (captureBuffer) device->destroy(captureBuffer);
    captureBuffer = {};
    // From here the order is the reverse of construction: the renderer refers to the device, the
    // device to the window, and the font build to the jobs.
    renderer.reset();
    device.reset();
    window.reset();
    fontBuild.reset();
    jobs.reset();
    log(LogLevel::Info, "Arrêt propre.");
    closeLog();
}

// Reached through the context that sceneContext builds, for the scene code to call. Nothing is
// tested for null, so no scene may be loaded before the constructor has made gameplay, navigation,
// physics, audio and scripts.
void Engine::resetSceneSystems() {
    gameplay->dialogue.stop();
    gameplay->ai.reset();
    gameplay->streaming.reset();
    navigation->resetAgents(world);
    physics->clear(world);
    audio->stopAll(world);
    scripts->clearInstances();
}

// The zv:: is needed: without it the name would find this member, which takes no arguments, and
// hide the free function.
void Engine::applyRenderOverrides() { zv::applyRenderOverrides(config.overrides, renderSettings, camera); }

// Each reload callback returns whether the new content was taken. They capture the engine and look
// the systems up at reload time.
HotReloadContext Engine::hotReloadContext() {
    HotReloadContext c;
    c.assetRoot = [this] { return assets->root(); };
    c.reloadUi = [this](const std::string& path) { return ui->reload(path); };
    c.reloadPrefab = [this](const std::string& path) {
        // Parsed first: a file caught half-written leaves every instance as it is.
        if (!serial::loadPrefabCached(*this, path)) return false;
        // Entity::kNone as the exception means that no instance is left out of the refresh.
        serial::refreshPrefabInstances(*this, path, Entity::kNone);
        return true;
    };
    c.reloadTranslations = [this](const std::string&) {
        // Works on a copy: a file that cannot be loaded returns false and leaves the texts in use
        // untouched. The path received is ignored, because the one table is read again whatever
        // file changed.
        Localization fresh = gameFlow->translations;  // keeps the language in use
        if (!fresh.loadCsv(assets->resolvePath("langues/textes.csv"))) return false;
        gameFlow->translations = std::move(fresh);
        return true;
    };
    // Gameplay is built after this context: reached at reload time.
    c.reloadDialogue = [this](const std::string& path) {
        gameplay->dialogue.uncache(path);  // the next start reads the new file
        return true;
    };
    // Reloads the trees as a whole, whichever file changed.
    c.reloadBehaviourTrees = [this](const std::string&) {
        gameplay->ai.reloadTrees();
        return true;
    };
    return c;
}

// Needs the interface already made, as its pointer is stored at once. Callbacks that may run while
// the window, the device or the editor is absent test for it and give a neutral answer; those that
// reach assets, network, scripts and audio rely on them being there.
GameFlowContext Engine::gameFlowContext() {
    GameFlowContext c(project, world, renderSettings, ui.get());
    c.resolvePath = [this](const std::string& path) { return assets->resolvePath(path); };
    c.loadGameScene = [this](const std::filesystem::path& path, bool openScreens) {
        return loadGameScene(path, openScreens);
    };
    c.playing = [this] { return playing; };
    c.stopPlay = [this] { stopPlay(); };
    c.requestQuit = [this] { quitRequested = true; };
    c.cursorLocked = [this] { return cursorLocked; };
    c.setCursorLocked = [this](bool on) { setCursorLocked(on); };
    c.editorMode = [this] { return editor && editor->editorMode; };
    c.guiWantsMouse = [this] { return editor && editor->wantsMouse(); };
    c.input = [this]() -> const InputState* { return window ? &window->input : nullptr; };
    c.windowFocused = [this] { return window && window->hasFocus(); };
    // No window counts as headless, so a caller need not tell the two cases apart.
    c.windowHeadless = [this] { return !window || window->isHeadless(); };
    c.windowFullscreen = [this] { return window && window->isFullscreen(); };
    // The editor keeps its window as the user placed it.
    c.setWindowFullscreen = [this](bool on) {
        if (window && !config.editor) window->setFullscreen(on);
    };
    c.vsync = [this] { return device ? device->vsync() : config.vsync; };
    c.setVsync = [this](bool on) {
        if (device) device->setVsync(on);
    };
    c.networkStatus = [this] {
        // A fresh snapshot at each call: the games found are copied, so the caller may keep it
        // while discovery goes on.
        GameFlowContext::NetworkStatus status;
        status.connecting = network->state == NetState::Connecting;
        status.hostingViaRelay = network->state == NetState::Hosting && network->usesRelay();
        status.joinCode = network->relayCode;
        status.error = network->lastError;
        for (const FoundGame& g : network->foundGames)
            status.games.push_back({g.name, g.address, g.port, g.players, g.max});
        return status;
    };
    // A project that names a relay hosts through it; otherwise the port is opened directly.
    c.hostGame = [this](const std::string& nickname, std::string& error) {
        // Set before hosting starts, as the two joins below also do before they connect.
        network->playerName = nickname;
        bool ok;
        if (!project.relay.empty()) {
            std::string relayHost;
            uint16_t relayPort = 0;
            splitHostPort(project.relay, 27970, relayHost, relayPort);  // a bad port keeps 27970
            ok = network->hostViaRelay(relayHost, relayPort, project.maxPlayers);
        } else {
            ok = network->host(project.port, project.maxPlayers);
        }
        // error is written on failure alone, so the caller's text survives a success.
        if (!ok) error = network->lastError;
        return ok;
    };
    c.joinGame = [this](const std::string& playerName, const std::string& host, uint16_t port) {
        network->playerName = playerName;
        // Nothing is returned here: the progress and the outcome show in networkStatus, through
        // connecting and error.
        network->join(host, port);
    };
    c.joinGameByCode = [this](const std::string& playerName, const std::string& relay, uint16_t port,
                              const std::string& code) {
        network->playerName = playerName;
        network->joinViaRelay(relay, port, code);
    };
    c.startDiscovery = [this] { network->startDiscovery(); };
    c.leaveGame = [this] { network->leave(); };
    c.stopDiscovery = [this] { network->stopDiscovery(); };
    c.hasScriptFunction = [this](const std::string& name) { return scripts->hasFunction(name.c_str()); };
    c.callScriptFunction = [this](const std::string& name) { return scripts->callFunction(name.c_str()); };
    c.playSound = [this](const std::string& path, float volume, float pitch, int group) {
        // Clamped before the cast: group 5 becomes 2 and -1 becomes 0, where a bare cast would
        // turn -1 into 4294967295.
        audio->play(path, volume, pitch, static_cast<uint32_t>(std::clamp(group, 0, 2)));
    };
    c.playMusic = [this](const std::string& path, float volume, float fade) { audio->playMusic(path, volume, fade); };
    c.setAudioPaused = [this](bool paused) { audio->setPaused(paused); };
    c.setMasterVolume = [this](float volume) { audio->setMasterVolume(volume); };
    c.setGroupVolume = [this](int group, float volume) {
        audio->setGroupVolume(static_cast<uint32_t>(std::clamp(group, 0, 2)), volume);
    };
    c.fonts = [this](ImFont*& regular, ImFont*& title) { guiFonts(*this, regular, title); };
    c.gameViewport = [this](float& x, float& y, float& w, float& h) { return gameViewport(*this, x, y, w, h); };
    c.guiImage = [this](const std::string& path, uint32_t& width, uint32_t& height) -> uint64_t {
        // Returns 0 when there is no GUI to draw in or no texture for the path; width and height
        // are then left as the caller set them.
        if (!editor || !editor->hasGui()) return 0;
        // Stored bytes as they are: the GUI blends in the screen's own encoding.
        const rhi::TextureHandle texture = assets->getTexture(path, false);
        if (!texture) return 0;
        const rhi::TextureDesc& desc = device->textureDesc(texture);
        width = desc.width;
        height = desc.height;
        return editor->guiTexture(texture);
    };
    return c;
}

// Called before the game flow exists, so everything here captures the engine and reads gameFlow at
// call time.
UiServices Engine::uiServices() {
    UiServices s;
    s.resolvePath = [this](const std::string& path) { return assets->resolvePath(path); };
    s.broadcast = [this](const std::string& event, const std::vector<nlohmann::json>& args) {
        broadcastJson(*this, event, args);
    };
    s.callFunction = [this](const std::string& function, const std::string& screen) {
        // The callee gets one argument, the screen's name, passed with its length so that no
        // terminator is needed.
        return scripts->callFunctionArgs(function.c_str(), [&](lua_State* L) {
            lua_pushlstring(L, screen.data(), screen.size());
            return 1;
        });
    };
    s.quit = [this] { gameFlow->quit(); };
    // The true asks for the loading display, which the script's own loadScene leaves to its
    // caller.
    s.loadScene = [this](const std::string& path) { gameFlow->loadScene(path, true); };
    s.setPaused = [this](bool paused) { gameFlow->setPaused(paused); };
    s.openSettings = [this] { gameFlow->openSettings(); };
    s.goToMainMenu = [this] { gameFlow->goToMainMenu(); };
    s.menuShown = [this] { return gameFlow->menuShown(); };
    s.playing = [this] { return playing; };
    s.uiScale = [this] { return gameFlow->settings.uiScale; };
    s.translate = [this](const std::string& key) { return gameFlow->translations.translate(key); };
    // Through the game flow's cache: one lookup per path, shared with menus and dialogues.
    s.image = [this](const std::string& path) {
        UiServices::Image image;
        image.id = gameFlow->uiTexture(path, image.width, image.height);
        return image;
    };
    s.viewportRect = [this](UiRect& rect) {
        // gameViewport gives a corner and a size, UiRect holds two corners: 100, 50, 800, 600
        // becomes 100, 50, 900, 650. The zeros matter, since without an editor gameViewport writes
        // nothing and returns false.
        float x = 0, y = 0, w = 0, h = 0;
        const bool valid = gameViewport(*this, x, y, w, h);
        rect = {x, y, x + w, y + h};
        return valid;
    };
    s.fonts = [this] {
        UiServices::Fonts f;
        guiFonts(*this, f.menu, f.title);
        return f;
    };
    s.input = [this] {
        UiInput in;
        if (!window) return in;
        const InputState& w = window->input;
        // True on the one frame where the key goes down: held keys are in both arrays and do not
        // repeat.
        auto went = [&](uint16_t key) { return w.keys[key] && !w.prevKeys[key]; };
        in.up = went(Key::Up);
        in.down = went(Key::Down);
        in.left = went(Key::Left);
        in.right = went(Key::Right);
        in.tab = went(Key::Tab);
        in.enter = went(Key::Enter);
        in.space = went(Key::Space);
        // The same test on a whole bit mask: buttons 0110 after 0010 leaves 0100, the button newly
        // pressed. The cast undoes the widening to int made by the operators.
        in.padPressed = static_cast<uint16_t>(w.gamepad.buttons & ~w.prevGamepadButtons);
        in.stickX = w.gamepad.leftX;
        in.stickY = w.gamepad.leftY;
        // With a GUI the pointer is taken from ImGui, whose position and clicks the rest of the
        // interface also sees; without a context GetIO may not be called, and the window's own
        // input serves, with the click worked out from the previous frame.
        if (ImGui::GetCurrentContext()) {
            const ImGuiIO& io = ImGui::GetIO();
            in.mouse = {io.MousePos.x, io.MousePos.y};
            in.mouseDelta = {io.MouseDelta.x, io.MouseDelta.y};
            in.clicked = io.MouseClicked[0];
            in.mouseDown = io.MouseDown[0];
        } else {
            in.mouse = {w.mousePosition.x, w.mousePosition.y};
            in.mouseDelta = {w.mouseDelta.x, w.mouseDelta.y};
            in.clicked = w.mouseButtons[0] && !w.prevMouseButtons[0];
            in.mouseDown = w.mouseButtons[0];
        }
        in.cursorLocked = cursorLocked;
        // Blocks in editor mode alone: in a game the GUI wanting the mouse does not take clicks
        // from the game's screens.
        in.pointerBlocked = editor && editor->editorMode && editor->wantsMouse();
        return in;
    };
    s.playSound = [this](const std::string& path) { audio->play(path, 1, 1, 2); };
    s.clickSound = [this] { return project.startup.style.clickSound; };
    s.camera = [this](float aspect, Vec3& position, Mat4& viewProjection) {
        const CameraView view = cameraView(aspect);
        position = view.position;
        // The view is applied first, then the projection, so a world position multiplied by this
        // matrix lands in clip space.
        viewProjection = view.projection * view.view;
        return true;
    };
    return s;
}

}  // namespace zv
