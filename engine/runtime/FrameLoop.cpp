/*
 * Drives the engine from start to exit. After the first scene is opened, play begins and the
 * network starts, one loop repeats a frame: input, then fixed and variable game steps, then world
 * upkeep and sound, then the GUI, then drawing or, on a server, a sleep. Systems share the world,
 * and the playing flag and the game flow's state decide which of them advance. Screenshots are
 * split over the frame: a path is set first, the copy is recorded with the drawing, and the file
 * is written after submission. The exit code tells network failure from self-test failure.
 */
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <csignal>

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "animation/AnimationCallbacks.h"
#include "animation/Animator.h"
#include "assets/AssetManager.h"
#include "assets/Image.h"
#include "audio/AudioSystem.h"
#include "autotest/Autotest.h"
#include "core/Files.h"
#include "core/JobSystem.h"
#include "core/NetAddress.h"
#include "core/Log.h"
#include "core/Profiler.h"
#include "ecs/Components.h"
#include "editor/Editor.h"
#include "game/GameFlow.h"
#include "gameplay/GameplaySystems.h"
#include "navigation/Navigation.h"
#include "net/Network.h"
#include "physics/Physics.h"
#include "platform/FlyCameraInput.h"
#include "platform/StopSignal.h"
#include "platform/TestInput.h"
#include "platform/UserFolder.h"
#include "platform/Window.h"
#include "render/CameraView.h"
#include "render/Particles.h"
#include "render/Renderer.h"
#include "render/terrain/TerrainSystem.h"
#include "rhi/vulkan/Device.h"
#include "runtime/Application.h"
#include "runtime/Engine.h"
#include "script/ScriptSystem.h"
#include "ui/UiSystem.h"

