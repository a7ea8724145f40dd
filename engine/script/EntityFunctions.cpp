// Entity functions, zv.name(e, ...) and self:name(...), and the globals that
// find, make and spawn entities and read the keyboard, mouse and gamepad.
#include <cmath>
#include <string>
#include <string_view>

#include "animation/Animator.h"
#include "assets/AssetManager.h"
#include "core/Files.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "platform/InputNames.h"
#include "platform/InputState.h"
#include "render/Material.h"
#include "physics/Physics.h"
#include "script/ScriptArgs.h"
#include "script/ScriptSystem.h"
#include "script/ScriptTables.h"

namespace zv {
namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.295776f;

// Gives null when the entity lacks the component. Most callers then do nothing or return a
// default, so a script need not check first.
template <typename T>
T* component(lua_State* L, Entity e) {
    return scriptWorld(L).tryGet<T>(e);
}

// Ry(y)·Rx(x)·Rz(z): Z first, then X, then Y, each about the parent's axes.
Quat eulerToQuat(float x, float y, float z) {
    return quatFromAxisAngle({0, 1, 0}, y) * quatFromAxisAngle({1, 0, 0}, x) * quatFromAxisAngle({0, 0, 1}, z);
}

// A zero length cannot be divided by, and a NaN length fails the comparison as well; both give the
// default quaternion.
Quat normalizedOrIdentity(Quat q) {
    const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return lengthSquared > 0 ? normalize(q) : Quat{};
}

// The zero vector stands for an axis with no usable length, such as one flattened by a zero scale.
Vec3 axisOrZero(Vec3 v) {
    const float l = length(v);
    return l > 1e-20f ? v * (1.0f / l) : Vec3{};
}

int position(lua_State* L, Entity e) {
    // As of the last transform update of the frame; read in place, the call is a hot one.
    const WorldTransformComponent* w = scriptWorld(L).tryGet<WorldTransformComponent>(e);
    return pushVec3(L, w ? w->world.translation() : Vec3{});
}

// Reads the transform itself, so a value written by setPosition shows at once, while position
// keeps the old one until the next transform update.
int localPosition(lua_State* L, Entity e) {
    const TransformComponent* t = component<TransformComponent>(L, e);
    return pushVec3(L, t ? t->position : Vec3{});
}

// The value goes into the transform's own position, the field that localPosition returns.
int setPosition(lua_State* L, Entity e) {
    const Vec3 p = readVec3(L, 2, {});
    if (TransformComponent* t = component<TransformComponent>(L, e)) t->position = p;
    // A body or character is teleported with it, so the next step does not pull it back.
    ScriptContext& c = scriptContext(L);
    if (c.physics && c.world.alive(e)) c.physics->setPosition(c.world, e, p);
    return 0;
}

// The offset is added to the transform's own position, so it runs along the parent's axes. Physics
// is not told, unlike in setPosition.
int translate(lua_State* L, Entity e) {
    const Vec3 d = readVec3(L, 2, {});
    if (TransformComponent* t = component<TransformComponent>(L, e)) t->position = t->position + d;
    return 0;
}

// Inverts eulerToQuat and returns degrees, so its order of axes must match. A quarter turn about
// Y, (0, 0.7071, 0, 0.7071), has sinPitch 0, giving x = 0; y = atan2(1, 0) = 90 and z = atan2(0,
// 1) = 0.
int rotation(lua_State* L, Entity e) {
    const TransformComponent* t = component<TransformComponent>(L, e);
    const Quat q = t ? t->rotation : Quat{};
    const float sinPitch = 2 * (q.x * q.w - q.z * q.y);
    // Rounding can push the sine slightly past 1, where asin would return NaN, so such values
    // become exactly 90 or -90 degrees.
    const float x = std::fabs(sinPitch) >= 1 ? std::copysign(90.0f, sinPitch) : std::asin(sinPitch) * kRadiansToDegrees;
    const float y = std::atan2(2 * (q.z * q.x + q.y * q.w), 1 - 2 * (q.y * q.y + q.x * q.x)) * kRadiansToDegrees;
    const float z = std::atan2(2 * (q.z * q.w + q.y * q.x), 1 - 2 * (q.z * q.z + q.x * q.x)) * kRadiansToDegrees;
    return pushVec3(L, {x, y, z});
}

// Angles come in degrees about X, Y and Z and replace the whole rotation, combined in the order of
// eulerToQuat.
int setRotation(lua_State* L, Entity e) {
    const Vec3 d = readVec3(L, 2, {}) * kDegreesToRadians;
    if (TransformComponent* t = component<TransformComponent>(L, e))
        t->rotation = normalizedOrIdentity(eulerToQuat(d.x, d.y, d.z));
    return 0;
}

// The new turn is multiplied on the left, so it comes after the existing rotation and about the
// parent's axes. Normalizing on each call keeps rounding errors from building up when a script
// turns something every frame.
int rotate(lua_State* L, Entity e) {
    const Vec3 axis = readVec3(L, 2, {0, 1, 0});
    const float degrees = optFinite(L, 5, 0);
    // A zero axis names no direction to turn about, so the rotation is left alone.
    if (axis.x == 0 && axis.y == 0 && axis.z == 0) return 0;
    if (TransformComponent* t = component<TransformComponent>(L, e))
        t->rotation = normalize(quatFromAxisAngle(axis, degrees * kDegreesToRadians) * t->rotation);
    return 0;
}

// Turns the -Z axis towards the target with a yaw and a pitch, without roll. A target straight
// along +X gives yaw = atan2(-1, 0) = -90 degrees, which carries -Z onto +X.
int lookAt(lua_State* L, Entity e) {
    const Vec3 target = readVec3(L, 2, {});
    Vec3 d = target - scriptWorld(L).worldMatrix(e).translation();
    // Closer than 0.0001 units there is no reliable direction, and the division below could be by
    // zero; the old rotation stays.
    if (dot(d, d) < 1e-8f) return 0;
    d = d * (1.0f / length(d));
    const float yaw = std::atan2(-d.x, -d.z);
    // Rounding may leave d.y just outside -1 to 1, where asin has no result.
    const float pitch = std::asin(std::fmax(-1.0f, std::fmin(1.0f, d.y)));
    if (TransformComponent* t = component<TransformComponent>(L, e))
        t->rotation = normalize(quatFromAxisAngle({0, 1, 0}, yaw) * quatFromAxisAngle({1, 0, 0}, pitch));
    return 0;
}

int scale(lua_State* L, Entity e) {
    const TransformComponent* t = component<TransformComponent>(L, e);
    return pushVec3(L, t ? t->scale : Vec3{1, 1, 1});
}

// Y and Z both fall back to X: one value of 2 gives (2, 2, 2), while 2 and 3 give (2, 3, 2).
int setScale(lua_State* L, Entity e) {
    const float x = optFinite(L, 2, 1);
    const float y = optFinite(L, 3, x);
    const float z = optFinite(L, 4, x);
    if (TransformComponent* t = component<TransformComponent>(L, e)) t->scale = {x, y, z};
    return 0;
}

// Forward is the negated third column of the world matrix, the same -Z convention that lookAt
// uses. The column carries the scale, which axisOrZero takes out.
int forward(lua_State* L, Entity e) {
    const Vec4 c = scriptWorld(L).worldMatrix(e).column(2);
    return pushVec3(L, axisOrZero({-c.x, -c.y, -c.z}));
}

int right(lua_State* L, Entity e) {
    const Vec4 c = scriptWorld(L).worldMatrix(e).column(0);
    return pushVec3(L, axisOrZero({c.x, c.y, c.z}));
}

int name(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    lua_pushstring(L, scriptWorld(L).name(e));
    return 1;
}

// Takes the bare integer instead of going through checkEntity, because an entity that no longer
// exists is a normal question here, answered with false.
int alive(lua_State* L) {
    const Entity e{static_cast<uint32_t>(luaL_checkinteger(L, 1))};
    lua_pushboolean(L, scriptWorld(L).alive(e));
    return 1;
}

// An entity already gone is ignored, so destroying twice does nothing the second time.
int destroy(lua_State* L) {
    const Entity e{static_cast<uint32_t>(luaL_checkinteger(L, 1))};
    World& world = scriptWorld(L);
    if (world.alive(e)) world.destroy(e);
    return 0;
}

// A parent that has died is reported as none, even if the transform still names it.
int parent(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    const TransformComponent* t = component<TransformComponent>(L, e);
    const Entity p = t && scriptWorld(L).alive(t->parent) ? t->parent : Entity::kNone;
    return pushEntity(L, p);
}

// Nil or no second argument detaches the entity.
int setParent(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    const Entity p = lua_isnoneornil(L, 2) ? Entity::kNone : checkEntity(L, 2);
    scriptWorld(L).setParent(e, p);
    return 0;
}

int setVisible(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    // A missing argument is an error, but an explicit nil passes and hides the mesh, since it
    // converts to false.
    luaL_checkany(L, 2);
    if (MeshRendererComponent* m = component<MeshRendererComponent>(L, e)) m->visible = lua_toboolean(L, 2);
    return 0;
}

// The first call gives the entity its own copy of the material, so others sharing the original
// keep their colour. The " (script)" suffix marks such a copy; later calls write to it directly
// instead of adding a material each time.
int setColor(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    // Counted before the arguments are read, so it stands for what the script passed; it tells
    // below whether an emission was given.
    const int argumentCount = lua_gettop(L);
    const Vec3 rgb = readVec3(L, 2, {1, 1, 1});
    MeshRendererComponent* m = component<MeshRendererComponent>(L, e);
    ScriptContext& c = scriptContext(L);
    Material* material = m && c.material ? c.material(m->material) : nullptr;
    if (!material) return 0;
    // Without an alpha argument the material keeps its present one, so this is read before the
    // copy is made.
    const float alpha = optFinite(L, 5, material->baseColor.w);
    const float emission = optFinite(L, 6, 0);
    if (material->name.find(" (script)") == std::string::npos) {
        if (!c.createMaterial) return 0;
        Material own = *material;
        own.name += " (script)";
        const MaterialHandle handle = c.createMaterial(own);
        // The material table may have grown: look the copy up again.
        material = c.material(handle);
        // On failure the renderer still points to its old material; the new handle is stored only
        // once it resolves.
        if (!material) return 0;
        m->material = handle;
    }
    material->baseColor = {rgb.x, rgb.y, rgb.z, alpha};
    // The entity, three colour values and alpha make five arguments. Only a sixth touches the
    // emission, so a plain recolouring leaves a glow as it was.
    if (argumentCount > 5) {
        material->emissive = rgb;
        material->emissiveIntensity = emission;
    }
    return 0;
}

int impulse(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    const Vec3 j = readVec3(L, 2, {});
    ScriptContext& c = scriptContext(L);
    if (c.physics && c.world.alive(e)) c.physics->addImpulse(c.world, e, j);
    return 0;
}

// A character controller is asked before physics, so an entity with both reports its character
// velocity. With neither, the result is zero.
int velocity(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    if (const CharacterControllerComponent* c = component<CharacterControllerComponent>(L, e))
        return pushVec3(L, c->velocity);
    ScriptContext& ctx = scriptContext(L);
    if (ctx.physics && ctx.world.alive(e) && ctx.world.has<RigidBodyComponent>(e))
        return pushVec3(L, ctx.physics->linearVelocity(ctx.world, e));
    return pushVec3(L, {});
}

// Goes to physics only; the velocity field of a character controller is not written here.
int setVelocity(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    const Vec3 v = readVec3(L, 2, {});
    ScriptContext& c = scriptContext(L);
    if (c.physics && c.world.alive(e)) c.physics->setLinearVelocity(c.world, e, v);
    return 0;
}

// Stores the wanted velocity in the controller; nothing moves during this call.
int move(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    const Vec3 v = readVec3(L, 2, {});
    if (CharacterControllerComponent* c = component<CharacterControllerComponent>(L, e)) c->moveVelocity = v;
    return 0;
}

// Raises a request and returns; the character's state is unchanged when the script goes on.
int jump(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    if (CharacterControllerComponent* c = component<CharacterControllerComponent>(L, e)) c->jumpRequested = true;
    return 0;
}

int grounded(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    const CharacterControllerComponent* c = component<CharacterControllerComponent>(L, e);
    lua_pushboolean(L, c && c->onGround);
    return 1;
}

// Returns what play reports for the clip. Without an animator the answer is false before the clip
// name is checked, so even a missing name is no error then.
int playAnimation(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    AnimatorComponent* a = component<AnimatorComponent>(L, e);
    if (!a) {
        lua_pushboolean(L, false);
        return 1;
    }
    const char* clip = luaL_checkstring(L, 2);
    const float fade = optFinite(L, 3, 0.25f);
    lua_pushboolean(L, play(*a, clip, fade));
    return 1;
}

// The present intensity is the default, so nil keeps it while the colour changes. Arguments are
// read before the test for a light, so bad ones raise an error on any entity.
int setLight(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    const int argumentCount = lua_gettop(L);
    PointLightComponent* light = component<PointLightComponent>(L, e);
    const float intensity = optFinite(L, 2, light ? light->intensity : 0);
    const Vec3 rgb = readVec3(L, 3, {});
    if (!light) return 0;
    light->intensity = intensity;
    // Entity, intensity and three colour values make five; with fewer the colour stays.
    if (argumentCount > 4) light->color = rgb;
    return 0;
}

int burst(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    const lua_Integer count = luaL_optinteger(L, 2, 30);
    if (ParticleEmitterComponent* p = component<ParticleEmitterComponent>(L, e); p && count > 0) {
        // Summed in 64 bits and capped, so repeated bursts cannot wrap to a small number:
        // 4294967290 pending plus 30 gives 4294967295. Counts of zero or less were turned away
        // above, as the cast would make a negative one huge.
        const uint64_t total = uint64_t(p->pendingBurst) + uint64_t(count);
        p->pendingBurst = static_cast<uint32_t>(total > 0xFFFFFFFFull ? 0xFFFFFFFFull : total);
    }
    return 0;
}

int playSound(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    if (AudioSourceComponent* s = component<AudioSourceComponent>(L, e)) s->playRequested = true;
    return 0;
}

// Adds a body only where there is none; an existing one keeps its type and mass.
int addBody(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    const std::string_view type = luaL_optstring(L, 2, "dynamic");
    const float mass = optFinite(L, 3, 0);
    World& world = scriptWorld(L);
    if (world.has<RigidBodyComponent>(e)) return 0;
    RigidBodyComponent& body = world.add<RigidBodyComponent>(e);
    // Anything other than "static" or "kinematic", a misspelt word included, becomes type 1.
    body.type = type == "static" ? 0 : (type == "kinematic" ? 2 : 1);
    body.mass = mass;
    return 0;
}

// Globals.

int find(lua_State* L) { return pushEntity(L, scriptWorld(L).find(luaL_checkstring(L, 1))); }

int create(lua_State* L) {
    const char* entityName = luaL_optstring(L, 1, "Entité");
    const Vec3 p = readVec3(L, 2, {});
    World& world = scriptWorld(L);
    // With no room left the script gets no entity, which it can test for, and create is not
    // attempted.
    if (world.spareCapacity() == 0) return pushEntity(L, Entity::kNone);
    return pushEntity(L, world.create(entityName, p));
}

bool isPrimitive(std::string_view what) {
    return what == "cube" || what == "sphere" || what == "cylinder" || what == "torus" || what == "plane";
}

// Tries a primitive name first, then a prefab file, then a model file. Primitive names are matched
// before the path check because they are not paths.
int spawn(lua_State* L) {
    size_t size = 0;
    const char* text = luaL_checklstring(L, 1, &size);
    const std::string what(text, size);
    const Vec3 p = readVec3(L, 2, {});
    const float s = optFinite(L, 5, 1);
    World& world = scriptWorld(L);
    ScriptContext& c = scriptContext(L);
    if (world.spareCapacity() == 0) return pushEntity(L, Entity::kNone);
    if (isPrimitive(what)) {
        const Entity e = world.create(what, p, {}, {s, s, s});
        MeshRendererComponent& m = world.add<MeshRendererComponent>(e);
        m.mesh = c.assets.resolveMesh(what, what);
        m.material = c.defaultMaterial;
        m.castShadows = true;
        m.visible = true;
        return pushEntity(L, e);
    }
    // luaL_argerror does not return, so the code below sees only paths that passed.
    if (!isSafeAssetPath(what)) luaL_argerror(L, 1, "chemin hors des ressources");
    // The extension has nine characters, so ten require at least one in front of it.
    if (what.size() >= 10 && what.ends_with(".zvprefab")) {
        const Entity root = c.instantiatePrefab ? c.instantiatePrefab(what, p) : Entity::kNone;
        // The scale is written only when the stack holds a fifth value; otherwise the root keeps
        // the one the prefab gave it.
        if (world.alive(root) && lua_gettop(L) >= 5)
            if (TransformComponent* t = world.tryGet<TransformComponent>(root)) t->scale = {s, s, s};
        return pushEntity(L, world.alive(root) ? root : Entity::kNone);
    }
    const Entity root = c.assets.spawnModel(world, what, p, {}, {s, s, s});
    return pushEntity(L, world.alive(root) ? root : Entity::kNone);
}

// Null when the context has no input callback or the callback has no state to give. Callers then
// report keys and buttons as up and movement as zero.
const InputState* input(lua_State* L) {
    ScriptContext& c = scriptContext(L);
    return c.input ? c.input() : nullptr;
}

int key(lua_State* L) {
    const uint16_t code = keyCodeFromName(luaL_checkstring(L, 1));
    const InputState* in = input(L);
    // Code 0 counts as no key, and the bound keeps the index inside the array; either way the
    // answer is false.
    lua_pushboolean(L, in && code != 0 && code < kKeyCount && in->keys[code]);
    return 1;
}

int keyPressed(lua_State* L) {
    const uint16_t code = keyCodeFromName(luaL_checkstring(L, 1));
    const InputState* in = input(L);
    // True only when the key is down now and was up in the previous state, so holding it does not
    // repeat.
    lua_pushboolean(L, in && code != 0 && code < kKeyCount && in->keys[code] && !in->prevKeys[code]);
    return 1;
}

// The clamp keeps the index within the three buttons: -1 reads button 0 and 7 reads button 2.
int mouseIndex(lua_State* L) {
    const lua_Integer b = luaL_optinteger(L, 1, 0);
    return static_cast<int>(b < 0 ? 0 : (b > 2 ? 2 : b));
}

int mouse(lua_State* L) {
    const int b = mouseIndex(L);
    const InputState* in = input(L);
    lua_pushboolean(L, in && in->mouseButtons[b]);
    return 1;
}

int mousePressed(lua_State* L) {
    const int b = mouseIndex(L);
    const InputState* in = input(L);
    lua_pushboolean(L, in && in->mouseButtons[b] && !in->prevMouseButtons[b]);
    return 1;
}

// Applies the player's settings to the raw movement. With a sensitivity of 0.5 and Y inverted, (8,
// 6) becomes (4, -3). A sensitivity that is not a number counts as 1.
int mouseDelta(lua_State* L) {
    const InputState* in = input(L);
    ScriptContext& c = scriptContext(L);
    float dx = in ? in->mouseDelta.x : 0, dy = in ? in->mouseDelta.y : 0;
    if (c.setting) {
        const nlohmann::json sensitivity = c.setting("sensibilite");
        const float k = sensitivity.is_number() ? sensitivity.get<float>() : 1.0f;
        dx *= k;
        dy *= k;
        const nlohmann::json invert = c.setting("inverser_y");
        if (invert.is_boolean() && invert.get<bool>()) dy = -dy;
    }
    lua_pushnumber(L, dx);
    lua_pushnumber(L, dy);
    return 2;
}

// Pushes both sticks unchanged, then the two triggers. A trigger past its rest range is not
// rescaled, so it goes from 0 straight to about 0.12 at 31/255; values over 1 are cut.
int gamepad(lua_State* L) {
    const InputState* in = input(L);
    const GamepadState pad = in ? in->gamepad : GamepadState{};
    // Triggers at 30/255 or less are at rest.
    auto trigger = [](float t) { return t <= 30.0f / 255.0f ? 0.0f : (t > 1 ? 1.0f : t); };
    for (const float v : {pad.leftX, pad.leftY, pad.rightX, pad.rightY, trigger(pad.leftTrigger),
                          trigger(pad.rightTrigger)})
        lua_pushnumber(L, v);
    return 6;
}

}  // namespace

