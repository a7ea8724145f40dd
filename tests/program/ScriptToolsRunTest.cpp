// The Lua console and the script debugger in the real editor: opened from
// the "Fichier" menu, driven by replayed clicks and keys at the places the
// run's text log gives, read back from that log, its captures and the lines
// the script prints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Files.h"
#include "program/RunSupport.h"

namespace {

using namespace zv::testing;
using json = nlohmann::json;
using Place = std::pair<int, int>;

std::string at(int frame, const char* what, Place p, int dx = 8, int dy = 7) {
    return std::to_string(frame) + ":" + what + ":" + std::to_string(p.first + dx) + ":" +
           std::to_string(p.second + dy);
}

// Lines the script printed, "tour 1", "tour 2"..., each as often as printed.
size_t printed(const std::string& log, const std::string& text) {
    size_t n = 0;
    for (const std::string& line : lines(log)) n += line.ends_with("[lua] " + text);
    return n;
}

class ScriptToolsRun : public EngineRun {
protected:
    void SetUp() override {
        EngineRun::SetUp();
        m_project = m_dir / "projet";
        fs::copy(kSample, m_project, fs::copy_options::recursive);
        ASSERT_TRUE(zv::writeTextFile(m_project / "assets" / "scripts" / "compteur.lua",
                                      "-- Compte les images de jeu.\n"
                                      "function update(self, dt)\n"
                                      "    tours = (tours or 0) + 1\n"
                                      "    local suivant = tours + 1\n"
                                      "    print(\"tour \" .. tours)\n"
                                      "end\n"));
        const fs::path scene = m_project / "assets" / "scenes" / "demo.zvscene";
        json doc = json::parse(zv::readFileToString(scene));
        for (json& e : doc["entities"])
            if (e["name"] == "Boule") e["components"]["Script"]["path"] = "scripts/compteur.lua";
        ASSERT_TRUE(zv::writeTextFile(scene, doc.dump(1)));
    }
    // The editor's panels folded in a corner; the two windows where the test reads them.
    RunResult runEditor(const std::string& keys, int frames, const std::vector<std::string>& extra = {},
                        const std::string& prefix = "") {
        std::string layout = foldedWindows({"Hiérarchie", "Inspecteur", "Ressources", "Rendu", "Statistiques"});
        layout += "[Window][Débogueur de scripts]\nPos=600,100\nSize=720,520\nCollapsed=0\n";
        layout += "[Window][Console Lua]\nPos=40,300\nSize=560,320\nCollapsed=0\n";
        zv::writeTextFile(m_dir / "zorvan_editor.ini", layout);
        std::vector<std::string> args = {"--project", m_project.string(), "--editor", "--mute", "--frames",
                                         std::to_string(frames), "--size", "1600x900"};
        if (prefix.empty()) args.push_back("--headless");
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args, prefix + " ZV_TEST_TEXTS=1 ZV_TEST_KEYS=" + quote(keys));
    }
    // Keys opening "Fichier" › row from frame 2; the row's click lands in frame 4.
    std::string openKeys(const std::string& row) {
        const RunResult bar = runEditor("", 3);
        const Place file = textAt(bar.log, "Fichier");
        EXPECT_GE(file.first, 0) << bar.log;
        const RunResult menu = runEditor(at(2, "click", file), 5);
        const Place item = textAt(menu.log, row);
        EXPECT_GE(item.first, 0) << menu.log;
        return at(2, "click", file) + "," + at(4, "click", item);
    }

    fs::path m_project;
};

// The captures a run wrote, in order.
std::vector<Shot> capturesOf(const RunResult& r) {
    const std::string mark = "Capture enregistrée : ";
    std::vector<Shot> shots;
    for (const std::string& line : lines(r.log)) {
        const size_t p = line.find(mark);
        if (p == std::string::npos) continue;
        Shot s;
        s.run = r;
        s.load(line.substr(p + mark.size()));
        shots.push_back(std::move(s));
    }
    return shots;
}

// The current-line band (120, 100, 20) at 120/255 over the region's dark background: yellowish.
bool banded(const Shot& s, int x, int y) {
    const auto p = s.at(x, y);
    return p[0] > p[2] + 25 && p[1] > p[2] + 15;
}

