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
#include "gameplay/HotReload.h"

namespace zv {

// Members constructed in this order with the Engine, destroyed in reverse.
struct GameplaySystems {
    GameplaySystems(AiContext aiContext, StreamingContext streamingContext, HotReloadContext hotReloadContext)
        : ai(std::move(aiContext)), streaming(std::move(streamingContext)), hotReload(std::move(hotReloadContext)) {}
    DialogueSystem dialogue;
    Achievements achievements;
    AiSystem ai;
    LevelStreaming streaming;
    HotReload hotReload;
};

}  // namespace zv
