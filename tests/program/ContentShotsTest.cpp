// Screenshots of the real executable on content scenes: imported models, a
// skinned model playing its clip, a terrain with particles and a decal. Each
// check compares pixels of real runs with each other, never a stored image.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Files.h"
#include "ecs/TerrainComponent.h"
#include "program/RunSupport.h"
#include "render/terrain/TerrainFile.h"
#include "support/TestData.h"

namespace {

using namespace zv::testing;
using nlohmann::json;

fs::path models() { return zv::test::testDataDir() / "models" / "glTF2"; }
constexpr const char* kBox = "models/BoxTextured-glTF/BoxTextured.gltf";
constexpr const char* kSkin = "models/simple_skin/simple_skin.gltf";

json entity(uint64_t uid, const std::string& name, std::array<float, 3> position, std::array<float, 3> scale,
            json components) {
    components["Transform"] = {{"position", position}, {"rotation", {0, 0, 0, 1}}, {"scale", scale}};
    return {{"uid", uid}, {"name", name}, {"components", std::move(components)}};
}

bool differs(std::array<int, 3> a, std::array<int, 3> b, int tolerance = 30) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > tolerance;
}

// A project of its own per test, its assets folder holding copies of the test
// models (the data stays outside the repository).
class ContentShots : public EngineRun {
protected:
    void SetUp() override {
        EngineRun::SetUp();
        ZV_NEED_TESTDATA();
        m_project = m_dir / "jeu";
        const fs::path assets = m_project / "assets";
        fs::create_directories(assets / "models");
        fs::create_directories(assets / "scenes");
        const std::string project = R"({"name": "Essai de contenu"})";
        ASSERT_TRUE(zv::writeFileAtomically(assets / "project.zvproject", project.data(), project.size()));
        // Each model with its side files (buffers, textures) as its folder holds them.
        for (const char* folder : {"BoxTextured-glTF", "simple_skin"})
            fs::copy(models() / folder, assets / "models" / folder, fs::copy_options::recursive);
    }

    // The camera every scene here uses: no yaw, pitched down, 60° vertical field.
    struct Camera {
        std::array<float, 3> position{0, 1, 6};
        float pitchDegrees = 0;
    };

    static json scene(const Camera& camera, json entities, json materials = json::array()) {
        return {{"format", "zorvan-scene"},
                {"version", 1},
                {"camera", {{"position", camera.position}, {"pitch", camera.pitchDegrees}, {"yaw", 0.0}, {"fov", 60.0}}},
                {"entities", std::move(entities)},
                {"materials", std::move(materials)}};
    }

    Shot shoot(const std::string& name, const json& document, int frames = 3) {
        const fs::path file = m_project / "assets" / "scenes" / (name + ".zvscene");
        const std::string text = document.dump(2);
        EXPECT_TRUE(zv::writeFileAtomically(file, text.data(), text.size()));
        const fs::path picture = m_dir / (name + ".png");
        Shot shot;
        shot.run = run({"--project", m_project.string(), "--headless", "--validation", "--frames",
                        std::to_string(frames), "--size", "320x180", "--scene", file.string(), "--screenshot",
                        picture.string()});
        shot.load(picture);
        return shot;
    }

    static void expectClean(const Shot& s) {
        EXPECT_TRUE(contains(s.run.log, "Arrêt propre.")) << s.run.log;
        EXPECT_FALSE(contains(s.run.log, "[Vulkan]")) << s.run.log;
        EXPECT_FALSE(contains(s.run.log, "ERREUR")) << s.run.log;
        EXPECT_FALSE(contains(s.run.log, "introuvable")) << s.run.log;
    }

