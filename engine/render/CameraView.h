#pragma once
// The camera of one rendered view.

#include "core/Math.h"

namespace zv {

struct CameraView {
    Vec3 position;
    Vec3 forward{0, 0, -1};
    Vec3 right{1, 0, 0};
    Vec3 up{0, 1, 0};
    float fov = 1.0471976f;  // vertical, radians
    float nearPlane = 0.05f;
    float aspect = 1.0f;
    bool orthographic = false;
    float orthoSize = 10.0f;  // full height of an orthographic volume
    Mat4 view;
    Mat4 projection;  // reversed depth
};

// Perspective without far plane (reversed depth).
CameraView makePerspectiveView(Vec3 position, Quat rotation, float fov, float nearPlane, float aspect);
// Height at least 0.01, far plane at least nearPlane + 1.
CameraView makeOrthographicView(Vec3 position, Quat rotation, float height, float nearPlane, float farPlane,
                                float aspect);

}  // namespace zv
