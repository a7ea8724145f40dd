#pragma once
// Argument helpers shared by every function of the `zv` table.

#include <lua.hpp>

#include "core/Math.h"
#include "ecs/Entity.h"

namespace zv {

class World;

// Pushes the id as an integer, nil for none; returns 1.
int pushEntity(lua_State* L, Entity e);
// The argument as a live entity; raises "entité %d inexistante (détruite ?)" otherwise.
Entity checkEntity(lua_State* L, int index);
// The same without the error: kNone for a dead or malformed id.
Entity optEntity(lua_State* L, int index);
// An id, a name (World::find) or a table with an integer "entity"; kNone when none matches.
Entity entityArg(lua_State* L, int index);
// An optional number; a non-finite one raises "valeur non finie" so it never
// reaches the world, physics or the renderer.
float optFinite(lua_State* L, int index, float fallback);
float checkFinite(lua_State* L, int index);
// Three optional finite numbers from index on.
Vec3 readVec3(lua_State* L, int index, Vec3 defaults);
// Four optional numbers from index on, each clamped to 0..1, packed as a GUI
// colour (red in the lowest byte).
uint32_t readLuaColor(lua_State* L, int index, float r, float g, float b, float a);
uint32_t packColor(float r, float g, float b, float a);
// A string argument that must be an asset path inside the asset root: an
// absolute path or one with ".." raises an argument error.
const char* checkAssetPath(lua_State* L, int index);
int pushVec3(lua_State* L, Vec3 v);
// The World the state's functions act on.
World& scriptWorld(lua_State* L);

}  // namespace zv
