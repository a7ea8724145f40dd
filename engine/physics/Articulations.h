#pragma once
// The records of joints, vehicles and ragdolls inside the physics world. A
// record's position in its list is the handle its component keeps; a removed
// record is emptied in place so that the other handles stay valid.

#include <array>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "core/Math.h"
#include "ecs/Entity.h"

namespace zv {

struct JointRecord {
    std::unique_ptr<btTypedConstraint> constraint;  // null: emptied
    std::unique_ptr<btJointFeedback> feedback;      // what the solver applied in the last sub-step
    Entity entity = Entity::kNone;
    uint32_t bodyA = ~0u;  // the entity's body id when the joint was made
    uint32_t bodyB = ~0u;  // the target's, none for the world
};

class VehicleAction;  // Vehicles.cpp

struct VehicleRecord {
    std::unique_ptr<VehicleAction> action;  // null: emptied
    Entity entity = Entity::kNone;
    uint32_t body = ~0u;
    Vec3 velocity;  // the chassis' after the last step, before the suspension's push for the next
    VehicleRecord();
    VehicleRecord(VehicleRecord&&) noexcept;
    VehicleRecord& operator=(VehicleRecord&&) noexcept;
    ~VehicleRecord();
};

// The body a vehicle drives.
btRigidBody* chassisOf(const VehicleRecord& r);

struct RagdollPart {
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btRigidBody> body;
    Entity bone = Entity::kNone;
    Quat rotationOffset;  // the bone's rotation in the part's frame
    Vec3 positionOffset;  // the bone's position in the part's frame
    Vec3 boneScale{1, 1, 1};  // the bone's world scale when built, which the pose keeps
    float radius = 0;
    float halfHeight = 0;  // of the cylinder between the caps
    btTransform lastGood;  // the pose after the last step that left it finite
};

// Moved, never copied.
struct RagdollRecord {
    Entity entity = Entity::kNone;
    std::vector<RagdollPart> parts;  // empty: emptied
    std::vector<std::unique_ptr<btTypedConstraint>> constraints;
    int group = 0;  // parts of one group never meet each other
    bool warnedReset = false;  // a non-finite part was reported
};

}  // namespace zv
