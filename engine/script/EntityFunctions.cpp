// Transform and identity functions of entities: zv.name(e, ...) and self:name(...).
#include "ecs/World.h"
#include "script/ScriptArgs.h"
#include "script/ScriptTables.h"

namespace zv {
namespace {

constexpr float kDegreesToRadians = 0.017453292f;

int position(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    // As of the last transform update of the frame.
    return pushVec3(L, scriptWorld(L).worldMatrix(e).translation());
}

int localPosition(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    const TransformComponent* t = scriptWorld(L).tryGet<TransformComponent>(e);
    return pushVec3(L, t ? t->position : Vec3{});
}

int translate(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    const Vec3 d = readVec3(L, 2, {});
    if (TransformComponent* t = scriptWorld(L).tryGet<TransformComponent>(e)) t->position = t->position + d;
    return 0;
}

int rotate(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    const Vec3 axis = readVec3(L, 2, {0, 1, 0});
    const float degrees = static_cast<float>(luaL_optnumber(L, 5, 0));
    if (axis.x == 0 && axis.y == 0 && axis.z == 0) return 0;
    if (TransformComponent* t = scriptWorld(L).tryGet<TransformComponent>(e))
        t->rotation = normalize(quatFromAxisAngle(axis, degrees * kDegreesToRadians) * t->rotation);
    return 0;
}

int name(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    lua_pushstring(L, scriptWorld(L).name(e));
    return 1;
}

int alive(lua_State* L) {
    const Entity e{static_cast<uint32_t>(luaL_checkinteger(L, 1))};
    lua_pushboolean(L, scriptWorld(L).alive(e));
    return 1;
}

}  // namespace

const luaL_Reg kEntityFunctions[] = {
    {"position", position},
    {"local_position", localPosition},
    {"translate", translate},
    {"rotate", rotate},
    {"name", name},
    {"alive", alive},
    {nullptr, nullptr},
};

}  // namespace zv
