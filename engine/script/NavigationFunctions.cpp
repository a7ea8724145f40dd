// Navigation agents and path queries, joints, vehicles and ragdolls. No C++
// object with a destructor is alive at a call that may raise: Lua raises by a
// long jump.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "ecs/Components.h"
#include "ecs/World.h"
#include "navigation/Navigation.h"
#include "script/LuaJson.h"
#include "script/ScriptArgs.h"
#include "script/ScriptSystem.h"
#include "script/ScriptTables.h"

namespace zv {
namespace {

Navigation* navigationOf(lua_State* L) { return scriptContext(L).navigation; }

NavAgentComponent& agentOrRaise(lua_State* L, Entity e) {
    NavAgentComponent* agent = scriptWorld(L).tryGet<NavAgentComponent>(e);
    if (!agent) luaL_error(L, "l'entité %d n'a pas d'agent de navigation", static_cast<int>(e.id));
    return *agent;
}

VehicleComponent& vehicleOrRaise(lua_State* L, Entity e) {
    VehicleComponent* vehicle = scriptWorld(L).tryGet<VehicleComponent>(e);
    if (!vehicle) luaL_error(L, "l'entité %d n'est pas un véhicule", static_cast<int>(e.id));
    return *vehicle;
}

// Returns whether navigation accepted the target, and false when there is no navigation. An entity
// without an agent raises instead.
int moveTo(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    NavAgentComponent& agent = agentOrRaise(L, e);
    const Vec3 target = readVec3(L, 2, {});
    Navigation* nav = navigationOf(L);
    lua_pushboolean(L, nav && nav->moveTo(e, agent, target));
    return 1;
}

int stopMoving(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    NavAgentComponent& agent = agentOrRaise(L, e);
    if (Navigation* nav = navigationOf(L)) nav->stopAgent(e, agent);
    return 0;
}

// Looks only at the moving flag and measures no distance to the target, so it cannot tell why an
// agent stands still.
int arrived(lua_State* L) {
    lua_pushboolean(L, !agentOrRaise(L, checkEntity(L, 1)).moving);
    return 1;
}

// The length of the velocity, so never negative and without direction.
int navSpeed(lua_State* L) {
    lua_pushnumber(L, length(agentOrRaise(L, checkEntity(L, 1)).velocity));
    return 1;
}

// Gives a list of {x, y, z} tables from start to end, or nil when there is no path. The second
// point starts at argument 4, after the three slots of the first.
int navPath(lua_State* L) {
    const Vec3 from = readVec3(L, 1, {});
    const Vec3 to = readVec3(L, 4, {});
    Navigation* nav = navigationOf(L);
    size_t count = 0;
    Vec3 corners[Navigation::kMaxPathCorners];  // off the heap, so a raise leaks nothing
    if (nav) {
        // The vector lives only in this block and is destroyed before the table calls below, which
        // can raise on lack of memory.
        std::vector<Vec3> path;
        if (nav->findPath(from, to, path)) {
            // A path with more corners than the array holds loses its far end, so the last point
            // returned may then lie short of the destination.
            count = std::min(path.size(), std::size(corners));
            std::copy_n(path.begin(), count, corners);
        }
    }
    if (count == 0) {
        lua_pushnil(L);
        return 1;
    }
    lua_createtable(L, static_cast<int>(count), 0);
    for (size_t i = 0; i < count; ++i) {
        lua_createtable(L, 3, 0);
        const float xyz[3] = {corners[i].x, corners[i].y, corners[i].z};
        for (int k = 0; k < 3; ++k) {
            lua_pushnumber(L, xyz[k]);
            lua_rawseti(L, -2, k + 1);
        }
        // Pops the finished corner into the outer table; the loop counts from 0 and Lua from 1.
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
}

int navPoint(lua_State* L) {
    const Vec3 p = readVec3(L, 1, {});
    const float radius = optFinite(L, 4, 0.0f);
    Navigation* nav = navigationOf(L);
    Vec3 out;
    // The radius chooses the query: above 0 asks for a random point around p; 0, a negative value
    // or no argument asks for the closest point.
    const bool found = nav && (radius > 0 ? nav->randomPointAround(p, radius, out) : nav->closestPoint(p, out));
    if (!found) {
        lua_pushnil(L);
        return 1;
    }
    return pushVec3(L, out);
}

// Non-finite option values keep their defaults, so they never reach the physics.
bool finiteNumber(const nlohmann::json& value) { return value.is_number() && std::isfinite(value.get<double>()); }

// A missing key, a value that is not a number and a non-finite number all give the fallback, so a
// mistyped option raises no error.
float numberOr(const nlohmann::json& options, const char* key, float fallback) {
    const auto it = options.find(key);
    return it != options.end() && finiteNumber(*it) ? it->get<float>() : fallback;
}

// Tests all three elements before writing, so out is either replaced whole or left untouched: [0,
// 1, "x"] changes nothing. Elements after the third are ignored.
bool readVector(const nlohmann::json& options, const char* key, Vec3& out) {
    const auto it = options.find(key);
    if (it == options.end() || !it->is_array() || it->size() < 3) return false;
    for (size_t i = 0; i < 3; ++i)
        if (!finiteNumber((*it)[i])) return false;
    out = {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
    return true;
}

void readJointOptions(const nlohmann::json& options, JointComponent& joint) {
    // A table such as {1, 2} converts to an array and is ignored here. An empty one converts to an
    // object, so the defaults for force, break and spring below are still written.
    if (!options.is_object()) return;
    readVector(options, "anchor", joint.anchor);
    readVector(options, "axis", joint.axis);
    // Either key alone turns the limits on, and the other side takes -1 or 1 before scaling. A
    // hinge with only max = 90 gets about -0.017 to 1.571 radians; a slider with only max = 2 gets
    // -1 to 2.
    if (options.contains("min") || options.contains("max")) {
        // Hinges and cones take their limits in degrees, the other kinds as they are.
        const float scale = joint.type == 1 || joint.type == 5 ? radians(1.0f) : 1.0f;
        joint.limits = true;
        joint.min = numberOr(options, "min", -1.0f) * scale;
        joint.max = numberOr(options, "max", 1.0f) * scale;
    }
    if (options.contains("motor")) {
        joint.motor = true;
        // A value that is not a number gives speed 1, so motor = true works as well as motor = 3.
        joint.motorSpeed = numberOr(options, "motor", 1.0f);
    }
    joint.motorForce = numberOr(options, "force", 500.0f);
    joint.breakForce = numberOr(options, "break", 0.0f);
    joint.spring = numberOr(options, "spring", 0.0f);
}

int joint(lua_State* L) {
    // The position in this list is the joint type stored in the component, and readJointOptions
    // tests 1 and 5 for hinge and cone. Reordering the names would change both.
    static const char* const kKinds[] = {"fixed", "hinge", "slider", "distance", "ball", "cone", nullptr};
    const Entity e = checkEntity(L, 1);
    const int kind = luaL_checkoption(L, 2, "hinge", kKinds);
    const Entity target = lua_isnoneornil(L, 3) ? Entity::kNone : checkEntity(L, 3);
    // Built aside and copied in at the end, so a bad argument raises before the entity's present
    // joint is touched.
    JointComponent built;
    built.type = static_cast<uint8_t>(kind);
    built.target = target;
    if (lua_type(L, 4) == LUA_TTABLE) {
        const nlohmann::json options = luaToJson(L, 4);
        // Must come after the type is set, since the unit of the limits depends on it.
        readJointOptions(options, built);
    }
    World& world = scriptWorld(L);
    // A new record: the next step drops the old constraint, whose record no longer matches.
    if (JointComponent* old = world.tryGet<JointComponent>(e)) *old = built;
    else world.add<JointComponent>(e) = built;
    return 0;
}

int jointMotor(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    // A missing or nil speed switches the motor off, while 0 keeps it on with a target speed of 0.
    const bool on = !lua_isnoneornil(L, 2);
    const float speed = optFinite(L, 2, 0.0f);
    if (JointComponent* j = scriptWorld(L).tryGet<JointComponent>(e)) {
        j->motor = on;
        j->motorSpeed = speed;
        // The record gives up its handle, so it no longer matches the constraint built with the
        // old motor values. An entity without a joint is left alone, with no error.
        j->constraint = kNoHandle;
    }
    return 0;
}

// False also for an entity that has no joint, so false alone does not prove that a joint exists.
int jointBroken(lua_State* L) {
    const JointComponent* j = scriptWorld(L).tryGet<JointComponent>(checkEntity(L, 1));
    lua_pushboolean(L, j && j->broken);
    return 1;
}

// Each call replaces all four inputs: drive(e, 1) also centres the steering and releases both
// brakes. The numbers are read before the first write, so a raise leaves the vehicle's inputs as
// they were.
int drive(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    VehicleComponent& v = vehicleOrRaise(L, e);
    const float throttle = optFinite(L, 2, 0.0f);
    const float steering = optFinite(L, 3, 0.0f);
    const float brake = optFinite(L, 4, 0.0f);
    v.throttle = throttle;
    v.steering = steering;
    v.brake = brake;
    v.handBrake = lua_toboolean(L, 5) != 0;
    return 0;
}

int vehicleInfo(lua_State* L) {
    const VehicleComponent& v = vehicleOrRaise(L, checkEntity(L, 1));
    lua_pushnumber(L, v.speed);
    lua_pushnumber(L, v.rpm);
    lua_pushinteger(L, v.gear);
    return 3;
}

int ragdoll(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    World& world = scriptWorld(L);
    RagdollComponent* r = world.tryGet<RagdollComponent>(e);
    // The component is added even when the call is about to switch the ragdoll off.
    if (!r) r = &world.add<RagdollComponent>(e);
    // Only an explicit false switches it off; a missing argument, nil or 0 switches it on.
    r->active = !(lua_isboolean(L, 2) && !lua_toboolean(L, 2));
    return 0;
}

}  // namespace

const luaL_Reg kNavigationEntityFunctions[] = {
    {"move_to", moveTo},
    {"stop_moving", stopMoving},
    {"arrived", arrived},
    {"nav_speed", navSpeed},
    {nullptr, nullptr},
};

// These take plain positions and no entity, unlike the list above.
const luaL_Reg kNavigationFunctions[] = {
    {"nav_path", navPath},
    {"nav_point", navPoint},
    {nullptr, nullptr},
};

const luaL_Reg kJointVehicleFunctions[] = {
    {"joint", joint},
    {"joint_motor", jointMotor},
    {"joint_broken", jointBroken},
    {"drive", drive},
    {"vehicle_info", vehicleInfo},
    {"ragdoll", ragdoll},
    {nullptr, nullptr},
};

}  // namespace zv
