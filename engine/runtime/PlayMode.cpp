/*
 * Switches the engine between editing and playing, changes and saves scenes, and draws the frames
 * shown while the game is paused. In editor mode startPlay serializes the scene into a string and
 * stopPlay parses it back, so the edited scene returns after a run. The flag that says a run is in
 * progress guards both methods and also decides which camera cameraView uses. Changes of scene
 * path end in updateWindowTitle, so the title follows the path.
 */
#include "runtime/Engine.h"

#include "assets/AssetManager.h"
#include "core/Files.h"
#include "core/Log.h"
#include "ecs/Components.h"
#include "editor/Editor.h"
#include "game/DrawnTexts.h"
#include "game/GameFlow.h"
#include "gameplay/GameplaySystems.h"
#include "navigation/Navigation.h"
#include "net/Network.h"
#include "platform/FlyCameraInput.h"
#include "platform/Window.h"
#include "render/CameraView.h"
#include "render/terrain/TerrainSystem.h"
#include "runtime/Application.h"
#include "runtime/EngineContexts.h"
#include "scene/SceneFile.h"
#include "script/ScriptSystem.h"
#include "ui/UiSystem.h"
#include "rhi/vulkan/Device.h"
#include "render/Renderer.h"

namespace zv {

// The snapshot comes first, before scripts, terrain or the game flow can touch the scene. Without
// editor mode none is taken, and stopPlay then only resets the scene systems. The application hook
// runs last, once the flow has started.
void Engine::startPlay(bool wholeGame) {
    if (playing) return;
    if (editor && editor->editorMode) {
        // The replace handler turns invalid UTF-8 in a text into a replacement character; the
        // default handler would throw and play would not start.
        savedScene = serial::saveScene(*this).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        savedScenePath = scenePath;
    }
    playing = true;
    scripts->clearInstances();
    releaseFlyCameraMouse(camera, *window);
    log(LogLevel::Info, "▶ Lecture{}", wholeGame ? " (tout le jeu)" : "");
    prepareScene();
    gameplay->ai.reset();
    gameplay->streaming.reset();
    gameplay->achievements.load();
    ui->reset();
    gameFlow->start(wholeGame);
    if (app) app->onPlay(*this);
}

// The application hook runs first, while the run's scene and systems are still in place. The flag
// drops before the scene is restored, so the reload already counts as editing.
void Engine::stopPlay() {
    if (!playing) return;
    if (app) app->onStop(*this);
    playing = false;
    network->leave();
    network->stopDiscovery();
    gameplay->dialogue.stop();
    gameplay->ai.reset();
    gameplay->streaming.reset();
    gameFlow->stop();
    ui->clear();
    if (cursorLocked) {
        cursorLocked = false;
        window->setCursorLocked(false);
    }
    if (!savedScene.empty()) {
        // The fly camera is copied around the load, so the view stays where it was whatever the
        // load does to it.
        const FlyCamera keep = camera;
        serial::loadScene(*this, nlohmann::json::parse(savedScene, nullptr, false));
        camera = keep;
        savedScene.clear();
        // loadGameScene may have moved the path to another scene during the run; the title must
        // name the edited one again.
        setScenePath(savedScenePath);
        if (editor) editor->selected = Entity::kNone;
    } else {
        resetSceneSystems();
    }
    log(LogLevel::Info, "■ Arrêt de la lecture");
}

// A run is stopped before loading, otherwise a later stopPlay would put its snapshot over the
// scene just opened. When the load fails, path, title and undo history stay as they were, but the
// run has ended.
bool Engine::openScene(const std::filesystem::path& path) {
    if (playing) stopPlay();
    if (!serial::loadSceneFile(*this, path)) return false;
    scenePath = path;
    updateWindowTitle();
    editor->clearHistory();
    return true;
}

// Changes scene within a run: neither the play flag nor the snapshot is touched, so stopping still
// returns to the edited scene.
bool Engine::loadGameScene(const std::filesystem::path& path, bool openScreens) {
    if (!serial::loadSceneFile(*this, path)) return false;
    scenePath = path;
    updateWindowTitle();
    // World transforms are brought up to date before prepareScene passes the world to terrain and
    // navigation.
    world.updateTransforms();
    editor->selected = Entity::kNone;
    prepareScene();
    network->onSceneLoaded();
    if (openScreens) ui->openSceneScreens();
    else ui->closeSceneScreens();
    return true;
}

void Engine::prepareScene() {
    terrain->update(world);
    if (world.pool<NavAgentComponent>().size() > 0) navigation->ensureBaked(world);
}

bool Engine::saveSceneAs(const std::filesystem::path& path) {
    if (!serial::saveSceneFile(*this, path)) return false;
    scenePath = path;
    updateWindowTitle();
    return true;
}

void Engine::setScenePath(std::filesystem::path path) {
    scenePath = std::move(path);
    updateWindowTitle();
}

// Returns true for Saved only. The failure text is renewed on each call, and a Reread result
// refreshes the title although the save counts as failed.
bool Engine::writeProjectFile() {
    const ProjectSave result = saveProjectFile(project, assets->resolvePath("project.zvproject"), projectRefusal);
    projectSaveFailure = projectSaveFailureText(result, projectRefusal);
    if (result == ProjectSave::Reread) updateWindowTitle();
    return result == ProjectSave::Saved;
}

bool Engine::saveProject() {
    if (!writeProjectFile()) return false;
    project.present = true;
    updateWindowTitle();
    return true;
}

void Engine::updateWindowTitle() {
    if (!config.editor && project.present) {
        window->setTitle(project.name);
        return;
    }
    // A project "Demo" with the scene file "level1.json" gives "Demo — Zorvan — level1.json".
    std::string title = project.present ? project.name + " — Zorvan" : config.title;
    if (!scenePath.empty()) title += " — " + pathToUtf8(scenePath.filename());
    window->setTitle(title);
}

// A running cinematic comes first, then the first primary camera in pool order. With neither, or
// outside play, the fly camera gives the view.
CameraView Engine::cameraView(float aspect) {
    if (playing) {
        CameraView view;
        if (gameFlow->cinematics.cameraView(world, aspect, view)) return view;
        auto& cameras = world.pool<CameraComponent>();
        for (size_t i = 0; i < cameras.dense.size(); ++i) {
            const CameraComponent& c = cameras.components[i];
            if (!c.primary) continue;
            Vec3 t, s;
            Quat r;
            decompose(world.worldMatrix(cameras.dense[i]), t, r, s);
            return c.orthographic ? makeOrthographicView(t, r, c.orthoHeight, c.near, c.far, aspect)
                                  : makePerspectiveView(t, r, c.fov, c.near, aspect);
        }
    }
    return makePerspectiveView(camera.position, camera.orientation(), camera.fov, camera.near, aspect);
}

bool Engine::renderPausedFrame() {
    // Paused frames are frames of the run: replayed input goes on through
    // them, the drawn texts are logged, and a frame limit ends the run in one.
    logDrawnTexts();
    // With a limit of 10, a frameCount of 9 marks the last frame; a limit of 0 means none.
    const bool lastFrame = config.frames != 0 && frameCount + 1 >= config.frames;
    if (lastFrame && !config.screenshotPath.empty()) pendingCapture = config.screenshotPath;
    if (rhi::CommandList* commands = device->beginFrame()) {
        const float aspect = static_cast<float>(device->width()) / static_cast<float>(std::max(device->height(), 1u));
        renderer->render(*commands, world, cameraView(aspect), renderSettings.withTimeOfDay());
        editor->render(*commands);
        const bool captured = recordCapture(*commands);
        device->endFrame();
        if (captured) saveCapture();
    } else {
        // The editor frame opened by beginFrame must be closed even when the device gives no frame
        // to draw.
        editor->endFrame();
    }
    ++frameCount;
    if (lastFrame) {
        // The run's screenshot shows the pause, not the frame the loop ends on.
        config.screenshotPath.clear();
        return false;
    }
    if (!window->pollEvents()) return false;
    testInput.apply(frameCount, window->input, window->droppedFiles);
    captureKey();
    editor->beginFrame();
    return true;
}

void Engine::setCursorLocked(bool locked) {
    if (locked == cursorLocked) return;
    cursorLocked = locked;
    window->setCursorLocked(locked);
}

}  // namespace zv