    // The pixel a world point projects to; false off the picture or behind.
    static bool project(const Shot& s, const Camera& c, float x, float y, float z, int& px, int& py) {
        const float pitch = c.pitchDegrees * 0.017453293f, tanHalf = std::tan(1.0471976f * 0.5f);
        const float aspect = float(s.w) / float(s.h);
        const float dx = x - c.position[0], dy = y - c.position[1], dz = z - c.position[2];
        const float fwd = dy * std::sin(pitch) - dz * std::cos(pitch);
        const float up = dy * std::cos(pitch) + dz * std::sin(pitch);
        if (fwd <= 0.01f) return false;
        px = int((dx / fwd / (tanHalf * aspect) * 0.5f + 0.5f) * float(s.w));
        py = int((0.5f - up / fwd / tanHalf * 0.5f) * float(s.h));
        return px >= 0 && py >= 0 && px < s.w && py < s.h;
    }
    static std::array<int, 3> colourAt(const Shot& s, const Camera& c, float x, float y, float z) {
        int px = 0, py = 0;
        if (!project(s, c, x, y, z, px, py)) {
            ADD_FAILURE() << "point off the picture: " << x << ", " << y << ", " << z;
            return {0, 0, 0};
        }
        return s.at(px, py);
    }
    // Pixels that differ between two shots of the same size inside a rectangle.
    static int changedPixels(const Shot& a, const Shot& b, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, a.h); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, a.w); ++x) n += differs(a.at(x, y), b.at(x, y));
        return n;
    }

    fs::path m_project;
};

json modelEntities(bool playing = true) {
    json skin = {{"Model", {{"path", kSkin}}},
                 {"Animator", {{"clip", ""}, {"loop", true}, {"playing", playing}, {"speed", 1.0}}}};
    return json::array({entity(1, "Boîte texturée", {-1.5f, 1.0f, 0.0f}, {1, 1, 1}, {{"Model", {{"path", kBox}}}}),
                        entity(2, "Peau", {1.0f, 0.0f, 0.0f}, {1, 1, 1}, std::move(skin))});
}

// The textured box (a unit cube at (-1.5, 1, 0)) and the skinned strip (its
// bind pose puts it at x in [0.5, 1.5], y in [0, 2]) in front of the camera.
TEST_F(ContentShots, ImportedModelsShowWhereTheirBoundsProject) {
    const Camera camera;
    const Shot with = shoot("modeles", scene(camera, modelEntities()));
    const Shot without = shoot("vide", scene(camera, json::array()));
    ASSERT_TRUE(with.ok) << with.run.log;
    ASSERT_TRUE(without.ok) << without.run.log;
    expectClean(with);
    expectClean(without);
    EXPECT_TRUE(contains(with.run.log, std::string("glTF chargé : ") + kBox)) << with.run.log;
    EXPECT_TRUE(contains(with.run.log, std::string("glTF chargé : ") + kSkin)) << with.run.log;

    const struct {
        const char* what;
        float x, y, z;
    } points[] = {{"box", -1.5f, 1.0f, 0.5f}, {"box corner", -1.75f, 0.75f, 0.5f}, {"skin foot", 1.0f, 0.3f, 0.0f},
                  {"skin middle", 1.0f, 1.0f, 0.0f}};
    for (const auto& p : points) {
        SCOPED_TRACE(p.what);
        EXPECT_TRUE(differs(colourAt(with, camera, p.x, p.y, p.z), colourAt(without, camera, p.x, p.y, p.z)));
    }
    // Open sky between and above them is left alone.
    EXPECT_FALSE(differs(colourAt(with, camera, -0.2f, 2.6f, 0), colourAt(without, camera, -0.2f, 2.6f, 0)));

    // The box's face shows its texture, not one flat colour.
    int px = 0, py = 0;
    ASSERT_TRUE(project(with, camera, -1.5f, 1.0f, 0.5f, px, py));
    int lo = 255 * 3, hi = 0;
    for (int y = py - 5; y <= py + 5; ++y)
        for (int x = px - 5; x <= px + 5; ++x) {
            const std::array<int, 3> c = with.at(x, y);
            lo = std::min(lo, c[0] + c[1] + c[2]);
            hi = std::max(hi, c[0] + c[1] + c[2]);
        }
    EXPECT_GT(hi - lo, 60) << "the box's face is uniform: its texture did not reach the picture";
}

