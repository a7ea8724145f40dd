#pragma once
// What scripts and agents ask of a character controller. They act on the
// component; the next physics step carries them out. Entities without a
// `CharacterControllerComponent` get false.

#include "core/Math.h"
#include "ecs/Entity.h"

namespace zv {

class World;

// Stood on walkable ground after the last physics step.
bool characterGrounded(const World& world, Entity e);
// Sets the wanted walking velocity in m/s; only x and z are used. Non-finite values are refused.
bool moveCharacter(World& world, Entity e, Vec3 velocity);
// Asks for a jump at the next step; it happens only if the character is on the ground then.
bool jumpCharacter(World& world, Entity e);

}  // namespace zv
