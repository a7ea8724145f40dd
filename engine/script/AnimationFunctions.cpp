// Animator functions of entities: state-machine parameters and states,
// layers, events, IK, look-at, feet, root motion and imported clips.
// Lua raises by a long jump: no C++ object with a destructor is alive at a
// call that may raise (argument checks, luaL_error).
#include <algorithm>
#include <string>
#include <string_view>

#include "animation/Animator.h"
#include "animation/StateMachine.h"
#include "assets/AssetManager.h"
#include "assets/Model.h"
#include "ecs/World.h"
#include "script/ScriptArgs.h"
#include "script/ScriptSystem.h"
#include "script/ScriptTables.h"

namespace zv {
namespace {

// Raises when the entity has no animator: the call never returns then.
AnimatorComponent& animatorOf(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    AnimatorComponent* a = scriptWorld(L).tryGet<AnimatorComponent>(e);
    if (!a) luaL_error(L, "l'entité %I n'a pas d'animation", static_cast<lua_Integer>(e.id));
    return *a;
}

int animSet(lua_State* L) {
    AnimatorComponent& a = animatorOf(L);
    const char* name = luaL_checkstring(L, 2);
    const float value = lua_isboolean(L, 3) ? (lua_toboolean(L, 3) ? 1.0f : 0.0f) : optFinite(L, 3, 0.0f);
    if (!setParam(a.stateMachine, name, value)) luaL_error(L, "paramètre d'animation « %s » inconnu", name);
    return 0;
}

int animGet(lua_State* L) {
    AnimatorComponent& a = animatorOf(L);
    lua_pushnumber(L, static_cast<lua_Number>(getParam(a.stateMachine, luaL_checkstring(L, 2))));
    return 1;
}

int animTrigger(lua_State* L) {
    AnimatorComponent& a = animatorOf(L);
    const char* name = luaL_checkstring(L, 2);
    if (!setParam(a.stateMachine, name, 1.0f)) luaL_error(L, "déclencheur d'animation « %s » inconnu", name);
    return 0;
}

int animState(lua_State* L) {
    AnimatorComponent& a = animatorOf(L);
    lua_pushstring(L, currentStateName(a.stateMachine).c_str());
    lua_pushnumber(L, static_cast<lua_Number>(normalizedTime(a)));
    return 2;
}

int animGo(lua_State* L) {
    AnimatorComponent& a = animatorOf(L);
    const char* state = luaL_checkstring(L, 2);
    const float fade = optFinite(L, 3, 0.2f);
    lua_pushboolean(L, setState(a, state, fade));
    return 1;
}

int animLayer(lua_State* L) {
    AnimatorComponent& a = animatorOf(L);
    // Last to first, so that a wrong later argument is the one reported.
    const bool additive = lua_toboolean(L, 7) != 0;
    const bool loop = lua_isnoneornil(L, 6) || lua_toboolean(L, 6) != 0;
    const float fade = optFinite(L, 5, 0.2f);
    const char* mask = luaL_optstring(L, 4, "");
    const char* clip = luaL_checkstring(L, 3);
    const char* layer = luaL_checkstring(L, 2);
    playLayer(a, layer, clip, mask, fade, loop, additive);
    return 0;
}

int animLayerStop(lua_State* L) {
    AnimatorComponent& a = animatorOf(L);
    const char* layer = luaL_checkstring(L, 2);
    const float fade = optFinite(L, 3, 0.2f);
    stopLayer(a, layer, fade);
    return 0;
}

int animLayerWeight(lua_State* L) {
    AnimatorComponent& a = animatorOf(L);
    const char* name = luaL_checkstring(L, 2);
    const float weight = optFinite(L, 3, 1.0f);
    const float fade = optFinite(L, 4, 0.0f);
    AnimLayer* layer = findLayer(a, name);
    if (!layer) return 0;
    layer->targetWeight = weight;
    layer->fadeTime = fade;
    if (fade <= 0.0f) layer->weight = weight;
    return 0;
}

int animEvent(lua_State* L) {
    AnimatorComponent& a = animatorOf(L);
    const char* clip = luaL_checkstring(L, 2);
    const float time = optFinite(L, 3, 0.0f);
    const char* name = luaL_checkstring(L, 4);
    a.events.push_back(AnimEvent{clip, time, name});
    return 0;
}

int animIk(lua_State* L) {
    AnimatorComponent& a = animatorOf(L);
    const char* bone = luaL_checkstring(L, 2);
    if (lua_isnoneornil(L, 3)) {
        ikTarget(a, bone).weight = 0.0f;
        return 0;
    }
    const Vec3 target = readVec3(L, 3, {});
    const float weight = optFinite(L, 6, 1.0f);
    const Vec3 hint = lua_isnoneornil(L, 7) ? Vec3{} : readVec3(L, 7, {});
    IkTarget& t = ikTarget(a, bone);
    t.target = target;
    t.weight = weight;
    t.hint = hint;
    return 0;
}

int animLook(lua_State* L) {
    AnimatorComponent& a = animatorOf(L);
    if (lua_isnoneornil(L, 3)) {
        a.lookAtWeight = 0.0f;
        return 0;
    }
    const char* bone = luaL_checkstring(L, 2);
    const Vec3 target = readVec3(L, 3, {});
    const float weight = optFinite(L, 6, 1.0f);
    const float maxDegrees = optFinite(L, 7, 70.0f);
    a.lookAtBone = bone;
    a.lookAtTarget = target;
    a.lookAtWeight = weight;
    a.lookAtMaxAngle = radians(maxDegrees);
    return 0;
}

int animFeet(lua_State* L) {
    AnimatorComponent& a = animatorOf(L);
    a.feet = lua_toboolean(L, 2) != 0;
    if (lua_type(L, 3) == LUA_TSTRING || lua_type(L, 3) == LUA_TNUMBER) a.leftFoot = lua_tostring(L, 3);
    if (lua_type(L, 4) == LUA_TSTRING || lua_type(L, 4) == LUA_TNUMBER) a.rightFoot = lua_tostring(L, 4);
    return 0;
}

int rootMotion(lua_State* L) {
    AnimatorComponent& a = animatorOf(L);
    const std::string_view mode = luaL_optstring(L, 2, "apply");
    a.rootMotion = mode == "off" ? 0 : mode == "accumulate" ? 2 : 1;
    if (lua_type(L, 3) == LUA_TSTRING || lua_type(L, 3) == LUA_TNUMBER) a.rootBone = lua_tostring(L, 3);
    // Tracking starts again from the pose of the next update, on the bone now named.
    a.rootBoneIndex = -2;
    a.lastRootTime = -1.0f;
    return 0;
}

int rootMotionTake(lua_State* L) {
    AnimatorComponent& a = animatorOf(L);
    const Vec3 delta = a.rootMotionDelta;
    a.rootMotionDelta = {};
    return pushVec3(L, delta);
}

int animImport(lua_State* L) {
    AnimatorComponent& a = animatorOf(L);
    const std::string path = luaL_checkstring(L, 2);  // nothing below raises
    const std::shared_ptr<Model> source = scriptContext(L).assets.getModel(path);
    const int added = source ? importAnimations(a, *source) : 0;
    if (added > 0 && std::find(a.imports.begin(), a.imports.end(), path) == a.imports.end()) a.imports.push_back(path);
    lua_pushinteger(L, added);
    return 1;
}

int animClips(lua_State* L) {
    AnimatorComponent& a = animatorOf(L);
    const int count = a.model ? static_cast<int>(a.model->animations.size()) : 0;
    lua_createtable(L, count, 0);
    for (int i = 0; i < count; ++i) {
        lua_pushstring(L, a.model->animations[static_cast<size_t>(i)].name.c_str());
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

}  // namespace

const luaL_Reg kAnimationStateFunctions[] = {
    {"anim_set", animSet},
    {"anim_get", animGet},
    {"anim_trigger", animTrigger},
    {"anim_state", animState},
    {"anim_go", animGo},
    {nullptr, nullptr},
};

const luaL_Reg kAnimationFunctions[] = {
    {"anim_layer", animLayer},
    {"anim_layer_stop", animLayerStop},
    {"anim_layer_weight", animLayerWeight},
    {"anim_event", animEvent},
    {"anim_ik", animIk},
    {"anim_look", animLook},
    {"anim_feet", animFeet},
    {"root_motion", rootMotion},
    {"root_motion_take", rootMotionTake},
    {"anim_import", animImport},
    {"anim_clips", animClips},
    {nullptr, nullptr},
};

}  // namespace zv
