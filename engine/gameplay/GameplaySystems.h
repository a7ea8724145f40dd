#pragma once
// Dialogue, achievements, AI, level streaming, hot reload and cinematics.

#include <memory>
#include <utility>

#include "core/Math.h"
#include "gameplay/Achievements.h"
#include "gameplay/Ai.h"
#include "gameplay/Cinematics.h"
#include "gameplay/Dialogue.h"
#include "gameplay/Streaming.h"

namespace zv {

class Engine;
class World;
struct CameraView;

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
    GameplaySystems(Engine& engine, AiContext aiContext, StreamingContext streamingContext)
        : ai(std::move(aiContext)), streaming(std::move(streamingContext)), hotReload(engine) {}
    DialogueSystem dialogue;
    Achievements achievements;
    AiSystem ai;
    LevelStreaming streaming;
    HotReload hotReload;
};

}  // namespace zv
