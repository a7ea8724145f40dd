// Dialogues, AI brains and noises, achievements and streamed levels. No C++
// object with a destructor is alive at a call that may raise: Lua raises by a
// long jump, so strings are made only once every argument has been read.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "ecs/Components.h"
#include "ecs/World.h"
#include "gameplay/Achievements.h"
#include "gameplay/Ai.h"
#include "gameplay/Dialogue.h"
#include "gameplay/Streaming.h"
#include "script/LuaJson.h"
#include "script/ScriptArgs.h"
#include "script/ScriptSystem.h"
#include "script/ScriptTables.h"

namespace zv {
namespace {

// Reads the entity from argument 1, so the ai functions take their own arguments from 2 on.
// luaL_error does not return, so the dereference is reached only when the component exists.
AiBrainComponent& brainOf(lua_State* L) {
    AiBrainComponent* brain = scriptWorld(L).tryGet<AiBrainComponent>(checkEntity(L, 1));
    if (!brain) luaL_error(L, "l'entité n'a pas de composant IA (cerveau)");
    return *brain;
}

// Shared by dialogue and talk. The start line is the argument after the path: 2 for dialogue, 3
// for talk, whose entity takes slot 1. Both arguments are checked before the dialogue system is
// looked at, so a bad path raises even when there is no system; a good one then gives false.
bool startDialogue(lua_State* L, Entity speaker, int pathIndex) {
    const char* path = checkAssetPath(L, pathIndex);
    const char* startLine = luaL_optstring(L, pathIndex + 1, "");
    DialogueSystem* dialogue = scriptContext(L).dialogue;
    return dialogue && dialogue->start(path, speaker, startLine);
}

int dialogue(lua_State* L) {
    lua_pushboolean(L, startDialogue(L, Entity::kNone, 1));
    return 1;
}

int talk(lua_State* L) {
    const Entity speaker = checkEntity(L, 1);
    lua_pushboolean(L, startDialogue(L, speaker, 2));
    return 1;
}

int dialogueStop(lua_State* L) {
    if (DialogueSystem* d = scriptContext(L).dialogue) d->stop();
    return 0;
}

int dialogueActive(lua_State* L) {
    const DialogueSystem* d = scriptContext(L).dialogue;
    lua_pushboolean(L, d && d->active());
    return 1;
}

int dialogueChoose(lua_State* L) {
    const lua_Integer n = luaL_checkinteger(L, 1);
    DialogueSystem* d = scriptContext(L).dialogue;
    // Scripts count choices from 1; anything below picks the first.
    const int32_t index = n < 2 ? 0 : static_cast<int32_t>(std::min<lua_Integer>(n - 1, INT32_MAX));
    lua_pushboolean(L, d && d->choose(index));
    return 1;
}

int dialogueNext(lua_State* L) {
    if (DialogueSystem* d = scriptContext(L).dialogue) d->advance();
    return 0;
}

// Returns no value when there is no current line, which a script reads as nil. The id is pushed
// with its size, so a zero byte inside would not cut it.
int dialogueLine(lua_State* L) {
    const DialogueSystem* d = scriptContext(L).dialogue;
    const DialogueLine* line = d ? d->currentLine() : nullptr;
    if (!line) return 0;
    lua_pushlstring(L, line->id.data(), line->id.size());
    return 1;
}

int aiTarget(lua_State* L) {
    const Entity target = brainOf(L).target;
    // The brain may still hold an entity that has since been destroyed, so a dead target gives no
    // value instead of a stale handle.
    if (!scriptWorld(L).alive(target)) return 0;
    return pushEntity(L, target);
}

int aiSees(lua_State* L) {
    lua_pushboolean(L, brainOf(L).seesTarget);
    return 1;
}

int aiState(lua_State* L) {
    const std::string& state = brainOf(L).state;
    lua_pushlstring(L, state.data(), state.size());
    return 1;
}

// Setting nil does not erase the key: it stores a JSON null under it. ai_get then pushes nil for
// that key, while for a key that was never set it returns nothing.
int aiSet(lua_State* L) {
    AiBrainComponent& brain = brainOf(L);
    const char* name = luaL_checkstring(L, 2);
    nlohmann::json value = luaToJson(L, 3);  // nil and none give null
    brain.blackboard[name] = std::move(value);
    return 0;
}

int aiGet(lua_State* L) {
    const AiBrainComponent& brain = brainOf(L);
    const char* name = luaL_checkstring(L, 2);
    const nlohmann::json* value = nullptr;
    // find rather than operator[], which would insert a null entry for each unknown name a script
    // asks about.
    if (const auto it = brain.blackboard.find(name); it != brain.blackboard.end()) value = &it->second;
    if (!value) return 0;
    jsonToLua(L, *value);
    return 1;
}

// The result lands on the same blackboard as ai_set values, under a reserved key, so ai_get can
// read it and ai_set can overwrite it.
int aiResult(lua_State* L) {
    AiBrainComponent& brain = brainOf(L);
    // A word is the result itself; anything else, numbers and numeric strings included, only its truthiness.
    if (lua_type(L, 2) == LUA_TSTRING && !lua_isnumber(L, 2)) brain.blackboard["__result"] = lua_tostring(L, 2);
    else brain.blackboard["__result"] = lua_toboolean(L, 2) != 0;
    return 0;
}

// A missing argument counts as false, so calling it with the entity alone disables the brain.
int aiEnable(lua_State* L) {
    brainOf(L).enabled = lua_toboolean(L, 2) != 0;
    return 0;
}

int aiTree(lua_State* L) {
    AiBrainComponent& brain = brainOf(L);
    const char* path = luaL_checkstring(L, 2);
    if (*path) checkAssetPath(L, 2);  // empty: the built-in guard tree
    // The next AI update builds the tree anew from the path.
    brain.tree = path;
    // Without this reset the tree already built from the previous path would stay in place. It is
    // dropped even when the new path equals the old one, but the blackboard is kept.
    brain.runtimeTree.reset();
    return 0;
}

// The position starts at argument 1 and the radius is argument 4, 10 when left out. Arguments are
// checked even when there is no AI system to hear the noise.
int noise(lua_State* L) {
    const Vec3 position = readVec3(L, 1, {});
    const float radius = optFinite(L, 4, 10.0f);
    if (AiSystem* ai = scriptContext(L).ai) ai->makeNoise(position, radius);
    return 0;
}

int achieve(lua_State* L) {
    const char* id = luaL_checkstring(L, 1);
    Achievements* a = scriptContext(L).achievements;
    lua_pushboolean(L, a && a->unlock(id));
    return 1;
}

int achievementProgress(lua_State* L) {
    const char* id = luaL_checkstring(L, 1);
    const lua_Integer count = luaL_checkinteger(L, 2);
    // A negative count is stored as 0.
    if (Achievements* a = scriptContext(L).achievements) a->setProgress(id, count < 0 ? 0.0 : static_cast<double>(count));
    return 0;
}

int achievementUnlocked(lua_State* L) {
    const char* id = luaL_checkstring(L, 1);
    const Achievements* a = scriptContext(L).achievements;
    bool unlocked = false;
    uint32_t progress = 0;
    if (a) {
        // One key serves both lookups, and the block destroys it before the pushes below.
        const std::string key = id;
        unlocked = a->isUnlocked(key);
        progress = a->progress(key);
    }
    // Two results in a fixed order, unlocked then progress; with no achievements system they are
    // false and 0.
    lua_pushboolean(L, unlocked);
    lua_pushinteger(L, static_cast<lua_Integer>(progress));
    return 2;
}

int achievementsReset(lua_State* L) {
    if (Achievements* a = scriptContext(L).achievements) a->reset();
    return 0;
}

int streamLoaded(lua_State* L) {
    const LevelStreaming* s = scriptContext(L).streaming;
    lua_pushinteger(L, s ? s->loadedCount() : 0);
    return 1;
}

}  // namespace

// Functions whose first argument is an entity. The null pair ends the list, as Lua's registration
// functions expect, so new entries go above it.
const luaL_Reg kDialogueAiEntityFunctions[] = {
    {"talk", talk},
    {"ai_target", aiTarget},
    {"ai_sees", aiSees},
    {"ai_state", aiState},
    {"ai_set", aiSet},
    {"ai_get", aiGet},
    {"ai_result", aiResult},
    {"ai_enable", aiEnable},
    {"ai_tree", aiTree},
    {nullptr, nullptr},
};

// These functions take no entity, which is why dialogue is here and talk is in the list above.
const luaL_Reg kGameplayFunctions[] = {
    {"dialogue", dialogue},
    {"dialogue_stop", dialogueStop},
    {"dialogue_active", dialogueActive},
    {"dialogue_choose", dialogueChoose},
    {"dialogue_next", dialogueNext},
    {"dialogue_line", dialogueLine},
    {"noise", noise},
    {"achieve", achieve},
    {"achievement_progress", achievementProgress},
    {"achievement_unlocked", achievementUnlocked},
    {"achievements_reset", achievementsReset},
    {"stream_loaded", streamLoaded},
    {nullptr, nullptr},
};

}  // namespace zv
