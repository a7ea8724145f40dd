#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "core/Math.h"

namespace zv {

struct UiWorldComponent {
    std::string path;  // UI document shown above the entity
    Vec3 offset{0, 2.2f, 0};
    float scale = 1.0f;
    float maxDistance = 40.0f;
    bool constantSize = false;
    std::map<std::string, nlohmann::json> vars;
};

struct UiScreenComponent {
    std::string path;  // UI document shown while the entity exists
};

}  // namespace zv
