// Hot reload in the running editor: files rewritten during the run are taken
// about a second later, and a broken rewrite keeps what was in use.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/Files.h"
#include "program/RunSupport.h"

namespace {

using namespace zv::testing;
using Clock = std::chrono::steady_clock;

// A full-screen panel of one colour.
std::string panel(const char* rgb) {
    return std::string(R"({"root": {"anchorMax": [1, 1], "offsetMax": [0, 0], "color": [)") + rgb + R"(, 1]}})";
}

// One entity whose script names the prefab's version when it starts.
std::string prefab(const char* script) {
    return std::string(R"({"materials": [], "entities": [{"uid": 7, "name": "Caisse", "parent": 0, "components": {
        "Transform": {"position": [0, 0, 0]}, "Script": {"path": ")") + script + R"("}}}]})";
}

TEST_F(EngineRun, EditorReloadsRewrittenInterfacesAndPrefabs) {
    const fs::path project = m_dir / "chaud";
    const fs::path assets = project / "assets";
    fs::create_directories(assets / "ui");
    fs::create_directories(assets / "prefabs");
    fs::create_directories(assets / "scripts");
    ASSERT_TRUE(zv::writeTextFile(assets / "project.zvproject", R"({"name": "Chaud", "startScene": "chaud.zvscene"})"));
    ASSERT_TRUE(zv::writeTextFile(assets / "chaud.zvscene", R"({"format": "zorvan-scene", "version": 1, "entities": [
        {"uid": 1, "name": "UI", "parent": 0, "components": {"UiScreen": {"path": "ui/hud.zvui"}}},
        {"uid": 2, "name": "Caisse", "parent": 0, "components": {"Transform": {"position": [0, 0, 0]},
         "Prefab": {"path": "prefabs/caisse.zvprefab"}, "Script": {"path": "scripts/v1.lua"}}}]})"));
    ASSERT_TRUE(zv::writeTextFile(assets / "ui" / "hud.zvui", panel("1, 0, 0")));
    ASSERT_TRUE(zv::writeTextFile(assets / "prefabs" / "caisse.zvprefab", prefab("scripts/v1.lua")));
    ASSERT_TRUE(zv::writeTextFile(assets / "scripts" / "v1.lua", "function start() print('version 1') end\n"));
    ASSERT_TRUE(zv::writeTextFile(assets / "scripts" / "v2.lua", "function start() print('version 2') end\n"));

    const fs::path shot = m_dir / "chaud.png";
    std::string cmd = "cd " + quote(m_dir.string()) + " && ./zorvan --project " + quote(project.string()) +
                      " --editor --play --headless --frames 900 --size 320x180 --set shadows=0 --set ssao=0"
                      " --set bloom=0 --screenshot " + quote(shot.string()) + " >/dev/null 2>&1";
    FILE* process = ::popen(cmd.c_str(), "r");
    ASSERT_NE(process, nullptr);
    const fs::path logFile = m_dir / "Zorvan.log";
    auto logged = [&](const std::string& line) { return contains(zv::readFileToString(logFile), line); };
    // Rewritten until taken: writes before the first scan are only recorded.
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    bool ui = false, prefabTaken = false;
    while (!(ui && prefabTaken) && Clock::now() < deadline) {
        if (!ui) zv::writeTextFile(assets / "ui" / "hud.zvui", panel("0, 0, 1"));
        if (!prefabTaken) zv::writeTextFile(assets / "prefabs" / "caisse.zvprefab", prefab("scripts/v2.lua"));
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        ui = logged("Rechargé à chaud : ui/hud.zvui");
        prefabTaken = logged("Rechargé à chaud : prefabs/caisse.zvprefab");
    }
    // Half a document, as a save caught in the middle.
    bool refused = false;
    while (ui && prefabTaken && !refused && Clock::now() < deadline) {
        zv::writeTextFile(assets / "ui" / "hud.zvui", R"({"root": {"anchorMax": [1, 1], "col)");
        zv::writeTextFile(assets / "prefabs" / "caisse.zvprefab", R"({"entities": [{"uid": 7, "na)");
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        refused = logged("Rechargement à chaud impossible : ui/hud.zvui") &&
                  logged("Rechargement à chaud impossible : prefabs/caisse.zvprefab");
    }
    const int status = ::pclose(process);
    const std::string log = zv::readFileToString(logFile);
    ASSERT_TRUE(ui && prefabTaken && refused) << log;
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << log;
    EXPECT_TRUE(contains(log, "[lua] version 1")) << log;
    EXPECT_TRUE(contains(log, "[lua] version 2")) << "the rebuilt instance runs the new script\n" << log;
    EXPECT_TRUE(contains(log, "Préfabriqué illisible : prefabs/caisse.zvprefab")) << log;

    Shot picture;
    picture.run.exitCode = 0;
    picture.load(shot);
    ASSERT_TRUE(picture.ok) << log;
    const auto centre = picture.at(160, 90);
    EXPECT_LT(centre[0], 40) << "the red panel was replaced";
    EXPECT_GT(centre[2], 150) << "the blue panel stays after the broken rewrite";
}

}  // namespace
