#include "render/terrain/TerrainSystem.h"

#include "core/Profiler.h"

namespace zv {

void TerrainSystem::update(World&) {
    ProfileScope scope("Terrains");
    (void)m_engine;
}

}  // namespace zv
