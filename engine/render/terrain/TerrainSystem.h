#pragma once
// Terrain meshes of the world's TerrainComponents, rebuilt when their data
// changes.

namespace zv {

class Engine;
class World;

class TerrainSystem {
public:
    explicit TerrainSystem(Engine& engine) : m_engine(engine) {}
    // Loads, rebuilds and uploads what changed; once per frame.
    void update(World& world);

private:
    Engine& m_engine;
};

}  // namespace zv
