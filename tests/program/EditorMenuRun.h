#pragma once
// Editor runs over a copy of the sample project, driven by clicks at the
// places the run's own text log gives, with the default panels folded away
// from the menus and the view the runs read.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Files.h"
#include "program/RunSupport.h"

namespace zv::testing {

using Place = std::pair<int, int>;

// A replayed mouse event a little inside a text's first glyphs.
inline std::string eventAt(int frame, const char* what, Place p) {
    return std::to_string(frame) + ":" + what + ":" + std::to_string(p.first + 8) + ":" + std::to_string(p.second + 7);
}

inline nlohmann::json readJsonFile(const fs::path& file) {
    return nlohmann::json::parse(zv::readFileToString(file), nullptr, false);
}

class EditorMenuRun : public EngineRun {
protected:
    void SetUp() override {
        EngineRun::SetUp();
        m_project = m_dir / "projet";
        fs::copy(kSample, m_project, fs::copy_options::recursive);
        m_scene = m_project / "assets" / "scenes" / "fixture.zvscene";
        for (const char* window : {"Hiérarchie", "Inspecteur", "Ressources", "Rendu", "Statistiques"}) foldWindow(window);
    }
    // The sample's own scene, to build fixtures from.
    nlohmann::json sampleScene() const { return readJsonFile(m_project / "assets" / "scenes" / "demo.zvscene"); }
    static void setCamera(nlohmann::json& scene, std::vector<float> eye, float yaw, float pitch) {
        scene["camera"]["position"] = eye;
        scene["camera"]["yaw"] = yaw;
        scene["camera"]["pitch"] = pitch;
        scene["camera"]["fov"] = 60;
    }
    // A window of the layout file: folded into the bottom right corner, or placed.
    void foldWindow(const std::string& window) { m_layout[window] = "Pos=1380,860\nSize=200,30\nCollapsed=1\n"; }
    void placeWindow(const std::string& window, int x, int y, int w, int h) {
        m_layout[window] = "Pos=" + std::to_string(x) + "," + std::to_string(y) + "\nSize=" + std::to_string(w) + "," +
                           std::to_string(h) + "\n";
    }
    // The layout file beside the executable, read at its start.
    void writeLayout() const {
        std::string layout;
        for (const auto& [window, place] : m_layout) layout += "[Window][" + window + "]\n" + place;
        zv::writeTextFile(m_dir / "zorvan_editor.ini", layout);
    }
    // A 1600 x 900 run of the editor on the fixture scene, drawn texts logged;
    // with a screenshot of its last frame when `shot` is named.
    RunResult runEditor(const std::string& keys, int frames, const std::string& env = "",
                        const fs::path& shot = {}) {
        writeLayout();
        std::vector<std::string> args = {"--project", m_project.string(), "--scene", m_scene.string(), "--headless",
                                         "--editor", "--mute", "--frames", std::to_string(frames), "--size",
                                         "1600x900"};
        if (!shot.empty()) args.insert(args.end(), {"--screenshot", shot.string()});
        return run(args, env + " ZV_TEST_TEXTS=1 ZV_TEST_KEYS=" + quote(keys));
    }

    fs::path m_project, m_scene;
    std::map<std::string, std::string> m_layout;
};

}  // namespace zv::testing
