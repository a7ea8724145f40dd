#pragma once
// Character controllers: a capsule that is not a rigid body, moved by convex
// sweeps through the physics world once per fixed step. Only the physics
// library's own sources include this.

#include <memory>

#include <btBulletCollisionCommon.h>

#include "core/Math.h"
#include "ecs/Entity.h"
#include "ecs/Handles.h"

namespace zv {

struct CharacterRecord {
    std::unique_ptr<btCapsuleShape> shape;  // null: free record
    std::unique_ptr<btCollisionObject> probe;  // the capsule for overlap tests; never in the world
    Entity entity = Entity::kNone;
    Vec3 position;                 // the feet
    Vec3 velocity;
    float radius = 0.35f;
    float halfHeight = 0.55f;      // of the cylinder
    float cosMaxSlope = 0.64f;
    float stepHeight = 0.35f;      // the component's, as of the last step
    uint16_t objectLayer = 3;
    bool onGround = false;
    uint32_t groundBody = kNoHandle;  // the body stood on after the last step
    Vec3 groundNormal{0, 1, 0};
    uint32_t reportedShape = 0;   // the component's sizes already reported out of range
    uint32_t reportedMotion = 0;  // the same for the values read every step

    // From the feet to the capsule's centre.
    float lift() const { return halfHeight + radius; }
};

}  // namespace zv