TEST_F(ScriptToolsRun, ConsoleShowsValuesOkAndErrorsAndOutlivesAnEndlessLine) {
    std::string keys = openKeys("Console Lua…");
    // The command line is the window's last row.
    keys += ",8:click:200:604";
    const char* commands[] = {"1+2", "x = 1", "error('a')", "while true do end"};
    int frame = 12;
    for (const char* c : commands) {
        std::string typed = c;
        keys += "," + std::to_string(frame) + ":text:" + typed + "," + std::to_string(frame + 2) + ":enter";
        frame += 6;
    }
    const fs::path shot = m_dir / "console.png";
    const RunResult r = runEditor(keys, frame + 10, {"--screenshot", shot.string()});
    ASSERT_EQ(r.exitCode, 0) << r.log;
    const Place sum = textAt(r.log, "> 1+2");
    ASSERT_GE(sum.first, 0) << r.log;
    const Place three = textAt(r.log, "3", TextMatch::Whole, sum.second + 1);
    EXPECT_EQ(three.first, sum.first) << "the value on the entry's row below it\n" << r.log;
    EXPECT_GT(three.second, sum.second);
    EXPECT_GE(textAt(r.log, "ok", TextMatch::Whole, three.second + 1).first, 0) << r.log;
    const Place error = textAt(r.log, "Erreur : console:1: a", TextMatch::Prefix);
    ASSERT_GE(error.first, 0) << r.log;
    EXPECT_GE(textAt(r.log, "Erreur : console:1: temps d'exécution dépassé").first, 0) << r.log;
    // Frames went on after the endless line: the last one was drawn and captured.
    EXPECT_TRUE(contains(r.log, "Image " + std::to_string(frame + 10) + " : CPU")) << r.log;
    Shot s;
    s.run = r;
    s.load(shot);
    ASSERT_TRUE(s.ok);
    // The error entry in (1.0, 0.5, 0.4): some of its glyph pixels are that red.
    int reddish = 0;
    for (int y = error.second; y < error.second + 14; ++y)
        for (int x = error.first; x < error.first + 60; ++x) {
            const auto p = s.at(x, y);
            reddish += p[0] > 180 && p[1] > 70 && p[1] < 160 && p[2] < 130;
        }
    EXPECT_GT(reddish, 10) << "the error colour";
    int blue = 0;
    for (int y = sum.second; y < sum.second + 14; ++y)
        for (int x = sum.first; x < sum.first + 40; ++x) {
            const auto p = s.at(x, y);
            blue += p[2] > 180 && p[1] > 140 && p[0] < 170;
        }
    EXPECT_GT(blue, 10) << "the command colour";
    int light = 0;  // the value "3" on its row, in the normal text colour
    for (int y = three.second; y < three.second + 14; ++y)
        for (int x = three.first; x < three.first + 10; ++x) light += luma(s, x, y) > 150;
    EXPECT_GT(light, 3);
}

TEST_F(ScriptToolsRun, BreakpointStopsStepsContinuesAndClosingTheWindowGoesOn) {
    std::string keys = openKeys("Débogueur de scripts…");
    RunResult r = runEditor(keys, 8);
    const Place combo = textAt(r.log, "(choisir un script)");
    ASSERT_GE(combo.first, 0) << r.log;
    keys += "," + at(8, "click", combo);
    r = runEditor(keys, 12);
    // The list drops below the combo; the first row of it is this script.
    const Place interfaceRow = textAt(r.log, "scripts/interface.lua", TextMatch::Whole, combo.second + 1);
    ASSERT_GE(interfaceRow.first, 0) << r.log;
    const int rowHeight = textAt(r.log, "scripts/tourne.lua").second - interfaceRow.second;
    keys += "," + at(12, "click", {interfaceRow.first, interfaceRow.second - rowHeight});
    r = runEditor(keys, 16);
    const Place line3 = textAt(r.log, "tours = (tours or 0) + 1");
    const Place line4 = textAt(r.log, "local suivant = tours + 1");
    ASSERT_GE(line3.first, 0) << r.log;
    ASSERT_GT(line4.second, line3.second);
    // The margin: 18 pixels at the region's left, before the line numbers.
    const Place number = textAt(r.log, "1", TextMatch::Whole, combo.second + 1);
    ASSERT_GE(number.first, 0) << r.log;
    const Place gutter = {number.first - 24, line3.second};
    // While paused the reason's line comes first: everything below moves down by a row.
    // F1 keeps the editor's windows over the game once play goes on.
    keys += "," + at(16, "click", gutter, 0, 8) + ",20:ctrl+p,21:f1,30:f12,34:f10,38:f12,42:f6";
    r = runEditor(keys, 46);
    const int pausedShift = textAt(r.log, "▶ Continuer (F6)").second - textAt(r.log, "⏸ Pause dans les scripts").second;
    ASSERT_GT(pausedShift, 10) << r.log;
    // Paused again on the next frame: the breakpoint goes, the window is closed.
    keys += "," + at(50, "click", {gutter.first, gutter.second + pausedShift}, 0, 8) + ",54:click:1303:111,70:f12";
    r = runEditor(keys, 80);
    ASSERT_EQ(r.exitCode, 0) << r.log;

    EXPECT_EQ(countOf(r.log, "Débogueur : Point d'arrêt : scripts/compteur.lua:3"), 2u) << r.log;
    EXPECT_EQ(countOf(r.log, "Débogueur : Pas à pas"), 1u) << r.log;
    EXPECT_EQ(textAt(r.log, "Jeu en pause : débogueur de scripts"), Place(12, 900 - 28)) << r.log;
    EXPECT_EQ(printed(r.log, "tour 1"), 1u) << "F6 ran the frame's update once\n" << r.log;
    EXPECT_EQ(printed(r.log, "tour 2"), 1u) << "closing the window continued it\n" << r.log;
    EXPECT_GE(printed(r.log, "tour 3"), 1u) << "and play went on\n" << r.log;
    const std::vector<Shot> shots = capturesOf(r);
    ASSERT_EQ(shots.size(), 3u) << r.log;
    for (const Shot& s : shots) ASSERT_TRUE(s.ok);
    // The notice in (255, 200, 80) over the scene while paused, gone once play runs again.
    const auto orange = [](const Shot& s) {
        int n = 0;
        for (int y = 900 - 28; y < 900 - 12; ++y)
            for (int x = 12; x < 200; ++x) {
                const auto p = s.at(x, y);
                n += p[0] > 200 && p[1] > 150 && p[1] < 230 && p[2] < 140;
            }
        return n;
    };
    EXPECT_GT(orange(shots[0]), 20);
    EXPECT_EQ(orange(shots[2]), 0);
    const int bandX = line3.first + 200, y3 = line3.second + pausedShift + 8, y4 = line4.second + pausedShift + 8;
    EXPECT_TRUE(banded(shots[0], bandX, y3)) << "stopped on line 3";
    EXPECT_FALSE(banded(shots[0], bandX, y4));
    EXPECT_TRUE(banded(shots[1], bandX, y4)) << "F10 went one line down";
    EXPECT_FALSE(banded(shots[1], bandX, y3));
    // After the close: the window is still there (its dark background over the
    // bright scene), running again, so with no current line.
    EXPECT_LT(luma(shots[2], bandX, 480), 40.0f) << "the debugger window stayed open";
    EXPECT_FALSE(banded(shots[2], bandX, y3 - pausedShift));
    EXPECT_FALSE(banded(shots[2], bandX, y4 - pausedShift));
}

