// Collision layers, ray and sphere queries against chosen layers, forces on
// bodies and the terrain height. No C++ object with a destructor is alive at
// a call that may raise: Lua raises by a long jump.
#include <cmath>
#include <vector>

#include "core/CollisionLayers.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "physics/Physics.h"
#include "render/terrain/TerrainData.h"
#include "script/ScriptArgs.h"
#include "script/ScriptSystem.h"
#include "script/ScriptTables.h"

namespace zv {
namespace {

// Can be null, and its callers test for it: a ray then returns no values, an overlap an empty
// table, and forces and explosions do nothing.
Physics* physicsOf(lua_State* L) { return scriptContext(L).physics; }

// The result is never negative, since luaL_error does not return: callers can cast it to an
// unsigned type.
int layerIndexOrRaise(lua_State* L, int index) {
    const int layer = collisionLayers().indexOf(luaL_checkstring(L, index));
    if (layer < 0) luaL_error(L, "couche de collision inconnue");
    return layer;
}

uint16_t namedLayerBit(lua_State* L, const char* name) {
    const int layer = collisionLayers().indexOf(name);
    if (layer < 0) luaL_error(L, "couche de collision « %s » inconnue", name);
    // Layer 3 gives 0x0008. The index must stay below 16 for its bit to survive the cast.
    return static_cast<uint16_t>(1u << layer);
}

// Nothing or nil: every layer; a number: the mask itself; a name or an array
// of names: their layers; anything else: no layer.
uint16_t layerMaskArg(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TNONE:
        case LUA_TNIL: return 0xFFFF;
        // Only the low 16 bits count: -1 gives 0xFFFF. A number with a fractional part raises.
        case LUA_TNUMBER: return static_cast<uint16_t>(luaL_checkinteger(L, index) & 0xFFFF);
        case LUA_TSTRING: return namedLayerBit(L, lua_tostring(L, index));
        case LUA_TTABLE: {
            uint16_t mask = 0;
            // luaL_tolstring pushes a text above the item, the other branch pushes nothing: going
            // back to this height drops either case.
            const int top = lua_gettop(L);
            // The first nil ends the list, so names after a hole are not read and an empty table
            // gives mask 0, no layer. Names on layers 1 and 3 give 0x000A. The index must be
            // positive, as the pushes here would shift a relative one.
            for (lua_Integer i = 1; lua_rawgeti(L, index, i) != LUA_TNIL; ++i) {
                // Numbers are read as their text; another item names no layer and is reported as such.
                const int type = lua_type(L, -1);
                const char* name =
                    type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tostring(L, -1) : luaL_tolstring(L, -1, nullptr);
                mask |= namedLayerBit(L, name);
                // Only after the lookup: the name points into a string that the stack keeps alive.
                lua_settop(L, top);
            }
            lua_settop(L, top);
            return mask;
        }
        default: return 0;
    }
}

int setLayer(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    // Resolved before any component is touched, so an unknown name raises with nothing changed.
    const int layer = layerIndexOrRaise(L, 2);
    World& world = scriptWorld(L);
    // A body on another layer is a new body: the next step rebuilds it.
    if (RigidBodyComponent* rb = world.tryGet<RigidBodyComponent>(e)) {
        rb->layer = static_cast<uint8_t>(layer);
        rb->body = kNoHandle;
    }
    if (CharacterControllerComponent* c = world.tryGet<CharacterControllerComponent>(e)) {
        c->layer = static_cast<uint8_t>(layer);
        c->handle = kNoHandle;
    }
    return 0;
}

int layersCollide(lua_State* L) {
    const int a = layerIndexOrRaise(L, 1);
    const int b = layerIndexOrRaise(L, 2);
    // With a third argument the pair is set and nothing is returned; without one, or with nil, it
    // is read. By Lua's truth rule 0 turns collisions on, and only false turns them off.
    if (!lua_isnoneornil(L, 3)) {
        collisionLayers().setCollides(static_cast<unsigned>(a), static_cast<unsigned>(b), lua_toboolean(L, 3) != 0);
        return 0;
    }
    lua_pushboolean(L, collisionLayers().collides(static_cast<unsigned>(a), static_cast<unsigned>(b)));
    return 1;
}

int raycastLayers(lua_State* L) {
    const Vec3 origin = readVec3(L, 1, {});
    const Vec3 direction = readVec3(L, 4, {});
    const float maxDistance = optFinite(L, 7, 1000.0f);
    const uint16_t mask = layerMaskArg(L, 8);
    const Entity ignored = lua_isnoneornil(L, 9) ? Entity::kNone : optEntity(L, 9);
    const float lengthSquared = dot(direction, direction);
    // Too short to be normalised (under 1e-6 long): it ends like a miss, with no values, and
    // avoids a division by zero.
    if (lengthSquared < 1e-12f) return 0;
    Physics* physics = physicsOf(L);
    RaycastHit hit;
    // The direction is passed at unit length: (0, 3, 4) has a squared length of 25 and becomes (0,
    // 0.6, 0.8).
    if (!physics || !physics->raycast(origin, direction * (1.0f / std::sqrt(lengthSquared)), maxDistance, hit,
                                      ignored, mask))
        return 0;
    pushEntity(L, hit.entity);
    pushVec3(L, hit.point);
    pushVec3(L, hit.normal);
    lua_pushnumber(L, static_cast<lua_Number>(hit.distance));
    // One entity, three numbers each for the point and the normal, one distance.
    return 8;
}

int overlap(lua_State* L) {
    const Vec3 centre = readVec3(L, 1, {});
    const float radius = optFinite(L, 4, 1.0f);
    const uint16_t mask = layerMaskArg(L, 5);
    Physics* physics = physicsOf(L);
    // Made before the vector exists: running out of memory here raises, and the jump would skip a
    // live vector's destructor.
    lua_newtable(L);
    if (!physics) return 1;
    const std::vector<Entity> found = physics->overlapSphere(centre, radius, mask);
    lua_Integer n = 0;
    // Plain integers never allocate: nothing here raises while `found` lives.
    for (const Entity e : found) {
        // Skipped without advancing n, so the array has no hole: 7, none, 9 gives {7, 9}.
        if (e == Entity::kNone) continue;
        lua_pushinteger(L, static_cast<lua_Integer>(e.id));
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

int explosion(lua_State* L) {
    const Vec3 centre = readVec3(L, 1, {});
    const float radius = optFinite(L, 4, 5.0f);
    const float force = optFinite(L, 5, 500.0f);
    if (Physics* physics = physicsOf(L)) physics->explosion(scriptWorld(L), centre, radius, force);
    return 0;
}

// The Physics method is a template argument, so each instance is a plain lua_CFunction that fits a
// luaL_Reg table without an upvalue.
template <void (Physics::*Apply)(World&, Entity, Vec3)>
int bodyVector(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    const Vec3 v = readVec3(L, 2, {});
    if (Physics* physics = physicsOf(L)) (physics->*Apply)(scriptWorld(L), e, v);
    return 0;
}

int terrainHeight(lua_State* L) {
    const float x = optFinite(L, 1, 0.0f);
    const float z = optFinite(L, 2, 0.0f);
    float height = 0.0f;
    // Answers nil rather than 0 when no height is found, as 0 is also a valid height.
    if (!terrainHeightAt(scriptWorld(L), x, z, height)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushnumber(L, static_cast<lua_Number>(height));
    return 1;
}

}  // namespace

// Each function here takes the entity as its first argument, where a method call puts self.
const luaL_Reg kPhysicsEntityFunctions[] = {
    {"set_layer", setLayer},
    {"add_force", bodyVector<&Physics::addForce>},
    {"add_torque", bodyVector<&Physics::addTorque>},
    {"set_spin", bodyVector<&Physics::setAngularVelocity>},
    {nullptr, nullptr},
};

const luaL_Reg kTerrainFunctions[] = {
    {"terrain_height", terrainHeight},
    {nullptr, nullptr},
};

const luaL_Reg kPhysicsFunctions[] = {
    {"layers_collide", layersCollide},
    {"raycast_layers", raycastLayers},
    {"overlap", overlap},
    {"explosion", explosion},
    {nullptr, nullptr},
};

}  // namespace zv
