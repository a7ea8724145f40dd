#pragma once
// The components the World keeps on every entity (name, local and world
// transform), and the prefab link of an instantiated subtree.

#include <cstdint>
#include <string>

#include "core/Math.h"
#include "ecs/Entity.h"

namespace zv {

struct NameComponent {
    std::string name;  // display name, UTF-8, may be empty
    uint64_t uid = 0;  // persistent identity across saving and loading; never 0 once created
};

// Local pose relative to the parent. Change `parent` through World::setParent:
// the World indexes parent links to destroy subtrees without scanning.
struct TransformComponent {
    Vec3 position{0, 0, 0};
    Quat rotation{0, 0, 0, 1};
    Vec3 scale{1, 1, 1};
    Entity parent = Entity::kNone;
};

struct WorldTransformComponent {
    Mat4 world;                            // as of `epoch`
    uint64_t epoch = 0xFFFFFFFFFFFFFFFF;   // World transform epoch of `world`; never reached, so new ones recompute
};

struct PrefabComponent {
    std::string path;  // prefab file the entity's subtree was made from
};

}  // namespace zv
