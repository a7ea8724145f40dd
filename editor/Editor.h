#pragma once
// The editor shell; in every mode it also hosts the immediate-mode GUI of the game.

#include "ecs/Entity.h"

namespace zv {

class Engine;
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
    bool wantsMouse() const { return false; }
    bool wantsKeyboard() const { return false; }
    // Per-frame editor work and windows.
    void draw();
    // Finishes the GUI frame and records it over the scene.
    void render(rhi::CommandList& commands);
    // Closes the GUI frame without drawing it.
    void endFrame();
    // Empties undo and redo and clears the selection.
    void clearHistory();

    const bool enabled;               // the editor's windows exist
    Entity selection = Entity::kNone;

private:
    Engine& m_engine;
};

// Moves the editor camera from mouse and keys: right button held to look,
// ZQSD or WASD (and arrows) to move, E/Space up, Ctrl down, Shift faster.
void updateFlyCamera(FlyCamera& camera, Window& window, float dt, bool wantsMouse, bool wantsKeyboard);
// Ends a mouse look in progress.
void releaseFlyCameraMouse(FlyCamera& camera, Window& window);

}  // namespace zv
