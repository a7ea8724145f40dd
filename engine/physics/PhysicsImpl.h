#pragma once
// Inside the physics world: the Bullet objects and the records that tie bodies
// to entities. Only the physics library's own sources include this.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "core/Math.h"
#include "ecs/Entity.h"
#include "physics/Articulations.h"
#include "physics/Character.h"
#include "physics/Physics.h"
#include "physics/Ranges.h"

class btTriangleInfoMap;

namespace zv {

struct RigidBodyComponent;
struct JointComponent;
struct VehicleComponent;
struct RagdollComponent;
struct CharacterControllerComponent;

inline btVector3 toBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion toBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat fromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool finite(Quat q) { return std::isfinite(q.x + q.y + q.z + q.w); }

// A unit vector at right angles to the unit vector d.
inline Vec3 perpendicular(Vec3 d) { return normalize(cross(d, std::fabs(d.y) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0})); }

// A world frame whose first column is x and second y.
inline btTransform frame(const btVector3& point, const btVector3& x, const btVector3& y) {
    const btVector3 z = x.cross(y);
    const btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
    return btTransform(basis, point);
}

// The speeds a dynamic body may move with.
constexpr float kMaxLinearSpeed = 500.0f;
constexpr float kMaxAngularSpeed = 0.25f * kPi * 60.0f;
// What a call's force or torque may add to a body's speed per second: from
// rest to the cap within one fixed step. More could only be cut by the cap.
constexpr float kMaxLinearAcceleration = kMaxLinearSpeed * 60.0f;
constexpr float kMaxAngularAcceleration = kMaxAngularSpeed * 60.0f;

// Shortens v to `most`, its direction kept; false when it was no longer.
// Scaled by the largest coordinate first: the squares of 1e20 already pass a
// float's range.
inline bool capLength(btVector3& v, btScalar most) {
    const btScalar big = std::max({std::fabs(v.x()), std::fabs(v.y()), std::fabs(v.z())});
    if (!(big > most / 2)) return false;  // no longer than √3 × big
    const btScalar unit = (v / big).length();
    if (!(unit * big > most)) return false;
    v = (v / big) * (most / unit);
    return true;
}

// Brings both speeds within the caps; true when the linear one was past it.
inline bool clampSpeeds(btRigidBody& b) {
    btVector3 v = b.getLinearVelocity(), w = b.getAngularVelocity();
    const bool fast = capLength(v, kMaxLinearSpeed);
    if (fast) b.setLinearVelocity(v);
    if (capLength(w, kMaxAngularSpeed)) b.setAngularVelocity(w);
    return fast;
}

// Keeps `lastGood` as the body's pose while its pose and velocities are
// finite; otherwise puts the body back there, at rest, and returns true.
inline bool restoreIfBroken(btRigidBody& b, btTransform& lastGood) {
    const btTransform& t = b.getWorldTransform();
    if (finite(fromBt(t.getOrigin())) && finite(fromBt(t.getRotation())) && finite(fromBt(b.getLinearVelocity())) &&
        finite(fromBt(b.getAngularVelocity()))) {
        lastGood = t;
        return false;
    }
    b.setWorldTransform(lastGood);
    b.setInterpolationWorldTransform(lastGood);
    b.setLinearVelocity({0, 0, 0});
    b.setAngularVelocity({0, 0, 0});
    b.setInterpolationLinearVelocity({0, 0, 0});
    b.setInterpolationAngularVelocity({0, 0, 0});
    b.clearForces();
    return true;
}

// A shape and the arrays Bullet reads from it, kept alive together.
struct ShapeData {
    std::unique_ptr<btCollisionShape> shape;
    std::vector<float> heights;
    std::vector<btVector3> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> meshArrays;
    std::unique_ptr<btTriangleInfoMap> edgeInfo;
    BodyInfo info;    // what was built
    float volume = 0; // m³, for the mass from density
    Vec3 centre;      // from the entity's origin to the body's, unrotated
    ~ShapeData();
};

struct BodyRecord {
    std::unique_ptr<btRigidBody> body;  // null: free slot
    std::unique_ptr<ShapeData> shape;
    Entity entity = Entity::kNone;
    uint32_t id = kNoHandle;
    uint8_t type = 1;  // the component's motion type
    bool sensor = false;
    bool warnedPose = false;   // a non-finite kinematic target was reported
    bool warnedReset = false;  // a non-finite pose or velocity was reported
    uint32_t reportedPose = 0; // a kinematic target out of range was reported
    btTransform lastGood;      // dynamic bodies: the pose after the last step that left it finite
    uint32_t seen = 0;         // the last step that found its component
    btVector3 velocityBefore{0, 0, 0};  // dynamic bodies: linear velocity as the next step starts

    // The velocity a contact's speed is taken from: a kinematic body's is the
    // one this step's move gave it, a static body has none.
    btVector3 velocityAtStart() const {
        if (type == 2) return body->getLinearVelocity();
        return type == 1 ? velocityBefore : btVector3(0, 0, 0);
    }
};

struct Physics::Impl {
    explicit Impl(PhysicsSettings s);
    ~Impl();

    uint32_t createBody(World& world, Entity e, RigidBodyComponent& rb);
    std::unique_ptr<ShapeData> buildShape(World& world, Entity e, const RigidBodyComponent& rb, Vec3 scale);
    void destroyBody(uint32_t slot);
    void writePose(World& world, Entity e, Vec3 position, Quat rotation);
    // The record of a live body id, else null.
    BodyRecord* record(uint32_t id);
    const BodyRecord* record(uint32_t id) const;
    // The record of an entity's body, else null.
    BodyRecord* recordOf(const World& world, Entity e);
    const BodyRecord* recordOf(const World& world, Entity e) const;
    void runStep(float dt);
    void collectContacts(std::vector<ContactEvent>& out);

