#pragma once
// The editor shell; in every mode it also hosts the immediate-mode GUI of the game.

#include <cstdint>
#include <memory>
#include <string>

#include "core/Handle.h"
#include "ecs/Entity.h"
#include "rhi/vulkan/RhiTypes.h"

struct ImFont;
struct ImFontAtlas;

namespace zv {

class Engine;
class JobSystem;
struct JobCounter;

// The interface fonts rasterised on a worker while the engine creates the
// device and the renderer; the editor takes the finished atlas.
class GuiFontBuild {
public:
    // With the interface font as the title font too (a project naming none).
    explicit GuiFontBuild(JobSystem& jobs);
    ~GuiFontBuild();  // waits for the job
    GuiFontBuild(const GuiFontBuild&) = delete;
    GuiFontBuild& operator=(const GuiFontBuild&) = delete;

    struct Result;
    // Waits, then hands the atlas over (once).
    Result take();

private:
    JobSystem& m_jobs;
    std::unique_ptr<JobCounter> m_counter;
    std::unique_ptr<Result> m_result;
};
class Window;
struct FlyCamera;
namespace rhi {
class CommandList;
}

class Editor {
public:
    Editor(Engine& engine, bool enabled);
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // Starts the GUI frame (every frame, every mode).
    void beginFrame();
    // The GUI captures the mouse (false while the editor's UI is hidden).
    bool wantsMouse() const;
    bool wantsKeyboard() const;
    // Per-frame editor work and windows.
    void draw();
    // Finishes the GUI frame and records it over the scene.
    void render(rhi::CommandList& commands);
    // Closes the GUI frame without drawing it.
    void endFrame();
    // Empties undo and redo and clears the selection.
    void clearHistory();

    // A GUI texture id for a texture, cached per handle; 0 for a null handle.
    // The GUI shows the texture's stored values: images for it are read as linear data.
    uint64_t guiTexture(rhi::TextureHandle texture);
    ImFont* menuFont() const;
    ImFont* titleFont() const;
    struct ViewportRect {
        float x = 0, y = 0, width = 0, height = 0;
        bool valid = false;  // editor mode and larger than 32 x 32
    };
    ViewportRect viewportRect() const;
    // The GUI runs (there is a device to draw it with).
    bool hasGui() const;

    const bool enabled;               // the editor's windows exist
    Entity selection = Entity::kNone;

private:
    struct Gui;
    struct ScriptTools;
    // Editor-mode tool windows, and the debugger's hold of a script stop.
    void drawFeatureOverlays();
    void drawLuaConsole();
    void drawScriptDebugger();
    void holdScriptStop();

    Engine& m_engine;
    std::unique_ptr<Gui> m_gui;
    std::unique_ptr<ScriptTools> m_tools;
};

}  // namespace zv