// The clip turns the upper joint about Z around (1, 1, 0), reaching 90° at one
// second and holding it for half a second: by frame 70 the strip's top has
// swung away.
TEST_F(ContentShots, SkinnedModelMovesWhereItsClipTurnsIt) {
    const Camera camera;
    const Shot early = shoot("tot", scene(camera, modelEntities()), 2);
    const Shot late = shoot("tard", scene(camera, modelEntities()), 70);
    ASSERT_TRUE(early.ok) << early.run.log;
    ASSERT_TRUE(late.ok) << late.run.log;
    expectClean(late);

    EXPECT_TRUE(differs(colourAt(early, camera, 1.0f, 1.85f, 0), colourAt(late, camera, 1.0f, 1.85f, 0)))
        << "the strip's top did not move";
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_TRUE(project(early, camera, -0.8f, 2.3f, 0, x0, y0));
    ASSERT_TRUE(project(early, camera, 2.0f, 1.0f, 0, x1, y1));
    EXPECT_GT(changedPixels(early, late, x0, y0, x1, y1), 150);
    // Where nothing moves, the two times agree: the box and the strip's foot,
    // which only the root joint holds.
    EXPECT_FALSE(differs(colourAt(early, camera, -1.5f, 1.0f, 0.5f), colourAt(late, camera, -1.5f, 1.0f, 0.5f)));
    EXPECT_FALSE(differs(colourAt(early, camera, 1.0f, 0.2f, 0), colourAt(late, camera, 1.0f, 0.2f, 0)));

    // With its clip stopped the model keeps its first pose, a hair from the
    // second frame's.
    const Shot still = shoot("immobile", scene(camera, modelEntities(false)), 70);
    ASSERT_TRUE(still.ok) << still.run.log;
    EXPECT_LT(changedPixels(early, still, x0, y0, x1, y1) * 4, changedPixels(early, late, x0, y0, x1, y1));
}

// A floor with a decal, a terrain behind it whose ground rises towards +X and
// a particle emitter in the air on the left, seen from above.
class TerrainShots : public ContentShots {
protected:
    static constexpr float kTerrainSize = 32.0f;
    static constexpr int kResolution = 65;
    const Camera m_camera{{0, 14, 18}, -28};

    void writeTerrain() {
        zv::TerrainComponent t;
        t.size = kTerrainSize;
        t.resolution = kResolution;
        t.loaded = true;
        const size_t points = size_t(kResolution) * kResolution;
        t.heights.resize(points);
        t.splat.assign(points * 4, 0);
        // A slope rising 9 m towards +X, then random hills from the editor's brush.
        for (int j = 0; j < kResolution; ++j)
            for (int i = 0; i < kResolution; ++i) {
                t.heights[size_t(j) * kResolution + size_t(i)] = 9.0f * float(i) / float(kResolution - 1);
                t.splat[(size_t(j) * kResolution + size_t(i)) * 4] = 255;
            }
        std::mt19937 random(7);
        std::uniform_real_distribution<float> along(0.0f, kTerrainSize), radius(3.0f, 6.0f);
        for (int k = 0; k < 14; ++k) {
            zv::TerrainBrush brush;
            brush.tool = zv::TerrainTool::Raise;
            brush.radius = radius(random);
            brush.strength = 0.4f;
            const float x = along(random), z = along(random);
            t.applyBrush({x, 0, z}, brush, 1.0f);
        }
        const std::vector<uint8_t> bytes = zv::encodeTerrainFile(t);
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(zv::writeFileAtomically(m_project / "assets" / "colline.zvterrain", bytes.data(), bytes.size()));
    }

    json sceneWith(bool terrain, bool emitter, bool decal, bool terrainFile = true) const {
        json entities = json::array();
        entities.push_back(entity(1, "Sol", {0, 0, 0}, {12, 1, 12},
                                  {{"MeshRenderer", {{"mesh", "Plan"}, {"material", 1}, {"castShadows", false},
                                                     {"visible", true}}}}));
        if (terrain)
            entities.push_back(entity(2, "Terrain", {-16, 0, -38}, {1, 1, 1},
                                      {{"Terrain", {{"file", terrainFile ? "colline.zvterrain" : ""},
                                                    {"size", kTerrainSize},
                                                    {"resolution", kResolution}}}}));
        if (emitter)
            entities.push_back(entity(3, "Étincelles", {-7, 3, 4}, {1, 1, 1},
                                      {{"ParticleEmitter", {{"rate", 400.0},
                                                            {"lifetime", 3.0},
                                                            {"lifetimeJitter", 0.0},
                                                            {"velocity", {0, 0.5, 0}},
                                                            {"spread", 0.5},
                                                            {"emitBox", {1, 1, 1}},
                                                            {"gravity", {0, 0, 0}},
                                                            {"sizeStart", 0.5},
                                                            {"sizeEnd", 0.5},
                                                            {"colorStart", {1.0, 0.6, 0.1}},
                                                            {"colorEnd", {1.0, 0.6, 0.1}},
                                                            {"alphaStart", 1.0},
                                                            {"alphaEnd", 1.0},
                                                            {"additive", true},
                                                            {"emitting", true}}}}));
        if (decal)
            entities.push_back(entity(4, "Tache", {0, 0, 3}, {3, 2, 3},
                                      {{"Decal", {{"material", 2}, {"opacity", 1.0}, {"angleFade", 0.2}}}}));
        const json materials = json::array(
            {{{"id", 1}, {"name", "Gris"}, {"baseColor", {0.5, 0.5, 0.5, 1.0}}, {"roughness", 0.8}, {"metallic", 0.0}},
             {{"id", 2}, {"name", "Rouge"}, {"baseColor", {0.9, 0.05, 0.05, 1.0}}, {"roughness", 0.6}, {"metallic", 0.0}}});
        return scene(m_camera, std::move(entities), materials);
    }
};