    PhysicsSettings settings;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<btOverlapFilterCallback> pairFilter;
    std::unique_ptr<btDiscreteDynamicsWorld> world;

    std::vector<BodyRecord> slots;      // indexed by the low 16 bits of a body id
    std::vector<uint32_t> freeSlots;
    std::vector<uint16_t> sequences;    // per slot, bumped on reuse
    uint32_t liveBodies = 0;
    uint32_t refusedThisStep = 0;       // bodies the cap left out in this step's creation pass
    uint32_t refusedReported = 0;       // how many the last "too many bodies" line counted
    std::string firstRefused;           // the first of them, for that line
    uint32_t syncStamp = 0;             // counts the walks over the components
    std::vector<Entity> pending;        // components that need a body, this step
    struct KinematicMove {
        BodyRecord* record;
        btTransform from, to;
    };
    std::vector<KinematicMove> kinematicMoves;  // this step's kinematic targets

    std::mutex contactMutex;            // the contact callback may run on worker threads
    std::vector<btPersistentManifold*> started;  // manifolds that gained their first point this step
    bool stepping = false;

    // Joints, vehicles and ragdolls (Joints.cpp, Vehicles.cpp, Ragdolls.cpp).
    std::vector<JointRecord> joints;
    std::vector<VehicleRecord> vehicles;
    std::vector<RagdollRecord> ragdolls;
    // Drops what no longer matches its component; runs before stale bodies go.
    void removeStaleJoints(World& world);
    void removeStaleVehicles(World& world);
    void removeStaleRagdolls(World& world);
    void createJoint(World& world, Entity e, JointComponent& j);
    void createVehicle(World& world, Entity e, VehicleComponent& v, RigidBodyComponent& rb);
    void createRagdoll(World& world, Entity e, RagdollComponent& r);
    void vehicleInputs(World& world);
    // After the simulation: joints over their break force, telemetry and wheels, bone poses.
    void breakJoints(World& world, float subStep);
    void vehicleResults(World& world);
    void updateRagdollPoses(World& world);
    void updateRagdollPose(World& world, RagdollRecord& r);
    void destroyJoint(JointRecord& r);
    void destroyVehicle(VehicleRecord& r);
    void destroyRagdoll(RagdollRecord& r);
    // Every joint, vehicle and ragdoll; the lists are emptied.
    void destroyConstraints();
    // Logs the entity's ragdoll parts and whether its bones' poses are finite (diagnostics).
    void traceRagdoll(const World& world, Entity e, const std::string& name) const;
    // Before a body goes: whatever still holds it goes first.
    void detachFromBody(btRigidBody* body);
    // Character controllers (Character.cpp): records indexed by the component's handle.
    std::vector<CharacterRecord> characters;
    void createCharacter(World& world, Entity e, CharacterControllerComponent& c);
    CharacterRecord* characterOf(const World& world, Entity e);
    void syncCharacters(World& world);  // drops stale records, creates missing ones
    Vec3 groundVelocity(const CharacterRecord& c, float dt) const;
    void stepCharacters(World& world, float dt);  // after the kinematic targets, before the simulation

    // What is reported once per entity until the world is cleared; each
    // entry point that takes values from callers has its own (CallCheck).
    enum class WarnTopic : uint8_t {
        NoMesh, FlatHull, VehicleBody, RagdollSkeleton, JointTarget,
        Force, Impulse, Torque, Velocity, Spin, Position, Explosion, BonePush,
    };
    std::unordered_set<uint64_t> warned;
    static uint64_t warnKey(Entity e, uint8_t topic) { return (uint64_t(e.id) << 8) | topic; }
    bool warnOnce(Entity e, WarnTopic topic) { return warned.insert(warnKey(e, uint8_t(topic))).second; }
    // After a step: a dynamic body left with a non-finite pose or velocity
    // goes back to its last good pose, at rest, before anything reads it.
    void restoreBroken(World& world, BodyRecord& r);

    // The layer masks the pair cache was filtered with. Bullet asks the
    // filter only when a pair first overlaps, so a change of the table drops
    // the pairs it now refuses, offers every body's pairs again and wakes
    // what rests.
    std::array<uint16_t, 16> filteredMasks;
    void refilterPairs();

    std::vector<std::string> trace;  // entities whose pose each step logs (diagnostics)
    bool traceBodies = false;        // and the body count, at each step it changes
    uint32_t tracedBodies = UINT32_MAX;
    uint64_t stepCount = 0;
};

// A vector a caller hands the world for one entity: refused when it is not
// finite, brought into range otherwise, with one line per entity and entry
// point until the world is cleared, so a script that repeats a bad value
// every frame is told once.
class CallCheck {
public:
    CallCheck(Physics::Impl& m, const World& w, Entity e, Physics::Impl::WarnTopic site, const char* component);
    ~CallCheck();
    CallCheck(const CallCheck&) = delete;
    CallCheck& operator=(const CallCheck&) = delete;
    // True, with the line `what` naming the entity, when v is not finite: the call does nothing.
    bool refused(const char* what, Vec3 v);
    RangeCheck& range() { return m_range; }

private:
    Physics::Impl& m_impl;
    Entity m_entity;
    uint8_t m_site;
    uint32_t m_reported;  // the range line's bit, set once it was given for this entity and site
    RangeCheck m_range;
};

// An impulse on a dynamic body, cut to what takes the body to the speed cap
// when it would leave it faster; a cut one is noted as the momentum it gave.
void applyImpulseWithin(btRigidBody& b, Vec3 impulse, RangeCheck& check);

}  // namespace zv
