#pragma once
// The rigid-body world of the game. Components are the source of truth: each
// fixed step drops the bodies whose component went away or changed, makes
// bodies for new components, simulates, and writes the poses back.
// Main thread only; nothing here may be called while a step runs.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/Math.h"
#include "ecs/Entity.h"
#include "ecs/Handles.h"

namespace zv {

class World;

struct RaycastHit {
    Entity entity = Entity::kNone;
    Vec3 point;
    Vec3 normal;  // unit, world space
    float distance = 0;
};

// One new touching pair of a step. `a` is the body of the higher motion type
// (dynamic, then kinematic, then static), the lower body id on a tie.
struct ContactEvent {
    Entity a = Entity::kNone;
    Entity b = Entity::kNone;
    Vec3 point;    // on a's surface, world space
    Vec3 normal;   // unit, from a toward b
    float speed = 0;  // impact speed along the normal, from the velocities before the step
};

// One edge of the bounds wireframe; colour packed red in the low byte, alpha in the high.
struct DebugLine {
    Vec3 from;
    Vec3 to;
    uint32_t colour = 0;
};

// The CPU copy of a mesh that an entity shows, as long as the call that gave it.
struct CollisionMesh {
    std::span<const Vec3> positions;
    std::span<const uint32_t> indices;  // three per triangle
    Aabb bounds;                        // min.x > max.x: empty
};

enum class ShapeKind : uint8_t { Box, Sphere, Capsule, ConvexHull, TriangleMesh, HeightField };

// What a body was made of, for the inspector and the tests.
struct BodyInfo {
    ShapeKind shape = ShapeKind::Box;
    uint16_t objectLayer = 0;
    uint8_t motion = 1;          // 0 static, 1 dynamic, 2 kinematic
    float mass = 0;              // 0 unless dynamic
    Vec3 halfExtents;            // box
    float radius = 0;            // sphere, capsule
    float halfHeight = 0;        // capsule
    Vec3 centre;                 // shape centre in the entity's unscaled axes (offset × scale)
    uint32_t points = 0;         // convex hull points
    uint32_t triangles = 0;      // triangle mesh
    float spacing = 0;           // height field sample spacing
    bool asleep = false;
    float friction = 0;          // what contacts of the body combine
};

// One wheel of a car after the last step.
struct VehicleWheelState {
    bool contact = false;
    float suspensionLength = 0;  // m, from the attachment point along -Y
    float steering = 0;          // radians about the body's up axis
    float rotation = 0;          // radians of spin about the axle
    Vec3 attachment;             // body space, from the body's centre
};

// What a car reports after the last step.
struct VehicleTelemetry {
    float speedKmh = 0;  // along the body's +Z, negative backwards
    float rpm = 0;
    int gear = 0;        // -1 reverse, 0 neutral, 1..5
    int wheelsInContact = 0;
    int differentials = 0;
    int antiRollBars = 0;
    std::array<VehicleWheelState, 4> wheels{};
};

// The skeleton of an animator's model, for ragdolls: for each model node its
// parent (-1 for a root) and whether it is a bone.
struct RagdollSkeleton {
    std::vector<int32_t> parents;
    std::vector<uint8_t> bones;
};

// One capsule of a ragdoll, in world space.
struct RagdollPartInfo {
    Entity bone = Entity::kNone;
    Vec3 position;  // the capsule's centre
    Quat rotation;  // its axis is the rotated +Y
    float radius = 0;
    float halfHeight = 0;  // of the cylinder between the caps
};

// A character controller's capsule, for the inspector and the tests.
struct CharacterInfo {
    float radius = 0;
    float halfHeight = 0;  // of the cylinder
    float lift = 0;        // from the feet to the capsule's centre
    Vec3 position;         // the feet
    bool onGround = false;
};

struct PhysicsSettings {
    // Reads a mesh the renderer keeps; none: meshes count as absent.
    std::function<std::optional<CollisionMesh>(MeshHandle)> meshes;
    // The skeleton the entity's animator shows; none: no ragdoll can be made.
    std::function<std::optional<RagdollSkeleton>(const World&, Entity)> skeleton;
    uint32_t maxBodies = 65536;
};

class Physics {
public:
    static constexpr uint32_t kMaxContactsPerStep = 4096;

    explicit Physics(PhysicsSettings settings = {});
    ~Physics();
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    // One fixed step (the frame loop passes 1/60 s).
    void step(World& world, float dt);
    // Removes every body and resets the physics handles kept in components.
    void clear(World& world);
    // Bodies in the world, ragdoll parts included.
    uint32_t bodyCount() const;
    // Worker threads the simulation runs on.
    uint32_t threadCount() const;
    // What the entity's body was made of; none without a body.
    std::optional<BodyInfo> bodyInfo(const World& world, Entity e) const;
    // The entity's character controller as the physics world has it; none before its first step.
    std::optional<CharacterInfo> characterInfo(const World& world, Entity e) const;
    // Character controllers in the world.
    uint32_t characterCount() const;

    // Forces and overrides act on dynamic bodies and wake them; nothing
    // happens without a body. Non-finite values are refused with a warning.
    void addForce(World& world, Entity e, Vec3 force);
    void addImpulse(World& world, Entity e, Vec3 impulse);
    void addTorque(World& world, Entity e, Vec3 torque);
    void setLinearVelocity(World& world, Entity e, Vec3 velocity);
    void setAngularVelocity(World& world, Entity e, Vec3 radiansPerSecond);
    // The body's velocity, else the character controller's, else zero.
    Vec3 linearVelocity(World& world, Entity e) const;
    // Teleports the body and sets the transform's position field to p.
    void setPosition(World& world, Entity e, Vec3 p);
    // Pushes dynamic bodies away from the centre, falling off linearly to the radius.
    void explosion(World& world, Vec3 centre, float radius, float force);
    // Distinct entities whose bounds the sphere touches, in the order found.
    std::vector<Entity> overlapSphere(Vec3 centre, float radius, uint16_t layerMask = 0xFFFF) const;
    // The closest hit along the ray; `hit` is left alone on a miss. The low 16
    // bits of the mask name the layers seen (-1: all).
    bool raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit, Entity ignored = Entity::kNone,
                 int layerMask = -1) const;
    // A car's state after the last step; none without a made vehicle.
    std::optional<VehicleTelemetry> vehicleTelemetry(const World& world, Entity e) const;
    // The parts of the entity's ragdoll; empty while it has none.
    std::vector<RagdollPartInfo> ragdollParts(const World& world, Entity e) const;
    // An impulse on the part that drives the bone (a hit on a limb); nothing
    // without a ragdoll part for it.
    void pushRagdollBone(World& world, Entity e, Entity bone, Vec3 impulse);
    // A hinge's angle (radians) or a slider's position (m) of the entity's
    // joint, body B's frame to the entity's; none for other kinds or without one.
    std::optional<float> jointPosition(const World& world, Entity e) const;

    // Joints and cars the world holds now.
    uint32_t jointCount() const;
    uint32_t vehicleCount() const;

    // Appends the 12 edges of every body's world bounds.
    void debugBounds(std::vector<DebugLine>& out) const;

    std::vector<ContactEvent> contacts;  // this frame's contacts, emptied by the frame loop

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

}  // namespace zv
