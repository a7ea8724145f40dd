#pragma once
// The editor's free-flying camera record, also the default view of a game
// without a camera of its own.

#include "core/Math.h"

namespace zv {

struct FlyCamera {
    Vec3 position{0, 2, 8};
    float yaw = 0;                 // radians about +Y; 0 looks down -Z
    float pitch = 0;               // radians, positive looks up
    float speed = 6;               // metres per second
    float fov = 1.0471976f;        // vertical field of view, radians (60 degrees)
    float nearPlane = 0.05f;
    bool mouseLook = false;        // a mouse look is in progress
    bool cursorCaptured = false;

    // Turns towards a world point; the position is unchanged.
    void lookAt(Vec3 target);
    Quat rotation() const { return quatFromEuler(yaw, pitch, 0); }
    Vec3 forward() const { return rotate(rotation(), {0, 0, -1}); }
    Mat4 viewMatrix() const;
};

}  // namespace zv
