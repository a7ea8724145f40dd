// Terrain strokes in the real editor: replayed drags over a terrain the engine
// saved, read back from the saved grid, the screenshots and the log.

#include <string>

#include "program/TerrainRun.h"

namespace zv::testing {
namespace {

class TerrainStrokeRun : public TerrainRun {};

TEST_F(TerrainStrokeRun, DamagedGridFileLeavesAFlatTerrainAndTheFileUntouched) {
    const std::string cut = m_fixtureTerrain.substr(0, m_fixtureTerrain.size() / 2);
    zv::writeFileAtomically(m_terrainFile, cut.data(), cut.size());
    const RunResult r = runEditor(moveOver(5, 32, 32) + ",10:ctrl+s", 14);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(contains(r.log, "Terrain : fichier ")) << r.log;
    EXPECT_TRUE(contains(r.log, "terrain plat")) << r.log;
    EXPECT_EQ(zv::readFileToString(m_terrainFile), cut) << "the flat fallback is never saved over the file";
}

}  // namespace
}  // namespace zv::testing
