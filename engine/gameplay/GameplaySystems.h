#pragma once
// Dialogue, achievements, AI, level streaming, hot reload and cinematics.

#include <memory>

#include "core/Math.h"
#include "gameplay/Achievements.h"
#include "gameplay/Cinematics.h"
#include "gameplay/Dialogue.h"

namespace zv {

class Engine;
class World;
struct CameraView;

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

class HotReload {
public:
    explicit HotReload(Engine& engine) : m_engine(engine) {}
    // Reloads changed asset files (editor only).
    void update(float dt);

private:
    Engine& m_engine;
};

// Members constructed in this order with the Engine, destroyed in reverse.
struct GameplaySystems {
    explicit GameplaySystems(Engine& engine)
        : ai(engine), streaming(engine), hotReload(engine) {}
    DialogueSystem dialogue;
    Achievements achievements;
    AiSystem ai;
    LevelStreaming streaming;
    HotReload hotReload;
};

}  // namespace zv
