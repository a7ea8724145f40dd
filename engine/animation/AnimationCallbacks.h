#pragma once
// Process-wide hooks of the animation runtime, installed by the Engine.

#include <functional>
#include <string>

#include "core/Math.h"
#include "ecs/Entity.h"

namespace zv {

class World;

using AnimationEventCallback = std::function<void(Entity, const std::string&)>;
using AnimationRaycast = std::function<bool(Vec3 origin, Vec3 direction, float maxDistance, Vec3& hitPoint,
                                            Vec3& hitNormal)>;

// An empty function removes the receiver.
void setAnimationEventCallback(AnimationEventCallback callback);
void setAnimationRaycast(AnimationRaycast raycast);
const AnimationEventCallback& animationEventCallback();
const AnimationRaycast& animationRaycast();

// Per-frame update of every animator; dt 0 holds every pose.
void updateAnimators(World& world, float dt);

}  // namespace zv
