/*
 * Builds a camera's axes, view matrix and projection from its position and rotation. The
 * orthographic builder starts from the perspective one, then replaces the projection.
 */
#include "render/CameraView.h"

#include <algorithm>

namespace zv {

CameraView makePerspectiveView(Vec3 position, Quat rotation, float fov, float nearPlane, float aspect) {
    CameraView c;
    c.position = position;
    c.forward = rotate(rotation, {0, 0, -1});
    c.right = rotate(rotation, {1, 0, 0});
    c.up = rotate(rotation, {0, 1, 0});
    c.fov = fov;
    c.nearPlane = nearPlane;
    c.aspect = aspect;
    c.view = lookAt(position, position + c.forward, c.up);
    c.projection = perspective(fov, aspect, nearPlane);
    return c;
}

CameraView makeOrthographicView(Vec3 position, Quat rotation, float height, float nearPlane, float farPlane,
                                float aspect) {
    // The field of view (60 degrees) stays in c.fov, but the projection made from it is
    // overwritten below.
    CameraView c = makePerspectiveView(position, rotation, 1.0471976f, nearPlane, aspect);
    c.orthographic = true;
    c.orthoSize = std::max(height, 0.01f);
    const float h = c.orthoSize / 2;
    const float f = nearPlane + 1 > farPlane ? nearPlane + 1 : farPlane;
    // Height 10 at aspect 1.6 gives h = 5, so x spans -8..8 and y -5..5.
    c.projection = orthographic(-h * aspect, h * aspect, -h, h, nearPlane, f);
    return c;
}

}  // namespace zv