namespace zv {
namespace {

// Length of a simulation step in seconds. It also serves as the frame time of headless and
// self-test runs and as the pace of a dedicated server.
constexpr float kFixedStep = 1.0f / 60.0f;

// Profiles a phase with the begin and end written out, as the loop's phases
// do not nest like blocks.
struct Phase {
    // Members initialise in declaration order, so the profiler scope opens before the clock is
    // read. The scope closes with the enclosing braces, also when a break leaves them.
    explicit Phase(const char* name) : id(Profiler::begin(name)), start(std::chrono::steady_clock::now()) {}
    ~Phase() { Profiler::end(id, static_cast<float>(secondsSince(start) * 1000.0)); }
    int id;
    std::chrono::steady_clock::time_point start;
};

// True only in the frame where the key goes from up to down, so a held key acts once. The key
// indexes both arrays unchecked and must lie within them.
bool pressed(const InputState& in, uint16_t key) { return in.keys[key] && !in.prevKeys[key]; }

// SIGINT or SIGTERM: the loop ends as on a quit, said once in the log.
bool stopRequestedBySignal() {
    const int sig = stopSignalReceived();
    if (sig == 0) return false;
    // The loop asks at the top and at the bottom of a frame; the static flag keeps the message to
    // a single line.
    static bool said = false;
    if (!said) log(LogLevel::Info, "Arrêt demandé ({}).", sig == SIGINT ? "SIGINT" : "SIGTERM");
    said = true;
    return true;
}

// 100-nanosecond ticks since 1970-01-01 UTC, the screenshot name.
uint64_t unixTicks() {
    using namespace std::chrono;
    // Dividing nanoseconds by 100 gives 10,000,000 ticks per second, so captures taken in the same
    // second still get different names.
    return static_cast<uint64_t>(duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100);
}

// F12 captures go beside the executable, or, when that folder cannot be
// written (an installed game), into the user folder as the log does.
std::filesystem::path captureFolder() {
    const std::filesystem::path beside = executableDirectory() / "captures";
    std::error_code ec;
    // The error is ignored because the test below judges the outcome, whether the folder was just
    // made, existed before or could not be made.
    std::filesystem::create_directories(beside, ec);
    if (std::filesystem::is_directory(beside, ec) && ::access(beside.c_str(), W_OK) == 0) return beside;
    const std::filesystem::path base = roamingAppDataFolder();
    // Without a user folder the write beside the executable fails and says so.
    return base.empty() ? beside : base / "Zorvan" / "captures";
}

}  // namespace

namespace {

// The command line's address, warning when its port part is no port.
void splitCommandAddress(const std::string& text, uint16_t fallback, std::string& host, uint16_t& port) {
    if (!splitHostPort(text, fallback, host, port))
        log(LogLevel::Warn, "Réseau : port invalide dans « {} », port {} utilisé", text, fallback);
}

}  // namespace

// Returns false only when a dedicated server could not open its game. A client's join returns true
// at once, and its failure shows up later in joinFailed, which the loop watches.
bool Engine::startNetwork() {
    constexpr uint16_t kRelayPort = 27970;
    // A relay given on the command line wins over the project's.
    const std::string relayText = !config.relay.empty() ? config.relay : project.relay;
    std::string host;
    uint16_t port = 0;
    if (config.server) {
        network->playerName = "Serveur";
        network->dedicated = true;
        bool ok;
        if (!relayText.empty()) {
            splitCommandAddress(relayText, kRelayPort, host, port);
            ok = network->hostViaRelay(host, port, project.maxPlayers);
        } else {
            // Port 0 means none was given, so the project's port is used.
            ok = network->host(config.port ? config.port : project.port, project.maxPlayers);
        }
        if (ok) {
            log(LogLevel::Info, "Serveur dédié : {}", "en ligne");
            return true;
        }
        // A server that serves nobody must say so to whoever started it.
        log(LogLevel::Error, "Serveur dédié : {}", network->lastError);
        return false;
    }
    // A join code needs a relay to be of use; without one the code is passed over and a plain join
    // address, if there is one, is tried.
    if (!config.joinCode.empty() && !relayText.empty()) {
        splitCommandAddress(relayText, kRelayPort, host, port);
        network->joinViaRelay(host, port, config.joinCode);
    } else if (!config.joinAddress.empty()) {
        // An address without its own port takes --port, else the project's.
        splitCommandAddress(config.joinAddress, config.port ? config.port : project.port, host, port);
        network->join(host, port);
    }
    return true;
}

// Runs the application until the loop ends. Returns 2 when hosting or a headless command-line join
// failed, 1 when the self-test counted failures, and 0 otherwise. The application is only
// borrowed: the pointer is cleared before returning.
int Engine::run(Application& application) {
    app = &application;
    app->onStart(*this);
    // A dedicated server shows no menus: it plays the start scene its clients enter.
    const bool wholeGame = !config.editor && !config.server && project.present && project.startup.enabled &&
                           config.scenePath.empty() && !autotest;
    // An explicit scene path wins over the project's start scene. When the whole game is played
    // from its menus, no scene is opened here.
    if (!config.scenePath.empty()) {
        openScene(config.scenePath);
    } else if (!wholeGame && !project.startScene.empty()) {
        openScene(assets->resolvePath(project.startScene));
    }
    if (project.present && gameFlow->settings.fullscreen && !config.editor) window->setFullscreen(true);
    applyRenderOverrides();
    world.updateTransforms();
    editor->clearHistory();
    // The editor waits for the user to start play unless told to play or to serve; every other run
    // starts at once.
    if (!config.editor || config.play || config.server) startPlay(wholeGame);
    const bool networkOk = startNetwork();
    // What the loading freed (font rasterising, files read whole, decoded
    // images) lies in the allocator's arenas, the workers' ones too: handed
    // back before the first frame's targets and the driver's work take theirs.
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    if (device) device->releaseStagingMemory();
    const bool commandLineJoin = !config.server && (!config.joinAddress.empty() || !config.joinCode.empty());
    bool joinFailedExit = false;

    const auto loopStart = std::chrono::steady_clock::now();
    auto now = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - loopStart).count(); };
    double previous = now();
    float accumulator = 0;
    // A server that failed to host skips the loop but still passes through the shutdown below,
    // which returns 2.
    bool running = networkOk && !quitRequested;

    // Test hook: ZV_TEST_KEYS="300:enter,310:click:190:222" replays keys and
    // pointer input through the window's input state (see platform/TestInput.h).
    if (const char* text = std::getenv("ZV_TEST_KEYS")) {
        testInput = TestInput::parse(text);
        log(LogLevel::Info, "Entrées de test : {} étape(s)", testInput.steps().size());
    }

    while (running) {
        if (stopRequestedBySignal()) break;
        Profiler::endFrame();
        {
            Phase phase("Événements");
            if (!window->pollEvents()) break;
            // Applied after polling, so the replayed steps land on top of this frame's real input
            // and are seen by everything that reads it below.
            testInput.apply(frameCount, window->input, window->droppedFiles);
        }
        const double cur = now();
        const auto eventsEnd = std::chrono::steady_clock::now();
        // Headless and self-test runs advance by exactly one fixed step whatever the clock says,
        // which keeps them repeatable. Otherwise real time counts, capped at 0.1 s: a stall of 2 s
        // moves the game by 0.1 s.
        const float dt = device->isHeadless() || autotest ? kFixedStep
                                                          : static_cast<float>(std::min(cur - previous, 0.1));
        frameDt = dt;
        time += static_cast<double>(dt);

        const InputState& in = window->input;
        if (pressed(in, Key::F1 + 4)) device->reloadShaders();
        if (pressed(in, Key::F1 + 10)) window->setFullscreen(!window->isFullscreen());
        captureKey();
        // During play Escape is left to the game; losing the focus frees the cursor in either
        // case.
        if (!playing && pressed(in, Key::Escape) && cursorLocked) setCursorLocked(false);
        if (!window->hasFocus() && cursorLocked) setCursorLocked(false);

        // The GUI frame opened here has to be closed on every path: by the editor's render when a
        // command list exists, by its endFrame on a server or when there is nothing to draw into.
        editor->beginFrame();
        const bool wantsMouse = editor->wantsMouse();
        // Updated before the running state is read, so a pause or resume takes effect in this same
        // frame.
        gameFlow->update(dt);
        const bool gameRunning = playing && gameFlow->isGameRunning();
        // Zero while a played game is held, which freezes animators, particles and decals. Outside
        // play the real frame time passes, so they keep moving in the editor.
        const float animationDt = playing && !gameRunning ? 0.0f : dt;

        // While playing, any camera entity (primary or not) or a cinematic keeps the fly camera still.
        const bool gameCamera =
            gameFlow->cinematics.active || !world.pool<CameraComponent>().dense.empty();
        if (!cursorLocked && !(playing && gameCamera)) updateFlyCamera(camera, *window, dt, wantsMouse);

        // Cleared once per frame, not per step, so the contacts of several steps can reach
        // onUpdate and the scripts together.
        physics->contacts.clear();
        if (gameRunning) {
            // Frame time is saved up and spent in whole steps. With 0.04 s, two steps run and
            // about 0.007 s waits for the next frame; a short frame may run none.
            accumulator += dt;
            int steps = 0;
            while (accumulator >= kFixedStep && steps < 5) {
                {
                    Phase phase("Jeu : pas fixe");
                    app->onFixedUpdate(*this, kFixedStep);
                }
                // Physics must see what onFixedUpdate has just moved, so transforms are brought up
                // to date between the two.
                world.updateTransforms();
                {
                    Phase phase("Physique");
                    physics->step(world, kFixedStep);
                }
                accumulator -= kFixedStep;
                ++steps;
            }
            // After five steps the rest is dropped. A frame of 0.1 s would need six; discarding
            // the sixth slows the game down instead of piling up steps that make the next frames
            // slower still.
            if (steps == 5) accumulator = 0;
            {
                Phase phase("Jeu : onUpdate");
                app->onUpdate(*this, dt);
            }
            {
                Phase phase("Scripts");
                scripts->update(dt);
            }
            // The request is acted on once the script update has returned, so play is not torn
            // down beneath a running script. gameRunning keeps its value, so the systems below
            // still run this frame.
            if (scripts->stopRequested) {
                scripts->stopRequested = false;
                stopPlay();
            }
            {
                Phase phase("IA");
                gameplay->ai.update(dt);
            }
            {
                Phase phase("Navigation");
                navigation->update(world, dt);
            }
            {
                Phase phase("Cinématiques");
                gameFlow->cinematics.update(world, dt);
            }
        }

        // The height is held at 1 or more, so a window of zero height does not divide by zero.
        const float aspect =
            static_cast<float>(device->width()) / static_cast<float>(std::max<uint32_t>(device->height(), 1));
        if (playing) {
            Phase phase("Réseau");
            // Runs whenever playing, even if the game is held, so a connection is still served
            // while a menu is open.
            network->update(dt);
        }

        if (playing) {
            Phase phase("Streaming et dialogues");
            gameplay->streaming.update(cameraView(aspect).position, dt);
            if (gameRunning) gameplay->dialogue.update(dt);
            gameplay->achievements.updateToasts(dt);
        }
        if (config.editor && !config.server) gameplay->hotReload.update(dt);
        {
            Phase phase("Animations");
            updateAnimators(world, animationDt, *jobs);
        }
        {
            Phase phase("Particules");
            updateParticles(world, animationDt);
            if (playing) updateDecals(world, animationDt);
            // A negative time of day turns the cycle off. daySpeed is in hours per real minute: at
            // 2, starting from 23.5, one minute leads to 25.5, which wraps to 1.5.
            if (playing && gameRunning && renderSettings.timeOfDay >= 0 && renderSettings.daySpeed > 0)
                renderSettings.timeOfDay =
                    std::fmod(renderSettings.timeOfDay + renderSettings.daySpeed * dt / 60.0f, 24.0f);
        }
        {
            Phase phase("Transformations");
            // Removal comes first, so entities destroyed during the frame are gone before
            // transforms, sound and drawing go through the world.
            world.flushDestroyed();
            world.updateTransforms();
        }
        {
            Phase phase("Son");
            // Read after the transforms, so the listener stands where the camera is in this frame.
            const CameraView listener = cameraView(aspect);
            audio->update(world, listener.position, listener.forward, listener.up, playing);
        }
        if (autotest) autotest->update(*this);
        {
            Phase phase("Éditeur et interface");
            editor->draw();
            ui->update(dt);
            ui->draw();
            if (playing) {
                gameplay->dialogue.draw();
                gameplay->achievements.drawToasts();
            }
            app->onGui(*this);
            gameFlow->draw();
        }

        // frameCount has not yet been raised: with a limit of 3, the frames counted 0, 1 and 2 run
        // and the last is the one at 2. Zero means no limit.
        const bool lastFrame = config.frames != 0 && frameCount + 1 >= config.frames;
        if (lastFrame && !config.screenshotPath.empty()) pendingCapture = config.screenshotPath;

        if (config.server) {
            editor->endFrame();
            // Measured from the start of the frame, so work shortens the sleep: 5 ms of work
            // leaves about 11.7 ms. A frame over its time does not sleep.
            const double target = cur + static_cast<double>(kFixedStep);
            const double left = target - now();
            if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double>(left));
            cpuMs = static_cast<float>(secondsSince(eventsEnd) * 1000.0);
            ++frameCount;
            // At 60 frames per second this is about once a minute.
            if (frameCount % 3600 == 0)
                log(LogLevel::Info, "Serveur : {} joueur(s), {:.2f} ms par pas, {} Ko/s envoyés",
                    network->players.size(), static_cast<double>(dt) * 1000.0, network->sentPerSecond / 1024);
            if (config.frames != 0 && frameCount >= config.frames) break;
        } else {
            // Gathers the time spent blocked in beginFrame and endFrame, which is taken off the
            // frame's time below so that cpuMs shows work and not waiting.
            double gpuWaitMs = 0;
            rhi::CommandList* commands;
            {
                Phase phase("Attente GPU");
                const auto t0 = std::chrono::steady_clock::now();
                commands = device->beginFrame();
                gpuWaitMs += secondsSince(t0) * 1000.0;
            }
            if (commands) {
                renderer->time = static_cast<float>(time);
                bool captured = false;
                {
                    Phase phase("Rendu");
                    terrain->update(world);
                    const RenderSettings settings = renderSettings.withTimeOfDay();
                    renderer->render(*commands, world, cameraView(aspect), settings);
                    editor->render(*commands);
                    // Recorded after the editor's drawing so the capture includes the GUI, and
                    // before endFrame submits the commands. The file can only be written after
                    // that.
                    captured = recordCapture(*commands);
                }
                {
                    Phase phase("Envoi et présentation");
                    const auto t0 = std::chrono::steady_clock::now();
                    device->endFrame();
                    gpuWaitMs += secondsSince(t0) * 1000.0;
                    if (captured) saveCapture();
                }
            } else {
                // Without a command list nothing is drawn; the short sleep keeps a windowed loop
                // from spinning, and a waiting capture stays pending.
                editor->endFrame();
                if (!device->isHeadless()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            cpuMs = static_cast<float>(std::max(0.0, secondsSince(eventsEnd) * 1000.0 - gpuWaitMs));
            ++frameCount;
            if (lastFrame || frameCount % 600 == 0) {
                float gpuMs = 0;
                std::string detail;
                for (const rhi::GpuTiming& t : device->gpuTimings()) {
                    gpuMs += t.milliseconds;
                    detail += fmt::format("{} {:.2f} · ", t.name, t.milliseconds);
                }
                log(LogLevel::Info, "Image {} : CPU {:.2f} ms · GPU {:.2f} ms ({})", frameCount, cpuMs, gpuMs, detail);
            }
            if (lastFrame) break;
        }
        // A dedicated server keeps serving once the self-test is done; only its frame limit ends it.
        if (!config.server && autotest && autotest->finished) break;
        if (quitRequested || stopRequestedBySignal()) break;
        // A headless client has no menu to go back to: a join that fails ends
        // it, once its scripts have had a frame to see the game offline.
        if (commandLineJoin && device->isHeadless() && network->joinFailed) {
            // The first pass only sets the flag; the next frame runs the scripts with the failure
            // known, then logs and leaves.
            if (joinFailedExit) {
                log(LogLevel::Error, "Réseau : {}, arrêt du client", network->lastError);
                break;
            }
            joinFailedExit = true;
        }
        previous = cur;
    }

    // The GPU must be done with its work before the application's shutdown hooks may release what
    // it uses.
    device->waitIdle();
    if (playing) {
        app->onStop(*this);
        playing = false;
    }
    app->onShutdown(*this);
    app = nullptr;
    if (!networkOk || joinFailedExit) return 2;
    return autotest && autotest->failed != 0 ? 1 : 0;
}

