#pragma once
// Editor runs of the real executable over a copy of the sample project that
// opens a small fixture scene: two cubes sharing one material, seen from a
// camera 10 m up looking down at the origin at 45 degrees, so the middle of
// the 1600 x 900 window points at (0, 0, 0) on the ground and at the first cube.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/Files.h"
#include "program/RunSupport.h"

namespace zv::testing {

class EditorAssetsRun : public EngineRun {
protected:
    static constexpr const char* kMiddle = "800:450";

    void SetUp() override {
        EngineRun::SetUp();
        m_project = m_dir / "projet";
        m_assets = m_project / "assets";
        m_outside = m_dir / "dehors";
        fs::copy(kSample, m_project, fs::copy_options::recursive);
        fs::create_directories(m_outside);
        m_scene = m_assets / "scenes" / "essai.zvscene";
        ASSERT_TRUE(writeTextFile(m_scene, R"({"format": "zorvan-scene", "version": 1,
 "camera": {"fov": 60.0, "pitch": -45.0, "position": [0.0, 10.0, 10.0], "yaw": 0.0},
 "materials": [{"id": 4294967297, "name": "Bois", "baseColor": [0.55, 0.38, 0.2, 1.0], "roughness": 0.7}],
 "entities": [
  {"name": "Cube", "uid": 1001, "parent": 0, "components": {"Transform": {"position": [0.0, 0.5, 0.0]},
   "MeshRenderer": {"mesh": "Cube", "material": 4294967297}}},
  {"name": "Caisse", "uid": 1002, "parent": 0, "components": {"Transform": {"position": [4.0, 0.5, -4.0]},
   "MeshRenderer": {"mesh": "Cube", "material": 4294967297}}}]})"));
    }

    // A 1600 x 900 editor run of the fixture scene, screenshot at the end;
    // the texts it drew are in its log.
    Shot runEditor(const std::string& keys, int frames, const std::string& env = "") {
        Shot s;
        const fs::path file = m_dir / "shot.png";
        fs::remove(file);
        s.run = run({"--project", m_project.string(), "--scene", m_scene.string(), "--headless", "--editor", "--mute",
                     "--frames", std::to_string(frames), "--size", "1600x900", "--screenshot", file.string()},
                    env + " ZV_TEST_TEXTS=1 ZV_TEST_KEYS=" + quote(keys));
        s.load(file);
        return s;
    }
    // Saves the scene file twice through the editor: the first save writes it
    // the engine's way, the second keeps it. Returns the settled text, empty on failure.
    std::string settleScene() {
        if (!runEditor("2:ctrl+s", 4).ok || !runEditor("2:ctrl+s", 4).ok) return {};
        return readFileToString(m_scene);
    }
    // Where a text was first drawn; (-1, -1) when never. With whole false, a text
    // that begins with `text` counts (the toolbar cuts long statuses at the window's edge).
    static std::pair<int, int> drawnAt(const RunResult& r, const std::string& text, bool whole = true) {
        return zv::testing::textAt(r.log, text, whole ? TextMatch::Whole : TextMatch::Prefix);
    }
    static bool drawn(const RunResult& r, const std::string& text) { return drawnAt(r, text).first >= 0; }

    // A stand-in for the save dialog, first on PATH: its n-th call answers answers[n].
    std::string saveDialogAnswering(const std::vector<fs::path>& answers) {
        const fs::path bin = m_dir / "bin";
        fs::create_directories(bin);
        fs::remove(bin / "n");
        std::string script = "#!/bin/sh\nn=$(cat " + quote((bin / "n").string()) + " 2>/dev/null || echo 0)\necho $((n + 1)) > " +
                             quote((bin / "n").string()) + "\ncase $n in\n";
        for (size_t i = 0; i < answers.size(); ++i)
            script += std::to_string(i) + ") printf '%s\\n' " + quote(answers[i].string()) + " ;;\n";
        script += "esac\n";
        writeTextFile(bin / "zenity", script);
        ::chmod((bin / "zenity").c_str(), 0755);
        return "PATH=" + quote(bin.string()) + ":\"$PATH\"";
    }

public:
    static nlohmann::json readJson(const fs::path& file) {
        return nlohmann::json::parse(readFileToString(file), nullptr, false);
    }
    // The saved scene's entity of that name, or null.
    static const nlohmann::json* entity(const nlohmann::json& scene, const std::string& name) {
        if (!scene.is_object() || !scene.contains("entities")) return nullptr;
        for (const nlohmann::json& e : scene["entities"])
            if (e.value("name", "") == name) return &e;
        return nullptr;
    }
    static const nlohmann::json* material(const nlohmann::json& scene, const nlohmann::json& id) {
        if (!scene.is_object() || !scene.contains("materials")) return nullptr;
        for (const nlohmann::json& m : scene["materials"])
            if (m.value("id", nlohmann::json()) == id) return &m;
        return nullptr;
    }

protected:
    fs::path m_project, m_assets, m_outside, m_scene;
};

}  // namespace zv::testing
