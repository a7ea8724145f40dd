#pragma once
// The Lua state, the `zv` table and the scripts attached to entities.

#include <functional>
#include <string>

#include "ecs/Entity.h"

struct lua_State;

namespace zv {

class Engine;

// Pushes a callback's arguments; returns how many it pushed.
using LuaArgumentPusher = std::function<int(lua_State*)>;

// Pushes the entity id as an integer, nil for none; returns 1.
int pushEntity(lua_State* L, Entity e);

class ScriptSystem {
public:
    explicit ScriptSystem(Engine& engine);
    ~ScriptSystem();
    ScriptSystem(const ScriptSystem&) = delete;
    ScriptSystem& operator=(const ScriptSystem&) = delete;

    // Instances, start/update callbacks, timers, contact callbacks.
    void update(float dt);
    // Releases every instance, clears timers and the last error, collects garbage.
    void clearInstances();
    // Calls the function on the entity's started, healthy instance, if it has one.
    void callEntityFunction(Entity e, const char* name, const LuaArgumentPusher& pusher);
    // False when no global function of that name exists; errors are logged and kept.
    bool callFunctionArgs(const char* name, const LuaArgumentPusher& pusher);

    const std::string& lastError() const { return m_lastError; }
    bool stopRequested = false;  // set by the debugger's stop command

private:
    Engine& m_engine;
    lua_State* m_lua = nullptr;
    std::string m_lastError;
};

}  // namespace zv