// Only notes the target path; the picture is taken when this frame's commands are recorded.
void Engine::captureKey() {
    if (pressed(window->input, Key::F12))
        pendingCapture = captureFolder() / ("zorvan_" + std::to_string(unixTicks()) + ".png");
}

bool Engine::recordCapture(rhi::CommandList& commands) {
    if (pendingCapture.empty()) return false;
    // The buffer of the previous capture is kept until here. Its copy has finished, since
    // saveCapture waited for the device.
    if (captureBuffer) device->destroy(captureBuffer);
    // Four bytes per pixel, so 1920 by 1080 takes 8,294,400 bytes. Widening the first factor makes
    // the whole product 64-bit.
    captureBuffer = device->createBuffer({uint64_t(device->width()) * device->height() * 4,
                                          rhi::BufferUsage::CopyDst, rhi::MemoryUsage::Readback, "Capture"});
    commands.copyTextureToBuffer(device->backbuffer(), captureBuffer);
    return true;
}

void Engine::saveCapture() {
    // The copy runs on the GPU, so the mapped memory holds the picture only once the device is
    // idle.
    device->waitIdle();
    const uint32_t width = device->width(), height = device->height();
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0);
    const void* source = device->mappedData(captureBuffer);
    const bool converted =
        source && rhi::convertToRgba8(device->backbufferFormat(), source, uint64_t(width) * height, pixels.data());
    if (converted && writePng(pendingCapture, static_cast<int>(width), static_cast<int>(height), pixels.data()))
        log(LogLevel::Info, "Capture enregistrée : {}", pathToUtf8(pendingCapture));
    else
        log(LogLevel::Error, "Impossible d'écrire {}", pathToUtf8(pendingCapture));
    // Cleared after a failure too, or every following frame would try the same capture again.
    pendingCapture.clear();
}

}  // namespace zv