// Entries wrapped in entityFunction receive the entity as a parameter and read their own arguments
// from index 2; the others take it from index 1 themselves. The null pair ends the list for Lua.
const luaL_Reg kEntityFunctions[] = {
    {"position", entityFunction<position>},
    {"local_position", entityFunction<localPosition>},
    {"set_position", entityFunction<setPosition>},
    {"translate", entityFunction<translate>},
    {"rotation", entityFunction<rotation>},
    {"set_rotation", entityFunction<setRotation>},
    {"rotate", entityFunction<rotate>},
    {"look_at", entityFunction<lookAt>},
    {"scale", entityFunction<scale>},
    {"set_scale", entityFunction<setScale>},
    {"forward", entityFunction<forward>},
    {"right", entityFunction<right>},
    {"name", name},
    {"alive", alive},
    {"destroy", destroy},
    {"parent", parent},
    {"set_parent", setParent},
    {"set_visible", setVisible},
    {"set_color", setColor},
    {"impulse", impulse},
    {"velocity", velocity},
    {"set_velocity", setVelocity},
    {"move", move},
    {"jump", jump},
    {"grounded", grounded},
    {"play_animation", playAnimation},
    {"set_light", setLight},
    {"burst", burst},
    {"play_sound", playSound},
    {"add_body", addBody},
    {nullptr, nullptr},
};

// The transform functions, called every frame by many scripts, read self.entity
// in their own call instead of going through the generic method path.
const luaL_Reg kEntityMethods[] = {
    {"position", entityGetterMethod<position>},
    {"local_position", entityGetterMethod<localPosition>},
    {"set_position", entityMethod<setPosition>},
    {"translate", entityMethod<translate>},
    {"rotation", entityGetterMethod<rotation>},
    {"set_rotation", entityMethod<setRotation>},
    {"rotate", entityMethod<rotate>},
    {"look_at", entityMethod<lookAt>},
    {"scale", entityGetterMethod<scale>},
    {"set_scale", entityMethod<setScale>},
    {"forward", entityGetterMethod<forward>},
    {"right", entityGetterMethod<right>},
    {nullptr, nullptr},
};

// These take no entity first, so their arguments start at index 1.
const luaL_Reg kEntityGlobalFunctions[] = {
    {"find", find},
    {"create", create},
    {"spawn", spawn},
    {"key", key},
    {"key_pressed", keyPressed},
    {"mouse", mouse},
    {"mouse_pressed", mousePressed},
    {"mouse_delta", mouseDelta},
    {"gamepad", gamepad},
    {nullptr, nullptr},
};

}  // namespace zv
