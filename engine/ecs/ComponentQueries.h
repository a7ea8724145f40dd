#pragma once
// Queries over one component type that several systems share.

#include <string>
#include <vector>

#include "ecs/Entity.h"

namespace zv {

class World;

// Appends every entity whose ScriptComponent names a script.
void collectScripted(World& world, std::vector<Entity>& out);
// Appends every entity whose PrefabComponent path equals path byte for byte, except `except`.
void instancesOf(World& world, const std::string& path, Entity except, std::vector<Entity>& out);

}  // namespace zv
