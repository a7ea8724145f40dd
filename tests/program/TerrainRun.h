#pragma once
// Editor runs over a copy of the sample project whose fixture scene holds one
// terrain, saved once by the engine itself so that its grid file is the
// engine's own, and a camera looking straight down on it.

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Files.h"
#include "core/Math.h"
#include "program/EditorMenuRun.h"
#include "render/CameraView.h"
#include "render/terrain/TerrainFile.h"

namespace zv::testing {

class TerrainRun : public EditorMenuRun {
protected:
    static constexpr float kTerrainSize = 64.0f;  // metres, its corner at the origin
    static constexpr int kResolution = 256;
    static constexpr float kWidth = 1600.0f, kHeight = 900.0f;
    // Above the terrain's middle, looking down as far as the fly camera goes.
    static constexpr float kEyeX = 32.0f, kEyeY = 70.0f, kEyeZ = 32.0f, kPitchDegrees = -89.0f;

    void SetUp() override {
        EditorMenuRun::SetUp();
        nlohmann::json scene = sampleScene();
        scene["entities"] = nlohmann::json::array(
            {{{"uid", 7},
              {"name", "Terrain"},
              {"components",
               {{"Transform", {{"position", {0, 0, 0}}}},
                {"Terrain", {{"size", kTerrainSize}, {"resolution", kResolution}}}}}}});
        setCamera(scene, {kEyeX, kEyeY, kEyeZ}, 0, kPitchDegrees);
        zv::writeTextFile(m_scene, scene.dump(2));
        // The engine writes the grid at its first save and names its file in the scene.
        const RunResult saved = runEditor("2:ctrl+s", 6);
        ASSERT_EQ(saved.exitCode, 0) << saved.log;
        const nlohmann::json written = readJsonFile(m_scene);
        ASSERT_TRUE(written.is_object()) << saved.log;
        const std::string file = written["entities"][0]["components"]["Terrain"].value("file", std::string());
        ASSERT_FALSE(file.empty()) << saved.log;
        m_terrainFile = m_project / "assets" / file;
        m_fixtureScene = zv::readFileToString(m_scene);
        m_fixtureTerrain = zv::readFileToString(m_terrainFile);
        ASSERT_EQ(m_fixtureTerrain.size(), zv::terrainFileSize(kResolution));
    }

    // The grid as the file on disk holds it; empty when it does not decode.
    std::vector<float> savedHeights() const {
        const std::string bytes = zv::readFileToString(m_terrainFile);
        zv::TerrainComponent terrain;
        terrain.size = kTerrainSize;
        if (zv::decodeTerrainFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), terrain) !=
            zv::TerrainFileStatus::Ok)
            return {};
        return terrain.heights;
    }
    // Metres between grid points, and the local place of grid point (i, j).
    static float cell() { return kTerrainSize / float(kResolution - 1); }

    // The window pixel where a world point shows under the fixture's camera.
    static bool screenOf(Vec3 world, float& x, float& y) {
        const CameraView view = makePerspectiveView({kEyeX, kEyeY, kEyeZ},
                                                    quatFromEuler(0.0f, kPitchDegrees * kPi / 180.0f, 0.0f),
                                                    kPi / 3.0f, 0.05f, kWidth / kHeight);
        const Vec4 c = view.projection * view.view * makeVec4(world, 1.0f);
        if (c.w <= 0.01f) return false;
        x = (c.x / c.w * 0.5f + 0.5f) * kWidth;
        y = (0.5f - c.y / c.w * 0.5f) * kHeight;
        return true;
    }
    // A replayed pointer move to the pixel over a ground point of the terrain.
    static std::string moveOver(int frame, float x, float z, float ground = 0.0f) {
        float px = 0, py = 0;
        screenOf({x, ground, z}, px, py);
        return std::to_string(frame) + ":move:" + std::to_string(int(std::lround(px))) + ":" +
               std::to_string(int(std::lround(py)));
    }

    fs::path m_terrainFile;
    std::string m_fixtureScene, m_fixtureTerrain;  // as the first save left them
};

}  // namespace zv::testing
