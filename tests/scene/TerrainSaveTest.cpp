// A scene save writes its terrain files with it, whole or not at all.
#include <cstring>
#include <fstream>

#include "ecs/Components.h"
#include "scene/SceneFile.h"
#include "SceneTestSupport.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using test::SceneEngine;

class TerrainSave : public SceneEngine {
protected:
    Entity addTerrain(const std::string& file, float firstHeight) {
        const Entity e = engine().world.create("Sol");
        TerrainComponent& t = engine().world.add<TerrainComponent>(e);
        t.resolution = 64;
        t.resetFlat();
        t.file = file;
        t.heights[0] = firstHeight;
        return e;
    }
    TerrainComponent& terrain(Entity e) { return engine().world.get<TerrainComponent>(e); }
    // The first height stored in a terrain file.
    static float firstHeightIn(const fs::path& file) {
        const std::string bytes = readFileToString(file);
        float h = -1;
        if (bytes.size() >= 20) std::memcpy(&h, bytes.data() + 16, 4);
        return h;
    }
    static std::vector<std::string> filesIn(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(TerrainSave, TerrainsTakeTheirPlaceOnlyWithTheSceneFile) {
    const fs::path terrains = root() / "terrains";
    const fs::path scene = root() / "scenes" / "terrain.zvscene";
    const Entity sol = addTerrain("terrains/sol.zvterrain", 2.0f);
    const Entity fresh = addTerrain("", 4.0f);
    const Entity other = addTerrain("", 5.0f);
    ASSERT_TRUE(serial::saveSceneFile(engine(), scene));
    EXPECT_EQ(filesIn(terrains), (std::vector<std::string>{"sol.zvterrain", "terrain-2.zvterrain", "terrain.zvterrain"}))
        << "two new terrains of one save get two names, and no temporary stays";
    EXPECT_EQ(firstHeightIn(root() / terrain(fresh).file), 4.0f);
    EXPECT_EQ(firstHeightIn(root() / terrain(other).file), 5.0f);
    EXPECT_FALSE(terrain(sol).modified);
    const std::string savedScene = readFileToString(scene);

    // The scene cannot be written: the terrain file on disk stays the one
    // the saved scene goes with.
    terrain(sol).heights[0] = 9.0f;
    terrain(sol).modified = true;
    fs::create_directories(root() / "dossier.zvscene");
    EXPECT_FALSE(serial::saveSceneFile(engine(), root() / "dossier.zvscene"));
    EXPECT_EQ(firstHeightIn(terrains / "sol.zvterrain"), 2.0f);
    EXPECT_TRUE(terrain(sol).modified) << "still to be saved";
    EXPECT_EQ(filesIn(terrains).size(), 3u);

    // A terrain that cannot be written fails the save, and the scene file stays.
    std::ofstream(root() / "bloc") << "x";
    addTerrain("bloc/t.zvterrain", 1.0f);
    EXPECT_FALSE(serial::saveSceneFile(engine(), scene));
    EXPECT_EQ(readFileToString(scene), savedScene);
    EXPECT_EQ(firstHeightIn(terrains / "sol.zvterrain"), 2.0f);
    const std::string log = logged();
    EXPECT_EQ(count(log, "ERREUR Terrain : impossible d'écrire " + (root() / "bloc" / "t.zvterrain").string()), 1u);
    EXPECT_EQ(count(log, "Scène enregistrée"), 1u);
    EXPECT_EQ(count(log, "ERREUR Impossible d'écrire "), 2u);
}

}  // namespace
}  // namespace zv
