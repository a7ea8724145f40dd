#pragma once
// AI brains: perception of targets through a view cone and line-of-sight
// rays, noises, and one run of each brain's behaviour tree per frame.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "core/Math.h"
#include "ecs/Entity.h"
#include "gameplay/BehaviourTree.h"

namespace zv {

class World;
struct AiBrainComponent;

struct AiRayHit {
    Entity entity = Entity::kNone;
    float distance = 0.0f;
};

// Path following, when the engine has navigation; an empty member is a
// missing service, and entities then move by controller or transform.
struct AiNavigation {
    // Sends the entity's agent to goal; false when no path could be set.
    std::function<bool(Entity entity, Vec3 goal)> moveTo;
    std::function<void(Entity entity)> stopAgent;
    // A reachable point within radius of centre.
    std::function<bool(Vec3 centre, float radius, Vec3& point)> randomPointAround;
};

// What the AI reaches of the engine, wired by the Engine.
struct AiContext {
    World& world;
    // The whole asset file as text; empty when missing, refused or unreadable.
    std::function<std::string(const std::string& assetPath)> readAsset;
    // The first hit along a unit direction within maxDistance on every
    // collision layer, ignoring one entity; false when nothing is hit.
    std::function<bool(Vec3 origin, Vec3 direction, float maxDistance, Entity ignored, AiRayHit& hit)> raycast;
    // Calls a function of the entity's script with one entity argument (nil for none).
    std::function<void(Entity entity, const std::string& function, Entity argument)> callScript;
    AiNavigation navigation;
    std::function<void(Entity entity, const std::string& clip, float fade)> playAnimation;
};

class AiSystem {
public:
    explicit AiSystem(AiContext context);

    // One frame of a running game: trees, perceptions at staggered times, one tick per brain.
    void update(float dt);
    // One perception; raises "on_ai_spotted" or "on_ai_lost" when the result changes.
    void perceive(Entity entity, AiBrainComponent& brain);
    // Runs one node, and through it its subtree, once.
    BtStatus tick(Entity entity, AiBrainComponent& brain, BtNode& node, float dt);
    // A noise heard by enabled brains within radius plus their hearing.
    void makeNoise(Vec3 position, float radius);
    // Empties the tree cache and the clock (play start and stop, scene resets).
    void reset();
    // After a behaviour tree file changed: reset, and every brain builds its tree again.
    void reloadTrees();

    // One step toward goal; true when already within arriveDistance (horizontally).
    bool moveToward(Entity entity, AiBrainComponent& brain, Vec3 goal, float speed, float arriveDistance);
    void stopMoving(Entity entity);
    Vec3 worldPosition(Entity entity) const;

    double clock() const { return m_clock; }
    // Makes the AI's random draws repeatable (tests, benchmarks).
    void seedRandom(uint32_t seed) { m_random.seed(seed); }

private:
    void obtainTree(AiBrainComponent& brain);
    BtStatus tickScript(Entity entity, Entity target, BtNode& node, bool isCall);
    BtStatus tickRoam(Entity entity, AiBrainComponent& brain, BtNode& node, float dt, bool patrol);
    void face(Entity entity, float dx, float dz);
    float uniform();
    bool livingTarget(const AiBrainComponent& brain) const;

    AiContext m_context;
    World& m_world;
    double m_clock = 0.0;
    std::map<std::string, std::shared_ptr<const BtNode>> m_treeCache;  // asset path as written
    std::set<std::pair<std::string, std::string>> m_unknownWarned;    // (tree path, node kind)
    std::mt19937 m_random;
    float m_dt = 1.0f / 60.0f;  // of the tick in progress, for movement
};

}  // namespace zv
