#include "core/FlyCamera.h"

#include <algorithm>

namespace zv {

void FlyCamera::lookAt(Vec3 target) {
    const Vec3 dir = normalize(target - position);
    pitch = std::asin(std::clamp(dir.y, -1.0f, 1.0f));
    yaw = std::atan2(-dir.x, -dir.z);
}

Mat4 FlyCamera::viewMatrix() const {
    return inverse(Mat4::fromTrs(position, rotation(), {1, 1, 1}));
}

}  // namespace zv
