#pragma once
// The one object that creates, owns, wires and destroys every system, and
// runs the frame loop.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/EngineConfig.h"
#include "core/FlyCamera.h"
#include "core/ProjectSettings.h"
#include "core/RenderSettings.h"
#include "ecs/Handles.h"
#include "ecs/World.h"
#include "platform/TestInput.h"
#include "rhi/vulkan/RhiTypes.h"

namespace zv {

class Application;
class AssetManager;
class AudioSystem;
class Autotest;
class Editor;
class GuiFontBuild;
class GameFlow;
class JobSystem;
class Navigation;
class Network;
class Physics;
class Renderer;
class ScriptSystem;
class TemporaryUserFolder;
class TerrainSystem;
class UiSystem;
struct UiServices;
struct GameFlowContext;
struct HotReloadContext;
class Window;
struct CameraView;
struct GameplaySystems;
namespace rhi {
class Device;
class CommandList;
}

class Engine {
public:
    explicit Engine(const EngineConfig& config);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The frame loop; returns the process exit code.
    int run(Application& application);

    // Play mode, scenes and view.
    void startPlay(bool wholeGame);
    void stopPlay();
    bool openScene(const std::filesystem::path& path);
    bool loadGameScene(const std::filesystem::path& path, bool openScreens = true);
    bool saveSceneAs(const std::filesystem::path& path);
    void setScenePath(std::filesystem::path path);
    // Both go through saveProjectFile: false, with projectSaveFailure set, when
    // the file refused at load stays unwritten or the write fails. The second
    // leaves ProjectSettings::present and the window title as they are.
    bool saveProject();
    bool writeProjectFile();
    void updateWindowTitle();
    CameraView cameraView(float aspect);
    // One frame while the script debugger holds the game; false when the
    // window asked to close or the run's frame count is spent.
    bool renderPausedFrame();
    void prepareScene();
    void setCursorLocked(bool locked);
    // Drops the per-scene state of the other systems.
    void resetSceneSystems();
    // Applies the "--set" pairs to the render settings and the fly camera.
    void applyRenderOverrides();

    // First, so it outlives every system that may still write a file.
    std::unique_ptr<TemporaryUserFolder> temporaryUserFolder;
    EngineConfig config;
    std::unique_ptr<JobSystem> jobs;
    std::unique_ptr<Window> window;
    std::unique_ptr<rhi::Device> device;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<Editor> editor;
    // The GUI's fonts, rasterised while the device and renderer are made; the editor takes them.
    std::unique_ptr<GuiFontBuild> fontBuild;
    std::unique_ptr<AssetManager> assets;
    std::unique_ptr<Physics> physics;
    std::unique_ptr<AudioSystem> audio;
    std::unique_ptr<ScriptSystem> scripts;
    std::unique_ptr<GameFlow> gameFlow;
    std::unique_ptr<Navigation> navigation;
    std::unique_ptr<Network> network;
    std::unique_ptr<TerrainSystem> terrain;
    std::unique_ptr<UiSystem> ui;
    std::unique_ptr<GameplaySystems> gameplay;
    std::unique_ptr<Autotest> autotest;
    Application* app = nullptr;  // the application being run, during run()
    World world;
    bool playing = false;
    bool cursorLocked = false;
    std::string savedScene;  // compact scene kept while playing from the editor
    std::filesystem::path savedScenePath;
    std::filesystem::path scenePath;
    ProjectSettings project;
    // Why "project.zvproject" was refused at load (empty: read, or absent): the
    // project then holds defaults that must never replace the file.
    std::string projectRefusal;
    // The status line of the last project save that failed; empty after one that went through.
    std::string projectSaveFailure;
    // The engine's source folder and the game's name inside it; nothing sets
    // them, so an export always makes the game itself.
    std::filesystem::path engineRootFolder;
    std::string sourceGameName;
    RenderSettings renderSettings;
    FlyCamera camera;
    std::array<MeshHandle, 5> primitiveMeshes{};  // Cube, Sphère, Plan, Cylindre, Tore
    MaterialHandle defaultMaterial;
    double time = 0;           // seconds of frame steps since the loop started
    float frameDt = 0;         // this frame's step
    float cpuMs = 0;           // main-thread milliseconds of the last frame, GPU waits excluded
    uint64_t frameCount = 0;   // frames completed
    bool quitRequested = false;
    std::filesystem::path pendingCapture;  // screenshot to write this frame
    rhi::BufferHandle captureBuffer;
    std::filesystem::path logPath;  // where the log file was opened
    TestInput testInput;  // replayed in every frame, paused ones too (ZV_TEST_KEYS)

private:
    // What the interface reaches of the engine, wired once at start.
    UiServices uiServices();
    GameFlowContext gameFlowContext();
    HotReloadContext hotReloadContext();
    void saveCapture();
    // The copy of the back buffer for the capture asked for, if any; true when recorded.
    bool recordCapture(rhi::CommandList& commands);
    // F12 asks for a capture of this frame.
    void captureKey();
    bool startNetwork();  // false: a dedicated server could not open its game
};

}  // namespace zv
