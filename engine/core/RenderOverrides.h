#pragma once
// "--set key=value" pairs applied to the render settings and the fly camera
// before the first frame.

#include <string>
#include <utility>
#include <vector>

#include "core/FlyCamera.h"
#include "core/RenderSettings.h"

namespace zv {

// Applies the pairs in order; unknown keys and refused values are logged and skipped.
void applyRenderOverrides(const std::vector<std::pair<std::string, std::string>>& overrides,
                          RenderSettings& settings, FlyCamera& camera);

}  // namespace zv
