// Steps of the self-test on a headless Engine: the orthographic camera of
// play mode, and the terrain step with the hill it raises, the chunks the
// terrain system builds from it and the ray that finds it. The whole run
// reaches the terrain only after the heavy load, so it is driven here.
#include <regex>
#include <string>

#include "autotest/Autotest.h"
#include "autotest/AutotestChecks.h"
#include "ecs/RenderComponents.h"
#include "ecs/TerrainComponent.h"
#include "ecs/World.h"
#include "render/terrain/TerrainSystem.h"
#include "runtime/EngineTestSupport.h"

namespace zv {
namespace {

class AutotestTerrain : public test::EngineFixture {};
class AutotestOrtho : public test::EngineFixture {};

// The projection of the play view at frame 160: orthographic through the
// test camera, where the play checks' ball rests; a perspective view puts
// w at the distance and fails.
TEST_F(AutotestOrtho, PlayViewThroughTheTestCameraIsOrthographic) {
    struct Case {
        const char* what;
        bool orthoCamera;
        const char* line;
    };
    const Case cases[] = {
        {"test camera", true, R"(AUTOTEST OK     caméra orthographique ([1-9][0-9]*) instances, z = (0\.[0-9]{3}))"},
        {"scene camera only", false, R"(AUTOTEST ÉCHEC  caméra orthographique [0-9]+ instances, z = )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World& w = engine().world;
        w.clear();
        const Entity player = w.create("Joueur", {30, 2, 45});
        w.add<CameraComponent>(player);  // perspective, primary
        const Entity ball = w.create("Balle", {30, 0.5f, 30});
        w.add<MeshRendererComponent>(ball, MeshRendererComponent{engine().primitiveMeshes[1], engine().defaultMaterial, true, true});
        engine().startPlay(false);
        const size_t start = logged().size();
        Autotest t;
        t.headless = true;
        if (c.orthoCamera) autotest::orthoSetup(t, engine());
        w.updateTransforms();
        ASSERT_TRUE(engine().renderPausedFrame());
        autotest::orthoResult(t, engine());
        const std::string log = logged().substr(start);
        std::smatch m;
        EXPECT_TRUE(std::regex_search(log, m, std::regex(c.line))) << log;
        if (c.orthoCamera) {
            EXPECT_EQ(w.find("Caméra ortho (essai)"), t.orthoCamera);
            EXPECT_FALSE(w.get<CameraComponent>(player).primary) << "the scene's cameras give way";
            EXPECT_FALSE(w.get<CameraComponent>(t.orthoCamera).primary) << "and the test camera after its check";
        }
        engine().stopPlay();
    }
}


TEST_F(AutotestTerrain, HillIsFoundByHeightAndRayAndItsChunksAreCounted) {
    struct Case {
        const char* what;
        bool terrainSystemRuns;  // the rendered frame between set-up and checks
        const char* relief;      // the first check's line, up to its chunk count
    };
    const Case cases[] = {
        {"after a rendered frame", true, R"(AUTOTEST OK     terrain : relief et morceaux GPU hauteur ([0-9]+\.[0-9]{2}), ([1-9][0-9]*) morceaux)"},
        {"before any chunk exists", false, R"(AUTOTEST ÉCHEC  terrain : relief et morceaux GPU hauteur ([0-9]+\.[0-9]{2}), (0) morceaux)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine().world.clear();
        const size_t start = logged().size();
        Autotest t;
        t.headless = true;
        autotest::terrainSetup(t, engine());
        ASSERT_TRUE(engine().world.alive(t.terrain));
        EXPECT_EQ(engine().world.find("Terrain essai"), t.terrain);
        EXPECT_EQ(engine().world.find("Lampe ombres essai"), t.lamp);
        EXPECT_EQ(engine().world.find("Sonde essai"), t.probe);
        engine().world.updateTransforms();
        if (c.terrainSystemRuns) engine().terrain->update(engine().world);
        autotest::terrainResults(t, engine());
        const std::string log = logged().substr(start);

        std::smatch m;
        ASSERT_TRUE(std::regex_search(log, m, std::regex(c.relief))) << log;
        // Twenty strokes of strength 2 over 2 s raise the centre well above
        // the terrain's own -0.5 m.
        EXPECT_GT(std::stof(m[1]), 1.0f);
        EXPECT_NE(log.find("AUTOTEST OK     terrain : lancer de rayon \n"), std::string::npos) << log;
        EXPECT_NE(log.find("AUTOTEST OK     niveaux de détail : objets simplifiés au loin "), std::string::npos);
        EXPECT_NE(log.find("AUTOTEST OK     textures compressées "), std::string::npos) << "headless passes";
    }
}

}  // namespace
}  // namespace zv
