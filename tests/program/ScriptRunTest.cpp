// Scripts in the real executable: the sample's script moves its entity, and
// hostile scripts fail one by one while the game goes on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/Files.h"
#include "program/RunSupport.h"

namespace {

using namespace zv::testing;

// The x of the first "[lua] Position de  Boule  :  x  y  z" line.
double firstLoggedX(const std::string& log) {
    // zv.log puts two spaces between its arguments, so the tag must have them too.
    const std::string tag = "[lua] Position de  Boule  :  ";
    const size_t at = log.find(tag);
    // strtod stops at the space after the first number, so y and z are ignored. Without such a
    // line the result is 0.0, far enough from the expected 2.34 to fail the test.
    return at == std::string::npos ? 0.0 : std::strtod(log.c_str() + at + tag.size(), nullptr);
}

// Two runs of the same project, one of 2 frames and one of 40, each with a capture of its end: the
// log of the long one proves the values, the difference between the two pictures proves that the
// move is drawn.
TEST_F(EngineRun, SampleScriptMovesItsEntityAndLogs) {
    Shot early, late;
    early.run = run({"--project", kSample.string(), "--headless", "--frames", "2", "--size", "320x180",
                     "--screenshot", (m_dir / "early.png").string()});
    early.load(m_dir / "early.png");
    late.run = run({"--project", kSample.string(), "--headless", "--frames", "40", "--size", "320x180",
                    "--screenshot", (m_dir / "late.png").string()});
    late.load(m_dir / "late.png");
    ASSERT_TRUE(early.ok && late.ok) << early.run.log << late.run.log;
    EXPECT_TRUE(contains(late.run.log, "[lua] Départ de  Boule  à  1.5  0.5  0.5")) << late.run.log;
    // Half a second in, x = 1.5 + sin(1) as of the frame before.
    EXPECT_NEAR(firstLoggedX(late.run.log), 1.5 + 0.84, 0.03) << late.run.log;
    EXPECT_FALSE(contains(late.run.log, "ERREUR")) << late.run.log;

    size_t changed = 0;
    for (int y = 0; y < late.h; ++y)
        for (int x = 0; x < late.w; ++x) {
            const auto a = early.at(x, y), b = late.at(x, y);
            // Adds up the differences of the three channels and counts the pixel above 40, so that
            // slight changes in shade are left out.
            changed += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 40;
        }
    // At 320x180 the bound is 57600 / 200 = 288 pixels.
    EXPECT_GT(changed, size_t(late.w * late.h / 200)) << "the ball has moved in the picture";
}

TEST_F(EngineRun, HostileScriptsFailAloneAndTheGameGoesOn) {
    const fs::path project = m_dir / "hostile";
    const fs::path assets = project / "assets";
    struct Case {
        // The name serves as file name, entity name and label; it goes into the scene's JSON
        // unescaped, so it must stay plain. The code goes into its own file and may hold quotes.
        // The line is the text the log must contain exactly once, so it has to be specific enough
        // not to turn up in another case's message. The "motif" cases spend their time inside one
        // call of Lua's pattern matching, written in C, where no Lua instruction runs: the time
        // limit has to work there as well as in a plain loop.
        std::string name, code, line;
    } cases[] = {
        {"io", "function start() io.open('/etc/passwd') end", "attempt to index a nil value (global 'io')"},
        {"os", "function update() os.exit(3) end", "attempt to index a nil value (global 'os')"},
        {"require", "function start() require('os') end", "attempt to call a nil value (global 'require')"},
        {"dofile", "function start() dofile('/etc/passwd') end", "(global 'dofile')"},
        {"loadfile", "function start() loadfile('/etc/passwd') end", "(global 'loadfile')"},
        {"dump", "function start() load(string.dump(start)) end", "attempt to call a nil value (field 'dump')"},
        {"binaire", "function start() assert(load('\\27LuaT\\0')) end", "code Lua précompilé refusé"},
        {"boucle_update", "function update() while true do end end",
         "Script scripts/boucle_update.lua (update) : scripts/boucle_update.lua:1: temps d'exécution dépassé"},
        {"boucle_start", "function start() while true do end end",
         "Script scripts/boucle_start.lua (start) : scripts/boucle_start.lua:1: temps d'exécution dépassé"},
        {"boucle_minuterie", "zv.after(0.1, function() while true do end end)",
         "Script scripts/boucle_minuterie.lua (minuterie) : scripts/boucle_minuterie.lua:1: temps d'exécution dépassé"},
        {"motif", "function update() string.find(string.rep('a', 40), string.rep('a*', 24) .. 'b') end",
         "Script scripts/motif.lua (update) : scripts/motif.lua:1: temps d'exécution dépassé"},
        {"motif_minuterie",
         "zv.after(0.1, function() string.gsub(string.rep('a', 40), '(' .. string.rep('a*', 12) .. ')b', '') end)",
         "Script scripts/motif_minuterie.lua (minuterie) : scripts/motif_minuterie.lua:1: temps d'exécution dépassé"},
        {"memoire", "function start() local s = string.rep('x', 1 << 30) end", "mémoire des scripts épuisée"},
        {"recursion", "local function f() return 1 + f() end function start() f() end",
         "Script scripts/recursion.lua (start) : "},
        {"chemin", "function start() zv.log('chemin', zv.save('../../etc/passwd', {1})) end",
         "Sauvegarde refusée : « ../../etc/passwd »"},
        {"absolu", "function start() zv.log('absolu', zv.save('/tmp/zv_sauvegarde_absolue', {1})) end",
         "Sauvegarde refusée : « /tmp/zv_sauvegarde_absolue »"},
        {"ramasse", "collectgarbage('stop')", "collectgarbage(\"stop\") est refusé aux scripts"},
        {"triche", "function start() string.rep = nil end", "string.rep est en lecture seule"},
        {"minuterie_erreur", "zv.every(0, function() error('boum') end)",
         "ERREUR Script scripts/minuterie_erreur.lua (minuterie) : scripts/minuterie_erreur.lua:1: boum"},
    };
    std::string entities = R"({"name": "bon", "uid": 1, "parent": 0, "components": {"Script": {"path": "scripts/bon.lua"}}})";
    // Logs on every 30th update only, so "bon  90" needs an update in each of the 90 frames. The
    // call of string.rep sits there because the "triche" case tries to set that function to nil
    // for everyone; "xx" shows it still works here.
    ASSERT_TRUE(zv::writeTextFile(assets / "scripts" / "bon.lua",
                                  "function update(self) n = (n or 0) + 1 if n % 30 == 0 then zv.log('bon', n, "
                                  "string.rep('x', 2)) end end"));
    // The uid 1 belongs to "bon"; the cases count on from 2.
    uint64_t uid = 2;
    for (const Case& c : cases) {
        ASSERT_TRUE(zv::writeTextFile(assets / "scripts" / (c.name + ".lua"), c.code));
        // The leading comma joins each entry to the one before, which works because the string
        // already starts with "bon".
        entities += ",\n{\"name\": \"" + c.name + "\", \"uid\": " + std::to_string(uid++) +
                    R"(, "parent": 0, "components": {"Script": {"path": "scripts/)" + c.name + R"(.lua"}}})";
    }
    ASSERT_TRUE(zv::writeTextFile(assets / "scenes" / "hostile.zvscene",
                                  R"({"format": "zorvan-scene", "version": 1, "entities": [)" + entities + "]}"));
    ASSERT_TRUE(zv::writeTextFile(assets / "project.zvproject",
                                  R"({"name": "Hostile", "startScene": "scenes/hostile.zvscene"})"));

    // XDG_DATA_HOME keeps whatever the scripts manage to save inside the test's own folder and out
    // of the user's.
    const RunResult r = run({"--project", project.string(), "--headless", "--frames", "90", "--size", "160x90"},
                            "XDG_DATA_HOME=" + quote((m_dir / "user").string()));
    ASSERT_EQ(r.exitCode, 0) << r.log;
    // Once, although the run lasts 90 frames and several cases fail in update or in a repeating
    // timer: after its first error a script must not be called again, or the line would pile up.
    for (const Case& c : cases) EXPECT_EQ(countOf(r.log, c.line), 1u) << c.name << "\n" << r.log;
    // A refused save gives false back to the script and raises no error, so the zv.log around it
    // still runs.
    EXPECT_TRUE(contains(r.log, "[lua] chemin  false")) << r.log;
    EXPECT_TRUE(contains(r.log, "[lua] bon  90  xx")) << "the well-behaved script ran every frame\n" << r.log;
    EXPECT_TRUE(contains(r.log, "Arrêt propre."));
    // Saves get the ending ".json", so this is where the absolute path would have led.
    EXPECT_FALSE(fs::exists("/tmp/zv_sauvegarde_absolue.json"));
}

// zv.pause() freezes updates and timers; zv.quit() ends the run cleanly long before --frames.
TEST_F(EngineRun, ScriptsPauseTheGameAndQuitIt) {
    struct Case {
        const char* name;
        const char* code;
    } cases[] = {
        {"pause", "zv.after(0.2, function() zv.log('minuterie') end)\n"
                  "function update(self) n = (n or 0) + 1 zv.log('image', n, zv.time() > 0) if n == 5 then zv.pause() end end"},
        {"quitte", "function update(self) n = (n or 0) + 1 zv.log('image', n) if n == 3 then zv.quit() end end"},
    };
    // Each case has a project folder of its own, with the same file names inside, so nothing from
    // one run reaches the other.
    for (const Case& c : cases) {
        const fs::path project = m_dir / c.name;
        ASSERT_TRUE(zv::writeTextFile(project / "assets" / "scripts" / "jeu.lua", c.code));
        ASSERT_TRUE(zv::writeTextFile(
            project / "assets" / "scenes" / "jeu.zvscene",
            R"({"format": "zorvan-scene", "version": 1, "entities": [{"name": "jeu", "uid": 1, "parent": 0, )"
            R"("components": {"Script": {"path": "scripts/jeu.lua"}}}]})"));
        ASSERT_TRUE(zv::writeTextFile(project / "assets" / "project.zvproject",
                                      R"({"name": "Jeu", "startScene": "scenes/jeu.zvscene"})"));
        // Of the 60 frames, the paused game uses five for updates and spends the others frozen,
        // which leaves the 0.2 second timer ample time to fire if it were still running.
        const RunResult r = run({"--project", project.string(), "--headless", "--frames", "60", "--size", "160x90"},
                                "XDG_DATA_HOME=" + quote((m_dir / "user").string()));
        EXPECT_EQ(r.exitCode, 0) << r.log;
        EXPECT_TRUE(contains(r.log, "Arrêt propre.")) << r.log;
        EXPECT_FALSE(contains(r.log, "ERREUR")) << r.log;
        // Made a std::string first, because == on two const char* would compare addresses and not
        // the text.
        if (std::string(c.name) == "pause") {
            // The script logs before it calls zv.pause(), so the fifth line still appears.
            EXPECT_TRUE(contains(r.log, "[lua] image  5  true")) << r.log;
            EXPECT_FALSE(contains(r.log, "[lua] image  6")) << "no update while paused\n" << r.log;
            EXPECT_FALSE(contains(r.log, "[lua] minuterie")) << "timers are frozen too\n" << r.log;
        } else {
            EXPECT_TRUE(contains(r.log, "[lua] image  3")) << r.log;
            // The check is on 5 and not on 4, so the quit asked for in the third update may take
            // one more frame to come into force.
            EXPECT_FALSE(contains(r.log, "[lua] image  5")) << "the run ended at the quit\n" << r.log;
        }
    }
}

}  // namespace
