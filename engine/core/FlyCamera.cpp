/*
 * Flies a camera from per-frame input: update first settles whether a mouse look is on and matches
 * the cursor capture to it, and only during a look changes angles, speed and position. The view
 * matrix is derived from these on demand, so lookAt sets just yaw and pitch.
 */
#include "core/FlyCamera.h"

#include <algorithm>
#include <cmath>

namespace zv {

bool FlyCamera::update(FlyCameraWindow& window, float dt, bool guiWantsMouse) {
    const FlyCameraInput in = window.flyCameraInput();
    // Once begun, a look lasts until the button is released, even over the GUI; a button already
    // held cannot start one.
    if (looking) looking = in.rightButton;
    else looking = in.rightButton && !in.rightButtonBefore && !guiWantsMouse;
    if (looking != cursorLocked) {
        window.setCursorLocked(looking);
        cursorLocked = looking;
    }
    if (!looking) return false;

    yaw -= in.mouseDx * kLookRadiansPerCount;
    pitch = std::clamp(pitch - in.mouseDy * kLookRadiansPerCount, -kPitchLimit, kPitchLimit);
    // Notches multiply: from 6, one up gives 7.2, one down 5.
    if (in.wheel != 0) speed = std::clamp(speed * std::pow(1.2f, in.wheel), kMinSpeed, kMaxSpeed);

    const Quat q = orientation();
    const Vec3 ahead = rotate(q, {0, 0, -1}), side = rotate(q, {1, 0, 0}), up{0, 1, 0};
    Vec3 sum;
    if (in.forward) sum += ahead;
    if (in.back) sum -= ahead;
    if (in.right) sum += side;
    if (in.left) sum -= side;
    if (in.up) sum += up;
    if (in.down) sum -= up;
    if (in.gamepad) sum += ahead * in.stickY + side * in.stickX;
    // Opposite keys cancel to zero, which has no direction to normalise.
    if (dot(sum, sum) == 0) return true;
    // Normalised: a diagonal or a half-pushed stick flies at the same speed.
    position += normalize(sum) * (speed * dt * (in.fast ? 4.0f : 1.0f));
    return true;
}

void FlyCamera::releaseMouse(FlyCameraWindow& window) {
    if (cursorLocked) window.setCursorLocked(false);
    looking = false;
    cursorLocked = false;
}

void FlyCamera::lookAt(Vec3 target) {
    const Vec3 d = target - position;
    if (!(length(d) > 1e-20f)) return;  // atan2(-0, -0) would turn the camera round
    const Vec3 n = normalize(d);
    // Rounding may push n.y just past 1, where asin gives NaN.
    pitch = std::asin(std::clamp(n.y, -1.0f, 1.0f));
    yaw = std::atan2(-n.x, -n.z);
}

Mat4 FlyCamera::viewMatrix() const {
    return inverse(Mat4::fromTrs(position, orientation(), {1, 1, 1}));
}

}  // namespace zv
