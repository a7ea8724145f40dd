// Steps of the self-test on a headless Engine: the orthographic camera of
// play mode, the terrain step with the hill it raises, the chunks the
// terrain system builds from it and the ray that finds it, and the level-of-
// detail and texture lines of that frame. The whole run reaches the terrain
// only after the heavy load, so it is driven here.
#include <regex>
#include <string>

#include "autotest/Autotest.h"
#include "autotest/AutotestChecks.h"
#include "assets/TexturePipeline.h"
#include "ecs/RenderComponents.h"
#include "ecs/TerrainComponent.h"
#include "ecs/World.h"
#include "render/Renderer.h"
#include "render/terrain/TerrainSystem.h"
#include "rhi/vulkan/Device.h"
#include "runtime/EngineTestSupport.h"

namespace zv {
namespace {

// The logged line of a check, from "AUTOTEST" to its end; empty when absent.
std::string autotestLine(const std::string& log, const std::string& name) {
    const std::regex line("AUTOTEST (OK     |ÉCHEC  |IGNORÉ )" + name + "[^\n]*");
    std::smatch m;
    return std::regex_search(log, m, line) ? m.str() : std::string();
}

class AutotestTerrain : public test::EngineFixture {};
class AutotestOrtho : public test::EngineFixture {};
class AutotestLevels : public test::EngineFixture {};
class AutotestLoad : public test::EngineFixture {};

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
    }
}

// The load of frame 360 is measured at 390 and, through the distant
// simplified objects, at 880: the frames between render without it, and the
// schedule's frame 870 brings it back before the terrain step.
TEST_F(AutotestLoad, TheLoadIsDrawnForItsChecksAndNotBetweenThem) {
    World& w = engine().world;
    w.clear();
    Autotest t;
    autotest::heavyLoad(t, engine());
    const auto drawn = [&] {
        w.updateTransforms();
        EXPECT_TRUE(engine().renderPausedFrame());
        return engine().renderer->stats;
    };
    const RenderStats loaded = drawn();
    EXPECT_GT(loaded.visibleLights, 500u);
    t.frame = 390;
    t.update(engine());
    EXPECT_EQ(t.passed, 1u);
    const RenderStats between = drawn();
    EXPECT_EQ(between.visibleLights, 0u);
    EXPECT_LT(between.instances, loaded.instances / 10);
    t.frame = 870;
    t.update(engine());
    t.frame = 876;  // the first frame the check of 880 reads
    t.update(engine());
    const RenderStats back = drawn();
    EXPECT_GE(back.visibleLights, loaded.visibleLights);  // and the terrain step's lamp
    EXPECT_GE(back.instances, loaded.instances);
    EXPECT_GT(back.simplifiedInstances, 0u);
    w.clear();
}

// The level-of-detail line of frame 880 reads the last rendered frame: it
// passes on simplified objects drawn, and fails when there were none.
TEST_F(AutotestLevels, SimplifiedObjectsAreCountedFromTheLastFrame) {
    struct Case {
        const char* what;
        int spheres;  // far ahead of the camera
        const char* line;
    };
    const Case cases[] = {
        {"distant spheres", 20, R"(AUTOTEST OK     niveaux de détail : objets simplifiés au loin ([1-9][0-9]*) objets simplifiés)"},
        {"nothing drawn", 0, R"(AUTOTEST ÉCHEC  niveaux de détail : objets simplifiés au loin 0 objets simplifiés)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World& w = engine().world;
        w.clear();
        const Vec3 eye = engine().camera.position;
        const Vec3 forward = rotate(engine().camera.orientation(), {0, 0, -1});
        for (int i = 0; i < c.spheres; ++i) {
            const Entity e = w.create("Loin", eye + forward * (60.0f + float(i)));
            w.add<MeshRendererComponent>(e, MeshRendererComponent{engine().primitiveMeshes[1], engine().defaultMaterial, true, true});
        }
        w.updateTransforms();
        ASSERT_TRUE(engine().renderPausedFrame());
        const size_t start = logged().size();
        Autotest t;
        t.headless = true;
        autotest::terrainResults(t, engine());
        const std::string log = logged().substr(start);
        EXPECT_TRUE(std::regex_search(log, std::regex(c.line))) << log;
        w.clear();
    }
}

// Compressed textures are only there to count when the run compresses: a
// run without compression says so instead of passing on nothing.
TEST_F(AutotestLevels, CompressedTexturesAreCountedOrTheCheckIsSkipped) {
    const TexturePipelineConfig kept = texturePipelineConfig();
    const auto textureLine = [&] {
        const size_t start = logged().size();
        Autotest t;
        t.headless = true;
        autotest::terrainResults(t, engine());
        return autotestLine(logged().substr(start), "textures compressées");
    };
    if (!engine().device->supportsBlockCompression()) {
        EXPECT_EQ(textureLine(), "AUTOTEST IGNORÉ textures compressées (pas de compression par blocs sur ce GPU)");
        return;
    }
    TexturePipelineConfig off = kept;
    off.compress = false;
    configureTexturePipeline(off);
    EXPECT_EQ(textureLine(), "AUTOTEST IGNORÉ textures compressées (compression des textures désactivée)");
    configureTexturePipeline(kept);

    Image image;
    image.width = image.height = 16;
    image.pixels.assign(16 * 16 * 4, 200);
    buildPreparedTexture(image, true);
    EXPECT_TRUE(std::regex_match(textureLine(), std::regex(R"(AUTOTEST OK     textures compressées [1-9][0-9]* compressées, [0-9]+ du cache, [0-9]+ Mo économisés)")))
        << textureLine();
}

}  // namespace
}  // namespace zv
