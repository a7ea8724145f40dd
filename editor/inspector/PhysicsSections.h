#pragma once
// The inspector sections of the physics components: rigid body, collision
// and character, then joint, vehicle and ragdoll. Each drawer of the
// inspector's table builds what its section reads from the engine and calls
// the section over it, so that the rows can be drawn over a bare world.

#include <cstdint>
#include <functional>

#include "core/Math.h"
#include "ecs/Entity.h"
#include "ecs/Handles.h"
#include "editor/inspector/InspectorSections.h"

namespace zv {

class Physics;
struct ColliderComponent;

// What the rigid body, collision and character sections use beyond the component.
struct PhysicsSectionContext {
    World& world;
    bool playing = false;
    Physics* physics = nullptr;                         // live values while playing
    std::function<const Aabb*(MeshHandle)> meshBounds;  // a live mesh's local bounds, else null
    std::function<void()> pushUndo;                     // before the fit button changes the collider
};

SectionResult rigidBodySection(PhysicsSectionContext& context, Entity e);
SectionResult colliderSection(PhysicsSectionContext& context, Entity e);
SectionResult characterSection(PhysicsSectionContext& context, Entity e);

// Half extents and offset from the bounds, the radius the largest half
// extent; the shape and the half height stay.
void fitColliderToBounds(ColliderComponent& collider, const Aabb& bounds);

// The joint, vehicle and ragdoll sections over the world.
SectionResult jointSection(World& world, Entity e);
SectionResult vehicleSection(World& world, Entity e, bool playing);
SectionResult ragdollSection(World& world, Entity e);

// A three-float drag row, speed 0.01, "%.2f".
bool vec3Drag(const char* label, Vec3& v);
// A combo "##layer" over the 16 layer names, previewing layer min(value, 15).
bool propertyCollisionLayer(const char* label, uint8_t* layer);
// A combo "##ent" over the entities with a rigid body, in that pool's order,
// except `self`; "(aucun : le monde)" first, for none.
bool propertyBodyEntity(World& world, const char* label, Entity self, Entity* target);
// A combo "##w" over the direct children of `vehicle`; "—" first, for none.
bool propertyWheelEntity(World& world, const char* label, Entity vehicle, Entity* wheel);

// The inspector's drawers.
SectionResult drawRigidBodySection(Editor& editor, Engine& engine, Entity e);
SectionResult drawColliderSection(Editor& editor, Engine& engine, Entity e);
SectionResult drawCharacterSection(Editor& editor, Engine& engine, Entity e);
SectionResult drawJointSection(Editor& editor, Engine& engine, Entity e);
SectionResult drawVehicleSection(Editor& editor, Engine& engine, Entity e);
SectionResult drawRagdollSection(Editor& editor, Engine& engine, Entity e);

}  // namespace zv