// Closing the program's window during a pause, on a virtual display: play
// ends, the program stops cleanly, and the script runs no further line.
TEST_F(ScriptToolsRun, WindowedClosingTheProgramDuringAPauseQuitsWithoutMoreLua) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run under xvfb (test program.scripttools.windowed)";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool absent (tools/setup.sh)";
    // The clicks go where the run's own text log says, once the texts are drawn.
    const std::string script =
        "{ ( place() { grep -F \"Texte affiché à\" Zorvan.log 2>/dev/null | grep -F \": $1\" | head -n 1 |"
        " sed 's/.*Texte affiché à \\([0-9-]*\\),\\([0-9-]*\\) : .*/\\1 \\2/'; };"
        " waitup() { n=0; until grep -qF \"$1\" Zorvan.log 2>/dev/null; do n=$((n+1));"
        " [ $n -gt $2 ] && return 1; sleep 0.05; done; };"
        // A step that never comes closes the window, so a failed run ends at once.
        " waitfor() { waitup \"$1\" 1200 || { xdotool key --window $win alt+F4; exit; }; };"
        " clickat() { set -- $(place \"$1\"); xdotool mousemove --window $win $(($1 + 8)) $(($2 + 7)) click 1; };"
        " win=$(timeout 60 xdotool search --sync --onlyvisible --name Zorvan | head -n 1); waitfor ': Fichier';"
        " clickat 'Fichier'; waitfor ': Débogueur de scripts…'; sleep 0.3; clickat 'Débogueur de scripts…';"
        " waitfor ': ⏸ Pause dans les scripts'; sleep 0.3; "
        // A key sent to a window of the virtual display now and then goes
        // missing; play starts on the first one that arrives.
        " for try in 1 2 3 4 5; do xdotool key --window $win ctrl+p; waitup '▶ Lecture' 200 && break; done;"
        " waitfor '▶ Lecture';"
        " sleep 0.3; clickat '⏸ Pause dans les scripts'; waitfor 'Débogueur : Pause demandée'; sleep 0.5;"
        " xdotool key --window $win alt+F4 ) >/dev/null 2>&1 & } ; ";
    const RunResult r = runEditor("", 20000, {}, script);
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_FALSE(contains(r.log, "Image 20000 :")) << "the input never reached the window\n" << r.log;
    ASSERT_TRUE(contains(r.log, "Débogueur : Pause demandée")) << r.log;
    const std::string rest = r.log.substr(r.log.find("Débogueur : Pause demandée"));
    EXPECT_EQ(countOf(rest, "[lua] tour"), 0u) << "no line of the script after the pause\n" << rest;
    EXPECT_TRUE(contains(rest, "■ Arrêt de la lecture")) << rest;
    EXPECT_TRUE(contains(rest, "Arrêt propre.")) << rest;
}

}  // namespace
