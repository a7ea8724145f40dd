#pragma once
// Components simulated by physics and navigation. Angles in radians; system
// handles are kNoHandle for none and never saved.

#include <array>
#include <cstdint>

#include "core/Math.h"
#include "ecs/Entity.h"
#include "ecs/Handles.h"

namespace zv {

struct RigidBodyComponent {
    uint8_t type = 1;  // 0 static, 1 dynamic, 2 kinematic
    float mass = 0.0f; // 0: taken from the shapes
    float friction = 0.5f;
    float restitution = 0.1f;
    float linearDamping = 0.05f;
    float angularDamping = 0.05f;
    float gravityFactor = 1.0f;
    Vec3 initialVelocity;
    bool continuous = false;
    bool sensor = false;
    uint8_t layer = 0;  // 0..15
    bool lockRotation = false;
    uint32_t body = kNoHandle;
};

struct ColliderComponent {
    uint8_t shape = 0;  // 0 box, 1 sphere, 2 capsule, 3 mesh
    Vec3 halfExtents{0.5f, 0.5f, 0.5f};
    float radius = 0.5f;
    float halfHeight = 0.5f;
    Vec3 offset;
};

struct JointComponent {
    uint8_t type = 1;  // 0 fixed, 1 hinge, 2 slider, 3 distance, 4 ball, 5 cone
    Entity target = Entity::kNone;
    Vec3 anchor;
    Vec3 axis{0, 1, 0};
    bool limits = false;
    float min = -1.0f;
    float max = 1.0f;
    float breakForce = 0.0f;  // 0 or less never breaks
    bool motor = false;
    float motorSpeed = 1.0f;
    float motorForce = 500.0f;
    float spring = 0.0f;
    bool broken = false;            // run time
    uint32_t constraint = kNoHandle;
};

struct VehicleComponent {
    float wheelRadius = 0.36f;
    float wheelWidth = 0.25f;
    float halfTrack = 0.8f;
    float frontZ = 1.3f;
    float rearZ = -1.25f;
    float wheelY = -0.2f;
    float suspensionMin = 0.05f;
    float suspensionMax = 0.35f;
    float suspensionFrequency = 1.6f;
    float suspensionDamping = 0.5f;
    float engineTorque = 450.0f;
    float maxRpm = 6500.0f;
    float brakeTorque = 1800.0f;
    float handBrakeTorque = 4000.0f;
    float maxSteer = 0.55850536f;  // 32°
    bool fourWheelDrive = false;
    float antiRoll = 1000.0f;
    // Front left, front right, rear left, rear right.
    std::array<Entity, 4> wheels{Entity::kNone, Entity::kNone, Entity::kNone, Entity::kNone};
    float throttle = 0.0f;    // run time: driver input
    float steering = 0.0f;    // run time
    float brake = 0.0f;       // run time
    bool handBrake = false;   // run time
    float speed = 0.0f;       // run time: km/h
    float rpm = 0.0f;         // run time
    int32_t gear = 0;         // run time
    int32_t wheelsOnGround = 0;  // run time
    uint32_t vehicle = kNoHandle;
};

struct RagdollComponent {
    bool active = false;
    float mass = 70.0f;
    float boneRadius = 0.07f;
    uint32_t ragdoll = kNoHandle;
};

struct CharacterControllerComponent {
    float height = 1.8f;
    float radius = 0.35f;
    float maxSlope = 0.87266463f;  // 50°
    float jumpSpeed = 5.0f;
    float stepHeight = 0.35f;
    uint8_t layer = 1;
    Vec3 moveVelocity;           // run time: wanted walking velocity, x and z used
    bool jumpRequested = false;  // run time: consumed by the next physics step
    Vec3 velocity;               // run time: after the last step
    bool onGround = false;       // run time: stood on walkable ground after the last step
    uint32_t handle = kNoHandle; // the character record in the physics world
};

struct NavAgentComponent {
    float speed = 3.5f;
    float acceleration = 12.0f;
    float radius = 0.4f;
    float height = 1.8f;
    float stopping = 0.25f;
    float turnSpeed = 540.0f;  // degrees per second
    bool avoidOthers = true;
    Vec3 target;               // run time: the mesh point the agent was last sent to
    Vec3 velocity;             // run time: 0 when not moving
    bool moving = false;       // run time: false once arrived or stopped
    int32_t crowdIndex = -1;   // the crowd slot, -1 for none
};

}  // namespace zv
