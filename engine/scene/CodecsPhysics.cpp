// Codecs of the physics components: designer settings only; every read
// drops the link to the physics world so the component is built anew.
#include "scene/Codecs.h"
#include "scene/Context.h"

namespace zv::serial {

namespace {

json num(float f) { return double(f); }

// The position in the table is the value held in the component: 0 static, 1 dynamic, 2 kinematic.
// readRigidBody spells out the same numbers, so both must change together.
constexpr const char* kBodyTypes[] = {"static", "dynamic", "kinematic"};
// The index is the shape value here too. The bound 4 in writeCollider and readCollider is the
// length of this table and has to grow with it.
constexpr const char* kShapes[] = {"box", "sphere", "capsule", "mesh"};

// Layers run from 0 to 15, which keeps the cast lossless. The fallback comes from the caller
// because it differs: 0 for rigid bodies, 1 for characters.
uint8_t readLayer(const json& j, uint8_t fallback) {
    int64_t layer = fallback;
    readInt(j, "layer", layer, 0, 15);
    return uint8_t(layer);
}

}  // namespace

void writeRigidBody(const RigidBodyComponent& c, json& j) {
    // A type outside the table is written as dynamic, the same choice readRigidBody makes for an
    // unknown name, and the index stays within bounds.
    j["type"] = kBodyTypes[c.type < 3 ? c.type : 1];
    j["mass"] = num(c.mass);
    j["friction"] = num(c.friction);
    j["restitution"] = num(c.restitution);
    j["linearDamping"] = num(c.linearDamping);
    j["angularDamping"] = num(c.angularDamping);
    j["gravityFactor"] = num(c.gravityFactor);
    j["continuous"] = c.continuous;
    j["sensor"] = c.sensor;
    // Layer 0, free rotation and zero velocity are what readRigidBody assumes for absent keys, so
    // they are left out of the file.
    if (c.layer != 0) j["layer"] = c.layer;
    if (c.lockRotation) j["lockRotation"] = true;
    const Vec3 v = c.initialVelocity;
    // The squared length is enough to tell zero from non-zero without a square root: (0, -3, 0)
    // gives 9 and is written.
    if (v.x * v.x + v.y * v.y + v.z * v.z > 0.0f) j["initialVelocity"] = vec3ToJson(v);
}

void readRigidBody(RigidBodyComponent& c, const json& j) {
    const std::string type = valueOr(j, "type", "dynamic");
    // Any name other than "static" or "kinematic", a misspelt one included, yields a dynamic body.
    c.type = type == "static" ? 0 : type == "kinematic" ? 2 : 1;
    readValue(j, "mass", c.mass);
    readValue(j, "friction", c.friction);
    readValue(j, "restitution", c.restitution);
    readValue(j, "linearDamping", c.linearDamping);
    readValue(j, "angularDamping", c.angularDamping);
    readValue(j, "gravityFactor", c.gravityFactor);
    readValue(j, "continuous", c.continuous);
    readValue(j, "sensor", c.sensor);
    c.layer = readLayer(j, 0);
    c.lockRotation = valueOr(j, "lockRotation", false);
    c.initialVelocity = vec3FromJson(j, "initialVelocity", Vec3{0, 0, 0});
    c.body = kNoHandle;
}

void writeCollider(const ColliderComponent& c, json& j) {
    j["shape"] = kShapes[c.shape < 4 ? c.shape : 0];
    j["halfExtents"] = vec3ToJson(c.halfExtents);
    j["radius"] = num(c.radius);
    j["halfHeight"] = num(c.halfHeight);
    j["offset"] = vec3ToJson(c.offset);
}

void readCollider(ColliderComponent& c, const json& j) {
    const std::string shape = valueOr(j, "shape", "box");
    // Box is the starting value, so the loop can begin at 1 and an unknown name stays a box.
    // "capsule" matches at index 2 and sets the shape to 2.
    c.shape = 0;
    for (uint8_t i = 1; i < 4; ++i)
        if (shape == kShapes[i]) c.shape = i;
    readVec3(j, "halfExtents", c.halfExtents);
    readValue(j, "radius", c.radius);
    readValue(j, "halfHeight", c.halfHeight);
    readVec3(j, "offset", c.offset);
}

void writeCharacterController(const CharacterControllerComponent& c, json& j) {
    j["height"] = num(c.height);
    j["radius"] = num(c.radius);
    // The slope is in radians in memory and in degrees in the file; readAngle converts it back. A
    // limit of about 0.785 is stored as 45.
    j["maxSlope"] = toDegrees(c.maxSlope);
    j["jumpSpeed"] = num(c.jumpSpeed);
    j["stepHeight"] = num(c.stepHeight);
    // Written even when it is 0: the reader's fallback is 1, so leaving out a 0 would move the
    // character to another layer.
    j["layer"] = c.layer;
}

void readCharacterController(CharacterControllerComponent& c, const json& j) {
    readValue(j, "height", c.height);
    readValue(j, "radius", c.radius);
    readAngle(j, "maxSlope", c.maxSlope);
    readValue(j, "jumpSpeed", c.jumpSpeed);
    readValue(j, "stepHeight", c.stepHeight);
    c.layer = readLayer(j, 1);
    c.handle = kNoHandle;
}

// The joined entity goes through writeEntityRef, so the file holds a reference that can be
// resolved again after loading, not the runtime handle.
void writeJoint(const JointComponent& c, json& j) {
    json o = {{"type", int(c.type)},
              {"target", writeEntityRef(c.target)},
              {"anchor", vec3ToJson(c.anchor)},
              {"axis", vec3ToJson(c.axis)},
              {"limits", c.limits},
              {"min", num(c.min)},
              {"max", num(c.max)},
              {"breakForce", num(c.breakForce)},
              {"motor", c.motor},
              {"motorSpeed", num(c.motorSpeed)},
              {"motorForce", num(c.motorForce)},
              {"spring", num(c.spring)}};
    j.swap(o);
}

void readJoint(JointComponent& c, const json& j) {
    // A missing type gives 1, and the range ends at 5, so a new joint type needs a wider bound
    // here.
    int64_t type = 1;
    readInt(j, "type", type, 0, 5);
    c.type = uint8_t(type);
    if (j.is_object() && j.contains("target")) {
        c.target = readEntityRef(j["target"]);
        // A uid that names no entity stays a target, one that never lives:
        // physics must not mistake it for no target, which means the world.
        const json& uid = j["target"];
        // With no entity 42 in the scene, a target of 42 becomes 0xFFFFFFFE, while a target of 0
        // stays kNone and ties the joint to the world. The number test must come before get, which
        // throws on a text.
        if (c.target == Entity::kNone && uid.is_number() && uid.get<double>() >= 1.0) c.target = Entity{0xFFFFFFFE};
    }
    c.anchor = vec3FromJson(j, "anchor", Vec3{0, 0, 0});
    c.axis = vec3FromJson(j, "axis", Vec3{0, 1, 0});
    c.limits = valueOr(j, "limits", false);
    c.min = valueOr(j, "min", -1.0f);
    c.max = valueOr(j, "max", 1.0f);
    c.breakForce = valueOr(j, "breakForce", 0.0f);
    c.motor = valueOr(j, "motor", false);
    c.motorSpeed = valueOr(j, "motorSpeed", 1.0f);
    c.motorForce = valueOr(j, "motorForce", 500.0f);
    c.spring = valueOr(j, "spring", 0.0f);
    // A break belongs to the run that caused it, so a loaded joint is whole and has no constraint
    // yet.
    c.broken = false;
    c.constraint = kNoHandle;
}

void writeVehicle(const VehicleComponent& c, json& j) {
    json wheels = json::array();
    // The position in the array is the wheel slot. Each slot is written, even one without an
    // entity, because skipping it would shift the later wheels.
    for (const Entity wheel : c.wheels) wheels.push_back(writeEntityRef(wheel));
    json o = {{"wheelRadius", num(c.wheelRadius)},
              {"wheelWidth", num(c.wheelWidth)},
              {"halfTrack", num(c.halfTrack)},
              {"frontZ", num(c.frontZ)},
              {"rearZ", num(c.rearZ)},
              {"wheelY", num(c.wheelY)},
              {"suspensionMin", num(c.suspensionMin)},
              {"suspensionMax", num(c.suspensionMax)},
              {"suspensionFrequency", num(c.suspensionFrequency)},
              {"suspensionDamping", num(c.suspensionDamping)},
              {"engineTorque", num(c.engineTorque)},
              {"maxRpm", num(c.maxRpm)},
              {"brakeTorque", num(c.brakeTorque)},
              {"handBrakeTorque", num(c.handBrakeTorque)},
              {"maxSteer", toDegrees(c.maxSteer)},
              {"fourWheelDrive", c.fourWheelDrive},
              {"antiRoll", num(c.antiRoll)},
              {"wheels", std::move(wheels)}};
    j.swap(o);
}

void readVehicle(VehicleComponent& c, const json& j) {
    // A default-constructed component supplies the fallbacks, so the vehicle defaults are kept in
    // the type alone and not repeated here as numbers.
    const VehicleComponent d;
    c.wheelRadius = valueOr(j, "wheelRadius", d.wheelRadius);
    c.wheelWidth = valueOr(j, "wheelWidth", d.wheelWidth);
    c.halfTrack = valueOr(j, "halfTrack", d.halfTrack);
    c.frontZ = valueOr(j, "frontZ", d.frontZ);
    c.rearZ = valueOr(j, "rearZ", d.rearZ);
    c.wheelY = valueOr(j, "wheelY", d.wheelY);
    c.suspensionMin = valueOr(j, "suspensionMin", d.suspensionMin);
    c.suspensionMax = valueOr(j, "suspensionMax", d.suspensionMax);
    c.suspensionFrequency = valueOr(j, "suspensionFrequency", d.suspensionFrequency);
    c.suspensionDamping = valueOr(j, "suspensionDamping", d.suspensionDamping);
    c.engineTorque = valueOr(j, "engineTorque", d.engineTorque);
    c.maxRpm = valueOr(j, "maxRpm", d.maxRpm);
    c.brakeTorque = valueOr(j, "brakeTorque", d.brakeTorque);
    c.handBrakeTorque = valueOr(j, "handBrakeTorque", d.handBrakeTorque);
    // readAngle takes no fallback, so the default is set first, already in radians, and is
    // replaced only by an angle from the file.
    c.maxSteer = d.maxSteer;
    readAngle(j, "maxSteer", c.maxSteer);
    c.fourWheelDrive = valueOr(j, "fourWheelDrive", d.fourWheelDrive);
    c.antiRoll = valueOr(j, "antiRoll", d.antiRoll);
    if (j.is_object() && j.contains("wheels") && j["wheels"].is_array()) {
        const json& wheels = j["wheels"];
        // Bounded by both the four slots and the array: six entries fill the slots with the first
        // four, and two entries set slots 0 and 1 and leave the others as they were.
        for (size_t i = 0; i < 4 && i < wheels.size(); ++i) c.wheels[i] = readEntityRef(wheels[i]);
    }
    c.vehicle = kNoHandle;
}

void writeRagdoll(const RagdollComponent& c, json& j) {
    json o = {{"active", c.active}, {"mass", num(c.mass)}, {"boneRadius", num(c.boneRadius)}};
    j.swap(o);
}

// Whether the ragdoll is active is a saved setting, but its physics handle is not, so an active
// one still starts without a handle.
void readRagdoll(RagdollComponent& c, const json& j) {
    c.active = valueOr(j, "active", false);
    c.mass = valueOr(j, "mass", 70.0f);
    c.boneRadius = valueOr(j, "boneRadius", 0.07f);
    c.ragdoll = kNoHandle;
}

}  // namespace zv::serial
