#pragma once
// Navigation meshes baked from the static geometry of a scene (tiled, one job
// per tile), the path and point queries on them, and the crowd that moves
// entities with a `NavAgentComponent`. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/Math.h"
#include "ecs/Entity.h"
#include "ecs/Handles.h"

namespace zv {

class JobSystem;
class World;
struct NavAgentComponent;
struct TerrainComponent;

struct NavSettings {
    float cellSize = 0.25f;
    float cellHeight = 0.15f;
    float agentRadius = 0.4f;
    float agentHeight = 1.8f;
    float agentMaxClimb = 0.45f;
    float agentMaxSlope = 45.0f;  // degrees
    float regionMinSize = 8.0f;   // cells, side of the smallest island kept
    int32_t tileSize = 64;        // cells per tile side
};

// Brings every setting into its accepted range; a non-finite one takes its default.
void clampNavSettings(NavSettings& settings);

// The CPU copy of a mesh an entity shows, valid for the call that gave it.
struct NavMeshSource {
    std::span<const Vec3> positions;
    std::span<const uint32_t> indices;  // three per triangle
    Aabb bounds;                        // min.x > max.x: none
};

// What the navigation system needs of the rest of the engine.
struct NavigationContext {
    JobSystem* jobs = nullptr;  // null: tiles are built on the calling thread
    World* scene = nullptr;     // the scene `moveTo` bakes when no mesh exists
    // A live mesh record; none for a stale handle.
    std::function<std::optional<NavMeshSource>(MeshHandle)> meshes;
    // Appends a terrain's surface in world space, one sample every `step` grid points.
    std::function<void(World&, Entity, const TerrainComponent&, unsigned step, std::vector<Vec3>&,
                       std::vector<int32_t>&)>
        terrainGeometry;
};

class Navigation {
public:
    static constexpr int kMaxAgents = 256;
    static constexpr int kMaxPathPolygons = 512;
    static constexpr int kMaxPathCorners = 256;
    static constexpr int kQueryNodes = 4096;
    static constexpr uint32_t kMaxTiles = 1u << 14;

    explicit Navigation(NavigationContext context = {});
    ~Navigation();
    Navigation(const Navigation&) = delete;
    Navigation& operator=(const Navigation&) = delete;

    // Rebuilds the mesh, the query and the crowd from the scene's static
    // geometry; true when at least one tile was added.
    bool bake(World& scene);
    // Bakes when the input changed or no mesh exists.
    void ensureBaked(World& scene);
    bool hasNavMesh() const;

    // Queries return false without a mesh or without a polygon within
    // (2, 4, 2) m of their points; `out` is then left alone.
    bool closestPoint(Vec3 p, Vec3& out) const;
    bool randomPointAround(Vec3 centre, float radius, Vec3& out) const;
    // The path's corners; true only when it ends near `to` (a partial path
    // leaves its corners in `out`).
    bool findPath(Vec3 from, Vec3 to, std::vector<Vec3>& out) const;
    // The largest distance from `to` at which a path still counts as reaching it.
    float goalTolerance() const;

    // Sends the entity's agent (created on demand) to the target.
    bool moveTo(Entity e, NavAgentComponent& agent, Vec3 target);
    bool stopAgent(Entity e, NavAgentComponent& agent);
    // Clears every agent.
    void resetAgents(World& world);
    // Advances the crowd and moves the entities.
    void update(World& world, float dt);
    // Crowd slots in use.
    int agentCount() const;

    // The change hash of the scene's static input, as a bake would see it.
    uint64_t inputHashOf(World& scene) const;
    // log2 of the tile slots a grid of `tiles` tiles gets (at most 14).
    static uint32_t tileBitsFor(uint64_t tiles);

    NavSettings settings;
    // The last bake's figures, reset when a bake starts.
    uint32_t tileCount = 0;
    uint32_t polyCount = 0;
    uint32_t debugTriangleCount = 0;
    uint32_t inputTriangleCount = 0;
    float bakeMs = 0;
    uint32_t tileBits = 0;
    uint64_t inputHash = 0;  // 0 makes the next ensureBaked bake
    std::vector<Vec3> debugTriangles;  // three points a triangle, raised by 0.05 m

    struct Impl;
    struct BakeInput;  // the gathered static geometry of one bake

private:
    bool bakeGathered(const BakeInput& in);

    std::unique_ptr<Impl> impl;
};

// The navigation random source: [0, 1) from one draw of a per-thread
// Mersenne Twister seeded with 987.
float navRandom();

}  // namespace zv
