#pragma once
// The fraction of sunlight that crosses the atmosphere down to an observer
// 100 m above the ground; scales the sun's illuminance into its colour.

#include "core/Math.h"

namespace zv {

// direction: unit vector towards the sun. Three factors in [0, 1]; the sun
// fades out just below the horizon.
Vec3 sunTransmittance(const Vec3& direction);

}  // namespace zv
