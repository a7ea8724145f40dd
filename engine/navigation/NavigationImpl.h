#pragma once
// Inside the navigation system: the Detour objects and the crowd's slot table.
// Only the navigation library's own sources include this.

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include "ecs/Entity.h"
#include "navigation/Navigation.h"

namespace zv {

struct Navigation::Impl {
    NavigationContext context;
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtCrowd* crowd = nullptr;
    dtQueryFilter filter;
    std::array<Entity, kMaxAgents> agents;  // the entity owning each crowd slot
    bool warnedFull = false;                // the "too many agents" warning was given
    float maxAgentRadius = 2.0f;            // the widest agent the crowd was made for
    // Per entity, the agent fields already reported out of range.
    std::unordered_map<uint32_t, uint32_t> reportedAgents;
    // Whole-run tests: "name:x,y,z" in ZV_NAVIGATION_MOVE sends that entity
    // there at the first update and logs its arrival.
    std::string traceName;
    Vec3 traceTarget;
    Entity traceEntity = Entity::kNone;

    Impl() { agents.fill(Entity::kNone); }
    ~Impl() { release(); }
    void release() {
        dtFreeCrowd(crowd);
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
        crowd = nullptr;
        query = nullptr;
        mesh = nullptr;
        agents.fill(Entity::kNone);
    }
    // The nearest walkable polygon within the search extents.
    bool nearest(Vec3 p, dtPolyRef& ref, Vec3& point) const;
};

inline bool finiteVec(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace zv
