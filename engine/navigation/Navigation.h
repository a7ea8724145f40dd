#pragma once
// Navigation meshes baked from static geometry, and the crowd of agents.

#include <cstdint>

namespace zv {

class Engine;
class World;

struct NavSettings {
    float cellSize = 0.25f;
    float cellHeight = 0.15f;
    float agentRadius = 0.4f;
    float agentHeight = 1.8f;
    float agentMaxClimb = 0.45f;
    float agentMaxSlope = 45.0f;
    float regionMinSize = 8.0f;
    int32_t tileSize = 64;
};

class Navigation {
public:
    explicit Navigation(Engine& engine);
    ~Navigation();
    Navigation(const Navigation&) = delete;
    Navigation& operator=(const Navigation&) = delete;

    void update(World& world, float dt);
    // Removes every crowd agent.
    void resetAgents(World& world);
    // Bakes when the input geometry changed or no mesh exists.
    void ensureBaked(World& world);

    NavSettings settings;
    uint64_t bakedInputHash = 0;  // 0 makes the next ensureBaked bake

private:
    Engine& m_engine;
};

}  // namespace zv
