// Hot reload in the running editor: files rewritten during the run are taken
// about a second later, and a broken rewrite keeps what was in use. Each
// rewrite waits for the engine's line about the previous one.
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

// Written beside and renamed over: the engine never reads a file the test has
// only half written, so each rewrite is exactly the one meant.
void replaceFile(const fs::path& file, const std::string& text) {
    const fs::path beside = file.string() + ".tmp";
    ASSERT_TRUE(zv::writeTextFile(beside, text));
    std::error_code ec;
    fs::rename(beside, file, ec);
    ASSERT_FALSE(ec) << ec.message();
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

    // The editor's windows folded in the corners, off the panel read in the middle.
    ASSERT_TRUE(zv::writeTextFile(m_dir / "zorvan_editor.ini",
                                  "[Window][Hiérarchie]\nPos=0,150\nSize=60,30\nCollapsed=1\n"
                                  "[Window][Inspecteur]\nPos=260,150\nSize=60,30\nCollapsed=1\n"
                                  "[Window][Rendu]\nPos=0,0\nSize=60,30\nCollapsed=1\n"
                                  "[Window][Statistiques]\nPos=260,0\nSize=60,30\nCollapsed=1\n"));
    const fs::path shot = m_dir / "chaud.png";
    std::string cmd = "cd " + quote(m_dir.string()) + " && ./zorvan --project " + quote(project.string()) +
                      " --editor --play --headless --frames 900 --size 320x180 --set shadows=0 --set ssao=0"
                      " --set bloom=0 --screenshot " + quote(shot.string()) + " >/dev/null 2>&1";
    FILE* process = ::popen(cmd.c_str(), "r");
    ASSERT_NE(process, nullptr);
    const fs::path logFile = m_dir / "Zorvan.log";
    // The run ends at its frame limit; the watch is for a run that stops logging before.
    ProgressWatch watch;
    auto progressing = [&] { return watch.keepWaiting(sizeOf(logFile)); };
    // The log from `from` on, once it holds every line asked for (empty otherwise).
    auto loggedAfter = [&](size_t from, std::initializer_list<const char*> wanted) {
        const std::string text = zv::readFileToString(logFile);
        for (const char* line : wanted)
            if (text.size() < from || text.find(line, from) == std::string::npos) return false;
        return true;
    };
    // Waits for the lines, rewriting the files every 700 ms meanwhile: a write
    // that comes before the engine's first scan is only recorded. A run that
    // ended meanwhile logs nothing more.
    auto rewriteUntil = [&](size_t from, std::initializer_list<const char*> wanted, const auto& write) {
        while (progressing() && !loggedAfter(0, {"Arrêt propre."})) {
            write();
            for (auto next = Clock::now() + std::chrono::milliseconds(700); Clock::now() < next;) {
                if (loggedAfter(from, wanted)) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        return false;
    };
    // The red panel must be on screen before the first rewrite: a file caught
    // half-written when the screen opens leaves no screen for a reload to update.
    bool started = false;
    while (!started && progressing() && !loggedAfter(0, {"Arrêt propre."})) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        started = loggedAfter(0, {"[lua] version 1"});
    }
    const char* const uiTaken = "Rechargé à chaud : ui/hud.zvui";
    const char* const prefabTaken = "Rechargé à chaud : prefabs/caisse.zvprefab";
    const bool taken = started && rewriteUntil(0, {uiTaken, prefabTaken}, [&] {
        if (!loggedAfter(0, {uiTaken})) replaceFile(assets / "ui" / "hud.zvui", panel("0, 0, 1"));
        if (!loggedAfter(0, {prefabTaken}))
            replaceFile(assets / "prefabs" / "caisse.zvprefab", prefab("scripts/v2.lua"));
    });
    // Half a document, as a save caught in the middle. Only refusals logged
    // after these writes count.
    const size_t brokenFrom = zv::readFileToString(logFile).size();
    const bool refused = taken && rewriteUntil(brokenFrom,
                                               {"Rechargement à chaud impossible : ui/hud.zvui",
                                                "Rechargement à chaud impossible : prefabs/caisse.zvprefab"},
                                               [&] {
                                                   replaceFile(assets / "ui" / "hud.zvui",
                                                               R"({"root": {"anchorMax": [1, 1], "col)");
                                                   replaceFile(assets / "prefabs" / "caisse.zvprefab",
                                                               R"({"entities": [{"uid": 7, "na)");
                                               });
    const int status = ::pclose(process);
    const std::string log = zv::readFileToString(logFile);
    ASSERT_TRUE(started) << log;
    ASSERT_TRUE(taken && refused) << log;
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << log;
    EXPECT_FALSE(contains(log.substr(0, log.find(uiTaken)), "Interface ui/hud.zvui illisible"))
        << "the red panel was shown before its rewrite\n" << log;
    EXPECT_TRUE(contains(log, "[lua] version 1")) << log;
    EXPECT_TRUE(contains(log, "[lua] version 2")) << "the rebuilt instance runs the new script\n" << log;
    EXPECT_TRUE(contains(log, "Préfabriqué illisible : prefabs/caisse.zvprefab")) << log;
    EXPECT_GT(log.find("Capture enregistrée : "), log.rfind("Rechargement à chaud impossible : "))
        << "the picture is of a frame after the broken rewrite\n" << log;

    Shot picture;
    picture.run.exitCode = 0;
    picture.load(shot);
    ASSERT_TRUE(picture.ok) << log;
    const auto centre = picture.at(160, 90);
    EXPECT_LT(centre[0], 40) << "the red panel was replaced";
    EXPECT_GT(centre[2], 150) << "the blue panel stays after the broken rewrite";
}

}  // namespace