TEST_F(TerrainShots, TerrainReliefParticlesAndDecalShow) {
    writeTerrain();
    const Shot full = shoot("tout", sceneWith(true, true, true), 30);
    const Shot noTerrain = shoot("sans_terrain", sceneWith(false, true, true), 30);
    const Shot noEmitter = shoot("sans_particules", sceneWith(true, false, true), 30);
    const Shot noDecal = shoot("sans_decalque", sceneWith(true, true, false), 30);
    const Shot flat = shoot("plat", sceneWith(true, true, true, false), 30);
    for (const Shot* s : {&full, &noTerrain, &noEmitter, &noDecal, &flat}) {
        ASSERT_TRUE(s->ok) << s->run.log;
        expectClean(*s);
    }
    const fs::path terrainFile = m_project / "assets" / "colline.zvterrain";
    EXPECT_EQ(zv::readFileToString(terrainFile).size(), zv::terrainFileSize(kResolution)) << "a run never rewrites it";

    // The relief: in each column the terrain's top edge is the highest row
    // that differs from the picture without it. Its ground rises 9 m from
    // left to right, so along its far side the edge climbs; the same terrain
    // without its file is flat, and that edge stays level.
    const auto topEdge = [&](const Shot& with, int x) {
        for (int y = 0; y < with.h; ++y)
            if (differs(with.at(x, y), noTerrain.at(x, y))) return y;
        return with.h;
    };
    int leftCol = 0, rightCol = 0, unused = 0;
    ASSERT_TRUE(project(full, m_camera, -14, 0, -38, leftCol, unused));
    ASSERT_TRUE(project(full, m_camera, 14, 0, -38, rightCol, unused));
    const auto climb = [&](const Shot& with) {
        float left = 0, right = 0;
        for (int k = 0; k < 8; ++k) {
            left += float(topEdge(with, leftCol + k)) / 8.0f;
            right += float(topEdge(with, rightCol - k)) / 8.0f;
        }
        EXPECT_LT(left, float(with.h - 1)) << "no terrain on the left";
        return left - right;
    };
    EXPECT_GT(climb(full), 12.0f) << "the terrain's edge does not climb with its slope";
    EXPECT_LT(std::abs(climb(flat)), 3.0f) << "a flat terrain's far edge is level";

    // The particles, around their emitter.
    int ex = 0, ey = 0;
    ASSERT_TRUE(project(full, m_camera, -7, 3, 4, ex, ey));
    EXPECT_GT(changedPixels(full, noEmitter, ex - 25, ey - 25, ex + 25, ey + 25), 50);
    EXPECT_EQ(changedPixels(full, noEmitter, full.w / 2, 0, full.w, full.h), 0) << "particles far from their emitter";

    // The decal on the floor: red where it lies, the floor's grey without it.
    const std::array<int, 3> stained = colourAt(full, m_camera, 0, 0, 3), clean = colourAt(noDecal, m_camera, 0, 0, 3);
    EXPECT_TRUE(differs(stained, clean));
    EXPECT_GT(stained[0], stained[1] + 40);
    EXPECT_FALSE(differs(colourAt(full, m_camera, 4.5f, 0, 3), colourAt(noDecal, m_camera, 4.5f, 0, 3)))
        << "the decal reached beyond its box";
}

}  // namespace
