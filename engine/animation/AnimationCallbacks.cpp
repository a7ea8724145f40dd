/*
 * The setters replace and the getters expose two plain globals with no lock, so a hook must not be
 * swapped while an update reads it.
 */
#include "animation/AnimationCallbacks.h"

namespace zv {
namespace {

AnimationEventCallback eventCallback;
AnimationRaycast groundRay;

}  // namespace

void setAnimationEventCallback(AnimationEventCallback callback) { eventCallback = std::move(callback); }
void setAnimationRaycast(AnimationRaycast raycast) { groundRay = std::move(raycast); }
const AnimationEventCallback& animationEventCallback() { return eventCallback; }
const AnimationRaycast& animationRaycast() { return groundRay; }

}  // namespace zv
