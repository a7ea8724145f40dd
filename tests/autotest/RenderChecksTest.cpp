// The self-test's terrain step on a headless Engine: the hill it raises, the
// chunks the terrain system builds from it and the ray that finds it. The
// whole run reaches these frames only after the heavy load, so they are
// driven here directly.
#include <regex>
#include <string>

#include "autotest/Autotest.h"
#include "autotest/AutotestChecks.h"
#include "ecs/TerrainComponent.h"
#include "ecs/World.h"
#include "render/terrain/TerrainSystem.h"
#include "runtime/EngineTestSupport.h"

namespace zv {
namespace {

class AutotestTerrain : public test::EngineFixture {};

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
