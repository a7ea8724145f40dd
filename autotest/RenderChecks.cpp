// Rendering, window, audio and terrain checks.
#include "autotest/AutotestChecks.h"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "assets/TexturePipeline.h"
#include "audio/AudioSystem.h"
#include "autotest/Autotest.h"
#include "core/Log.h"
#include "core/Profiler.h"
#include "ecs/CoreComponents.h"
#include "ecs/RenderComponents.h"
#include "ecs/TerrainComponent.h"
#include "ecs/World.h"
#include "platform/Window.h"
#include "render/CameraView.h"
#include "render/Material.h"
#include "render/Renderer.h"
#include "render/terrain/TerrainData.h"
#include "render/terrain/TerrainSystem.h"
#include "rhi/vulkan/Device.h"
#include "runtime/Engine.h"

namespace zv::autotest {

namespace {

// Gives the counters left by the renderer's last frame. The fallback is static because a reference
// is returned and has to outlive the call. Without a renderer the checks read a default
// RenderStats instead of dereferencing null.
const RenderStats& lastFrameStats(Engine& engine) {
    static const RenderStats none;
    return engine.renderer ? engine.renderer->stats : none;
}

// Zero without a device, so the size checks report a failure with "0×0" rather than crash.
uint32_t backbufferWidth(Engine& engine) { return engine.device ? engine.device->width() : 0; }
uint32_t backbufferHeight(Engine& engine) { return engine.device ? engine.device->height() : 0; }

std::string sizeDetail(Engine& engine) {
    return fmt::format("{}×{}", backbufferWidth(engine), backbufferHeight(engine));
}

// False without a window as well, which is why windowedResult also looks at the width before it
// passes.
bool fullscreen(Engine& engine) { return engine.window && engine.window->isFullscreen(); }

// The ball of the play checks comes to rest here, in the orthographic view.
constexpr Vec3 kOrthoTarget{30, 0.5f, 30};

// The load's entities, found again by name to hide and show them.
constexpr const char* kLoadLight = "Charge lumière";
// heavyLoad names its entities with these strings and showLoad finds them by comparing names, so
// both must go on using the same constants.
constexpr const char* kLoadObject = "Charge objet";
// heavyLoad gives this intensity and showLoad puts it back after hiding. A light created with
// another value would come back changed.
constexpr float kLoadIntensity = 3;

}  // namespace

void orthoSetup(Autotest& t, Engine& engine) {
    // Clears the flag on every camera before the new one exists, so the new camera's own flag is
    // left as it was created.
    engine.world.each<CameraComponent>([](Entity, CameraComponent& c) { c.primary = false; });
    // The camera stands 10 units from kOrthoTarget along z and 1.5 above it, which puts the target
    // in front of an unrotated camera.
    t.orthoCamera = engine.world.create("Caméra ortho (essai)", {30, 2, 40});
    CameraComponent& camera = engine.world.add<CameraComponent>(t.orthoCamera);
    camera.orthographic = true;
    camera.orthoHeight = 12;
}

// Projects kOrthoTarget by hand and reads the clip coordinates. An orthographic matrix leaves w at
// 1, while a usual perspective one would put the view distance there, about 10 for this target. A
// z strictly between 0 and 1 means the point lies between the near and far planes.
void orthoResult(Autotest& t, Engine& engine) {
    const CameraView view = engine.cameraView(16.0f / 9.0f);
    const Vec4 clip =
        view.projection * view.view * Vec4{kOrthoTarget.x, kOrthoTarget.y, kOrthoTarget.z, 1};
    const uint32_t instances = lastFrameStats(engine).instances;
    const bool ok = view.orthographic && instances > 0 && std::fabs(clip.w - 1) < 0.0001f && clip.z > 0 &&
                    clip.z < 1;
    t.check("caméra orthographique", ok, fmt::format("{} instances, z = {:.3f}", instances, clip.z));
    // The camera entity stays in the world and only gives up its primary flag. No other camera
    // gets the flag back here, although orthoSetup took it from all of them.
    if (CameraComponent* camera = engine.world.tryGet<CameraComponent>(t.orthoCamera)) camera->primary = false;
}

void fireAndGlass(Autotest& t, Engine& engine) {
    const Quat orientation = engine.camera.orientation();
    const Vec3 position = engine.camera.position;
    // An unrotated camera looks along -z with +x to its right. Turning both axes by the camera's
    // orientation gives offsets that stay in view wherever it looks.
    const Vec3 forward = rotate(orientation, {0, 0, -1});
    const Vec3 right = rotate(orientation, {1, 0, 0});
    // Five units ahead and 1.5 to the left, while the pane goes three ahead and 1.2 to the right,
    // so that the two stand apart on screen.
    t.fire = engine.world.create("Feu (essai)", position + forward * 5 - right * 1.5f);
    engine.world.add<ParticleEmitterComponent>(t.fire);

    Material glass;
    glass.name = "Verre (essai)";
    glass.baseColor = {0.6f, 0.85f, 1.0f, 0.35f};
    glass.roughness = 0.05f;
    glass.transparent = true;
    // Without a renderer the pane keeps an empty material handle, and the setup still completes.
    const MaterialHandle material = engine.renderer ? engine.renderer->createMaterial(glass) : MaterialHandle{};
    // The z scale of 0.05 flattens the mesh into a pane. It keeps the default rotation and does
    // not turn to face the camera.
    t.pane = engine.world.create("Vitre (essai)", position + forward * 3 + right * 1.2f, {}, {1, 1, 0.05f});
    engine.world.add<MeshRendererComponent>(t.pane, MeshRendererComponent{engine.primitiveMeshes[0], material, true, true});
}

// Needs frames to have run since fireAndGlass, because it counts what the simulation and the
// renderer have produced by then.
void effectsResult(Autotest& t, Engine& engine) {
    uint32_t live = 0;
    // Only particles younger than their lifetime count, as the list can also hold expired ones.
    // With no emitter the count stays 0 and the check fails.
    if (const ParticleEmitterComponent* emitter = engine.world.tryGet<ParticleEmitterComponent>(t.fire))
        for (const Particle& p : emitter->particles)
            if (p.age < p.lifetime) ++live;
    const RenderStats& stats = lastFrameStats(engine);
    // Both sides must exceed ten: the emitter's live particles and the number the renderer
    // reports. Particles that are simulated but not drawn therefore fail.
    t.check("particules", live > 10 && stats.particles > 10, fmt::format("{} particules", stats.particles));
    t.check("transparence", stats.transparents >= 1, fmt::format("{} objet(s) transparent(s)", stats.transparents));
}

// First of four chained steps: resize, resizeResult, fullscreenResult, windowedResult. Each of the
// first three asks for the window state that the next one verifies, so their order matters.
void resize(Autotest& t, Engine& engine) {
    if (t.headless) {
        t.skip("redimensionnement", "sans fenêtre");
        return;
    }
    if (engine.window) engine.window->setSize(1280, 720);
}

void resizeResult(Autotest& t, Engine& engine) {
    // The skip was already reported by resize, so a headless run stays silent here.
    if (t.headless) return;
    t.check("redimensionnement", backbufferWidth(engine) == 1280 && backbufferHeight(engine) == 720,
            sizeDetail(engine));
    // Asked for only after the size has been compared, since going fullscreen changes the
    // backbuffer.
    if (engine.window) engine.window->setFullscreen(true);
}

void fullscreenResult(Autotest& t, Engine& engine) {
    if (t.headless) {
        t.skip("plein écran", "sans fenêtre");
        return;
    }
    // The width test shows that the backbuffer followed the window: fullscreen with a backbuffer
    // still 1280 wide fails.
    t.check("plein écran", fullscreen(engine) && backbufferWidth(engine) > 1280, sizeDetail(engine));
    if (engine.window) engine.window->setFullscreen(false);
}

void windowedResult(Autotest& t, Engine& engine) {
    if (t.headless) return;
    // Expects the width set by resize again, so leaving fullscreen must restore the earlier window
    // size.
    t.check("retour en fenêtre", !fullscreen(engine) && backbufferWidth(engine) == 1280, sizeDetail(engine));
}

void shaderReload(Autotest& t, Engine& engine) {
    // Keeps the failure count for shaderResult, which reads it after further frames. Without a
    // device it is 0.
    t.shaderReloadFailures = engine.device ? engine.device->reloadShaders() : 0;
}

// Rendering ten frames after the reload proves nothing when a pipeline kept
// its old version, or when one the frames needed could not be made at all:
// their passes drew nothing.
void shaderResult(Autotest& t, Engine& engine) {
    const uint32_t unmade = engine.renderer ? engine.renderer->failedPipelines() : 0;
    if (t.shaderReloadFailures == 0 && unmade == 0) {
        t.check("rechargement des shaders (F5)", true, "10 images rendues après");
        return;
    }
    std::string detail;
    if (t.shaderReloadFailures > 0) detail = fmt::format("{} pipeline(s) non rechargé(s)", t.shaderReloadFailures);
    // The separator appears only when the first part is there: two failed reloads and one missing
    // pipeline give "2 pipeline(s) non rechargé(s), 1 pipeline(s) non créé(s)", a missing one
    // alone starts without a comma.
    if (unmade > 0) detail += fmt::format("{}{} pipeline(s) non créé(s)", detail.empty() ? "" : ", ", unmade);
    t.check("rechargement des shaders (F5)", false, detail);
}

void playSound(Autotest& t, Engine& engine) {
    // Reports the skip once; soundResult makes the same test and returns without a word.
    if (!engine.audio || !engine.audio->isAvailable()) {
        t.skip("son", "pas de périphérique audio");
        return;
    }
    engine.audio->play("sons/tir.wav", 0.4f, 1.0f, AudioSystem::kEffects);
}

void soundResult(Autotest& t, Engine& engine) {
    if (!engine.audio || !engine.audio->isAvailable()) return;
    // Counts the voices active at this moment, so this has to run while the sound from playSound
    // is still playing.
    const uint32_t voices = engine.audio->activeVoiceCount();
    t.check("son", voices >= 1, fmt::format("{} voix", voices));
}

// Only the checks at 390 and 880 (distant simplified objects) measure the
// load: the frames they do not read draw without it (Autotest::drawFrame),
// which on a software device saves minutes.
void heavyLoad(Autotest& t, Engine& engine) {
    const Vec3 b = engine.camera.position;
    for (int i = 0; i < 2000; ++i) {
        // Lays the lights on a grid of 50 columns and 40 rows, 2 units apart. For i = 73 the
        // column is 23 and the row 1, so the light lands at b.x - 4 and b.z - 78. The height is
        // fixed and does not follow the camera.
        const Entity e = engine.world.create(kLoadLight, {b.x + 2.0f * float(i % 50) - 50, 0.6f,
                                                                b.z + 2.0f * float(i / 50) - 80});
        // Each light advances by 0.618 of a turn, so neighbours in the grid get clearly different
        // colours, the same ones in every run.
        const float a = float(i) * 0.618f * 6.28f;
        PointLightComponent& light = engine.world.add<PointLightComponent>(e);
        // Three sines about a third of a turn apart, moved from -1..1 to 0..1. The first light,
        // with a = 0, gets roughly (0.50, 0.93, 0.06).
        light.color = {std::sin(a) * 0.5f + 0.5f, std::sin(a + 2.1f) * 0.5f + 0.5f, std::sin(a + 4.2f) * 0.5f + 0.5f};
        light.intensity = kLoadIntensity;
        light.radius = 4;
        light.shadows = false;
        light.spot = false;
        light.spotInner = 0.3490658f;
        light.spotOuter = 0.5585054f;
    }
    for (int k = 0; k < 3000; ++k) {
        // A second grid, 60 columns by 50 rows and 1.7 units apart, reaching from b.z - 85 to b.z
        // - 1.7.
        const Entity e = engine.world.create(
            kLoadObject, {b.x + 1.7f * float(k % 60) - 50, 0.25f, b.z + 1.7f * float(k / 60) - 85}, {},
            {0.5f, 0.5f, 0.5f});
        // Every third object takes mesh 1, so 1000 use it and 2000 use mesh 0, which gives the
        // renderer two meshes to group.
        const MeshHandle mesh = engine.primitiveMeshes[k % 3 == 0 ? 1 : 0];
        engine.world.add<MeshRendererComponent>(e, MeshRendererComponent{mesh, engine.defaultMaterial, true, true});
    }
    // The entities are created lit and visible, so the load counts as drawn already as well as
    // wanted.
    t.loadWanted = true;
    t.loadDrawn = true;
}

// Hides the load without destroying anything: lights go to zero intensity and objects lose their
// visible flag. The entity count and the handles stay valid, and the load can come back at no
// creation cost.
void showLoad(Engine& engine, bool shown) {
    engine.world.view<NameComponent, PointLightComponent>().each(
        [shown](Entity, NameComponent& name, PointLightComponent& light) {
            if (name.name == kLoadLight) light.intensity = shown ? kLoadIntensity : 0.0f;
        });
    engine.world.view<NameComponent, MeshRendererComponent>().each(
        [shown](Entity, NameComponent& name, MeshRendererComponent& renderer) {
            if (name.name == kLoadObject) renderer.visible = shown;
        });
}

void heavyResult(Autotest& t, Engine& engine) {
    const RenderStats& stats = lastFrameStats(engine);
    float gpuMs = 0;
    // Adds up the device's timings for the message. The total stays 0 without a device and plays
    // no part in the verdict.
    if (engine.device)
        for (const rhi::GpuTiming& timing : engine.device->gpuTimings()) gpuMs += timing.milliseconds;
    // Passes on lights alone: more than 500 of the 2000 visible, and at least one cluster entry.
    // The other figures are there for information.
    t.check("charge : lumières en grappes", stats.visibleLights > 500 && stats.lightClusterEntries > 0,
            fmt::format("{} lumières visibles, {} entrées, {} instances, {} appels, GPU {:.2f} ms, CPU {:.2f} ms",
                        stats.visibleLights, stats.lightClusterEntries, stats.instances, stats.drawCalls, gpuMs,
                        engine.cpuMs));
    // Prints the profile as an indented tree: an empty string padded to twice the depth gives four
    // spaces at depth 2. A null name prints as nothing.
    for (const ProfileSample& sample : Profiler::lastFrame())
        log(LogLevel::Info, "  profil {:>{}}{} : {:.2f} ms", "", sample.depth * 2, sample.name ? sample.name : "",
            sample.ms);
    // The measurement is over, so later frames may be drawn without the load until heavyShown asks
    // for it again.
    t.loadWanted = false;
}

// Asks for the load again because terrainResults counts simplified distant objects. It must run
// before the frame whose counters that check reads.
void heavyShown(Autotest& t, Engine&) { t.loadWanted = true; }

void terrainSetup(Autotest& t, Engine& engine) {
    World& world = engine.world;
    t.terrain = world.create("Terrain essai");
    TerrainComponent& terrain = world.add<TerrainComponent>(t.terrain);
    terrain.size = 64;
    terrain.resolution = 128;
    terrain.resetFlat();
    TerrainBrush brush;
    brush.radius = 10;
    brush.strength = 2;
    brush.tool = TerrainTool::Raise;
    // Twenty strokes on one spot pile up a hill at the middle of the 64-unit terrain. The centre
    // is in the terrain's own coordinates.
    for (int i = 0; i < 20; ++i) terrain.applyBrush({32, 0, 32}, brush, 0.1f);
    terrain.markDirty(0, 0, terrain.size, terrain.size);
    // Moves the hill's centre from (32, 32) to x = -40 + 32 = -8 and z = -80 + 32 = -48, the point
    // that terrainResults samples. Change one and the other must follow.
    world.get<TransformComponent>(t.terrain).position = {-40, -0.5f, -80};

    t.lamp = world.create("Lampe ombres essai");
    PointLightComponent& lamp = world.add<PointLightComponent>(t.lamp);
    lamp.intensity = 30;
    lamp.radius = 12;
    // Unlike the lights of heavyLoad, this one casts shadows.
    lamp.shadows = true;
    world.get<TransformComponent>(t.lamp).position = {0, 3, 0};

    t.probe = world.create("Sonde essai");
    world.add<ReflectionProbeComponent>(t.probe);
    world.get<TransformComponent>(t.probe).position = {0, 2, 0};
}

void terrainResults(Autotest& t, Engine& engine) {
    World& world = engine.world;
    float height = 0;
    const bool found = terrainHeightAt(world, -8, -48, height);
    // Keeps the printed height at 0 on a miss, whatever the call left in the variable.
    if (!found) height = 0;
    uint32_t chunks = 0;
    // A terrain with no GPU data yet counts as zero chunks, and so do empty handles, so the check
    // fails until something was really uploaded.
    if (const TerrainComponent* terrain = world.tryGet<TerrainComponent>(t.terrain); terrain && terrain->gpu)
        for (const MeshHandle chunk : terrain->gpu->chunks)
            if (chunk) ++chunks;
    t.check("terrain : relief et morceaux GPU", found && height > 0 && chunks >= 1,
            fmt::format("hauteur {:.2f}, {} morceaux", height, chunks));

    Vec3 hitPoint;
    Entity hit = Entity::kNone;
    // Shoots straight down from a height of 50 above the hill. The hit must be the test terrain
    // itself, so another terrain at that spot does not pass.
    const bool hitSomething = raycastTerrains(world, {-8, 50, -48}, {0, -1, 0}, 200, hitPoint, hit);
    t.check("terrain : lancer de rayon", hitSomething && hit == t.terrain);

    // Read from the last drawn frame, which must have included the load.
    const uint32_t simplified = lastFrameStats(engine).simplifiedInstances;
    t.check("niveaux de détail : objets simplifiés au loin", simplified > 0,
            fmt::format("{} objets simplifiés", simplified));

    // Only block compression makes compressed textures or cache files; a
    // device without it, or a run that turned it off, has nothing to show.
    constexpr const char* kTextures = "textures compressées";
    if (engine.device && !engine.device->supportsBlockCompression()) {
        t.skip(kTextures, "pas de compression par blocs sur ce GPU");
        return;
    }
    if (!texturePipelineConfig().compress) {
        t.skip(kTextures, "compression des textures désactivée");
        return;
    }
    const TextureCacheStats cache = textureCacheStats();
    // A run that finds its textures in the cache may compress nothing, so disk and memory hits
    // count as proof too.
    const uint32_t fromCache = cache.diskHits + cache.memoryHits;
    // The saved bytes are shown in units of 1,048,576, so 5,242,880 bytes print as 5 Mo.
    t.check(kTextures, cache.compressed + fromCache > 0,
            fmt::format("{} compressées, {} du cache, {:.0f} Mo économisés", cache.compressed, fromCache,
                        double(cache.bytesSaved) / 1048576.0));
}

}  // namespace zv::autotest
