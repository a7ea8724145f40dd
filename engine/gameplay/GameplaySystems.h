#pragma once
// Dialogue, achievements, AI, level streaming, hot reload and cinematics.

#include <memory>

#include "core/Math.h"
#include "gameplay/Cinematics.h"
#include "gameplay/HotReload.h"

namespace zv {

class Engine;
class World;
struct CameraView;

class DialogueSystem {
public:
    explicit DialogueSystem(Engine& engine) : m_engine(engine) {}
    void update(float dt);
    void draw();
    // Finishes the running dialogue, if any.
    void stop();
    float typewriterSpeed = 45;  // characters per second

private:
    Engine& m_engine;
};

class Achievements {
public:
    explicit Achievements(Engine& engine) : m_engine(engine) {}
    void updateToasts(float dt);
    void drawToasts();
    // Reads the player's progress file (at play start).
    void load();

private:
    Engine& m_engine;
};

class AiSystem {
public:
    explicit AiSystem(Engine& engine) : m_engine(engine) {}
    void update(float dt);
    // Forgets the cached behaviour trees.
    void reset();

private:
    Engine& m_engine;
};

class LevelStreaming {
public:
    explicit LevelStreaming(Engine& engine) : m_engine(engine) {}
    void update(Vec3 cameraPosition, float dt);
    void reset();

private:
    Engine& m_engine;
};

// Members constructed in this order with the Engine, destroyed in reverse.
struct GameplaySystems {
    GameplaySystems(Engine& engine, HotReloadContext hotReloadContext)
        : dialogue(engine), achievements(engine), ai(engine), streaming(engine),
          hotReload(std::move(hotReloadContext)) {}
    DialogueSystem dialogue;
    Achievements achievements;
    AiSystem ai;
    LevelStreaming streaming;
    HotReload hotReload;
};

}  // namespace zv
