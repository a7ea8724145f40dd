#pragma once
// The rigid-body world of the game: bodies and shapes built from components,
// stepped at a fixed 60 Hz.

#include <cstdint>
#include <vector>

#include "core/Math.h"
#include "ecs/Entity.h"

namespace zv {

class Renderer;
class World;

struct RaycastHit {
    Entity entity = Entity::kNone;
    Vec3 point;
    Vec3 normal;
    float distance = 0;
};

struct ContactEvent {
    Entity a = Entity::kNone;
    Entity b = Entity::kNone;
    Vec3 point;
    Vec3 normal;
    float impulse = 0;
};

class Physics {
public:
    explicit Physics(Renderer& renderer);
    ~Physics();
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    // One fixed step: builds missing bodies, simulates, writes poses back.
    void step(World& world, float dt);
    // Removes every body and resets the handles kept in components.
    void clear(World& world);
    // The direction is normalised; the ignored entity and layers outside the mask are skipped.
    bool raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& out, Entity ignored = Entity::kNone,
                 uint16_t layerMask = 0xFFFF) const;

    std::vector<ContactEvent> contacts;  // this frame's contacts, emptied by the frame loop

private:
    Renderer& m_renderer;
};

}  // namespace zv
