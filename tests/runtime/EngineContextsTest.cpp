// The Engine's own calls reach its systems through the narrow contexts it
// wires for the libraries below it.
#include "ecs/Components.h"
#include "game/GameFlow.h"
#include "navigation/Navigation.h"
#include "render/terrain/TerrainFile.h"
#include "runtime/EngineContexts.h"
#include "EngineTestSupport.h"

namespace zv {
namespace {

using nlohmann::json;
using test::EngineFixture;

// Checks that calls made with the Engine itself reach navigation, the camera, the mesh fallbacks,
// terrain files and the game flow. The cases share the fixture's one headless engine: the world is
// cleared before each, but other engine state carries over, so a case sets up what it relies on.
class EngineContexts : public EngineFixture {};

TEST_F(EngineContexts, SceneLoadReachesNavigationCameraAndFallbacks) {
    // A non-zero start, so that the zero expected below can only come from the load.
    engine().navigation->inputHash = 42;
    const json document = {
        {"format", "zorvan-scene"},
        {"version", 1},
        {"navigation", {{"tileSize", 32}}},
        {"camera", {{"position", {1, 2, 3}}}},
        {"entities",
         {{{"uid", 5}, {"name", "Caisse"}, {"parent", 0},
           {"components", {{"MeshRenderer", {{"mesh", "absent"}, {"material", 999}}}}}}}}};
    ASSERT_TRUE(serial::loadScene(engine(), document));
    EXPECT_EQ(engine().navigation->settings.tileSize, 32);
    EXPECT_EQ(engine().navigation->inputHash, 0u) << "new bake settings ask for a new bake";
    EXPECT_EQ(engine().camera.position.y, 2.0f);
    // Neither the mesh "absent" nor material 999 exists, so the component falls back to the first
    // primitive mesh and the default material.
    const auto& mr = engine().world.get<MeshRendererComponent>(engine().world.find("Caisse"));
    EXPECT_EQ(mr.mesh, engine().primitiveMeshes[0]);
    EXPECT_EQ(mr.material, engine().defaultMaterial);
    EXPECT_EQ(serial::saveScene(engine())["navigation"]["tileSize"], 32);
}

TEST_F(EngineContexts, SceneSaveWritesTerrainsUnderTheEngineAssetRoot) {
    TerrainComponent& t = engine().world.add<TerrainComponent>(engine().world.create("Sol"));
    t.resolution = 64;
    t.resetFlat();
    t.heights[10] = 3.5f;
    serial::saveScene(engine());
    ASSERT_EQ(t.file, "terrains/terrain.zvterrain");
    EXPECT_EQ(terrainAssetRoot(engine()), root());
    EXPECT_TRUE(std::filesystem::exists(root() / t.file));
    // A fresh component with only its path set: the 3.5 at index 10 can come only from the file.
    TerrainComponent back;
    back.file = t.file;
    ASSERT_TRUE(loadTerrainFile(engine(), back));
    EXPECT_EQ(back.heights[10], 3.5f);
    // The asset root serves the whole process, so the folder would otherwise remain for later
    // cases.
    std::filesystem::remove_all(root() / "terrains");
}

TEST_F(EngineContexts, GameQuitFromTheEditorStopsPlayInsteadOfQuitting) {
    engine().startPlay(false);
    ASSERT_TRUE(engine().playing);
    engine().gameFlow->quit();
    EXPECT_FALSE(engine().playing);
    EXPECT_FALSE(engine().quitRequested);
}

}  // namespace
}  // namespace zv
