#pragma once
// The registration tables that fill the `zv` table. Each subsystem's script
// functions are one table (a luaL_Reg list ended by {nullptr, nullptr});
// adding a table is one line in ScriptTables.cpp.

#include <span>

#include <lua.hpp>

namespace zv {

enum class ScriptTableKind : unsigned char {
    Entity,  // every function takes the entity first and is also a method of `self`
    Global,
};

struct ScriptTable {
    ScriptTableKind kind;
    const luaL_Reg* functions;
    // Entity tables only: functions of some of those names made to be
    // self:name(...) themselves, each pushed as a closure over the key
    // "entity"; the others are reached through the generic path.
    const luaL_Reg* methods = nullptr;
};

// In registration order: a later name replaces an earlier one in `zv`, while
// a method stays bound to the entity table that registered its name.
std::span<const ScriptTable> scriptTables();

// The tables, each defined beside its functions.
extern const luaL_Reg kEntityFunctions[];
extern const luaL_Reg kEntityMethods[];
extern const luaL_Reg kEntityGlobalFunctions[];
extern const luaL_Reg kGameFunctions[];
extern const luaL_Reg kAnimationStateFunctions[];
extern const luaL_Reg kAnimationFunctions[];
extern const luaL_Reg kNetworkEntityFunctions[];
extern const luaL_Reg kNetworkFunctions[];
extern const luaL_Reg kRelayFunctions[];
extern const luaL_Reg kTranslationFunctions[];
extern const luaL_Reg kUiEntityFunctions[];
extern const luaL_Reg kUiFunctions[];
extern const luaL_Reg kPhysicsEntityFunctions[];
extern const luaL_Reg kPhysicsFunctions[];
extern const luaL_Reg kTerrainFunctions[];
extern const luaL_Reg kAudioEffectFunctions[];
extern const luaL_Reg kNavigationEntityFunctions[];
extern const luaL_Reg kNavigationFunctions[];
extern const luaL_Reg kJointVehicleFunctions[];
extern const luaL_Reg kDialogueAiEntityFunctions[];
extern const luaL_Reg kGameplayFunctions[];

}  // namespace zv
