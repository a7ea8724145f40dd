// Script save files in the player's "sauvegardes" folder.
#include <csignal>
#include <sys/wait.h>
#include <thread>

#include "script/LuaJson.h"
#include "script/ScriptTestSupport.h"

namespace zv::test {
namespace {

// Drives the zv save functions from Lua snippets and checks both what the script gets back and
// what lies on disk. Snippets go through runCode, which gives an empty string when the chunk
// succeeds, and leave their results in Lua globals that are read back as text. Files under saves()
// are compared byte for byte, or planted first to exercise loading. Where a refusal or warning
// matters, a LogCapture is opened before the calls that log. The last test forks, because a save
// cut short can only be observed by killing the process that writes it.
TEST_F(ScriptTest, SaveLoadHasAndDeleteRoundTrip) {
    start();
    // has_save and load get no name, yet they reach the save written as "partie". math.type shows
    // that 3 returns as an integer and 0.5 as a float.
    ASSERT_EQ(scripts->runCode(R"(
        r_saved = zv.save("partie", {scene = "niveaux/n2.zvscene", score = 3, vie = 0.5, nom = "Éloïse"})
        r_has = zv.has_save()
        local t = zv.load()
        r_load = t.scene .. " " .. math.type(t.score) .. " " .. math.type(t.vie) .. " " .. t.vie .. " " .. t.nom
    )"), "");
    EXPECT_EQ(global("r_saved"), "true");
    EXPECT_EQ(global("r_has"), "true");
    EXPECT_EQ(global("r_load"), "niveaux/n2.zvscene integer float 0.5 Éloïse");
    // The file has its keys sorted, whatever the order in the Lua table, which is what makes an
    // exact comparison possible.
    EXPECT_EQ(readFileToString(saves() / "partie.json"),
              "{\n  \"nom\": \"Éloïse\",\n  \"scene\": \"niveaux/n2.zvscene\",\n  \"score\": 3,\n  \"vie\": 0.5\n}");

    // select("#") counts returned values and so tells "no value" from nil. Deleting a save that
    // does not exist raises nothing.
    ASSERT_EQ(scripts->runCode(R"(
        r_count = select("#", zv.delete_save("partie"))
        r_has = zv.has_save("partie")
        r_again = select("#", zv.delete_save("jamais"))
        r_missing = select("#", zv.load("jamais"))
    )"), "");
    EXPECT_EQ(global("r_count"), "0");
    EXPECT_EQ(global("r_has"), "false");
    EXPECT_EQ(global("r_again"), "0");
    EXPECT_EQ(global("r_missing"), "0");
    EXPECT_FALSE(fs::exists(saves() / "partie.json"));
}

TEST_F(ScriptTest, SaveNamesAreCleanedAndNamesThatLeaveTheFolderRefused) {
    LogCapture log;
    start();
    // The left side is pasted into a Lua literal, so it is escaped twice: between x and y Lua sees
    // eight characters, each of which becomes one underscore. "a/b" and "a.b" end up in the same
    // file.
    const std::pair<const char*, const char*> cleaned[] = {
        {"niveau.2", "niveau_2.json"},
        {"a/b", "a_b.json"},
        {"a.b", "a_b.json"},
        {"", ".json"},
        {"x\\\"*:<>?\\\\|y", "x________y.json"},
        {"élan vital", "élan vital.json"},
    };
    for (const auto& [name, file] : cleaned) {
        SCOPED_TRACE(name);
        EXPECT_EQ(scripts->runCode(std::string("r = zv.save(\"") + name + "\", {1})"), "");
        EXPECT_EQ(global("r"), "true");
        EXPECT_TRUE(fs::exists(saves() / fs::path(file)));
    }
    // These are refused rather than cleaned: "a/b" becomes a_b, but "a/../../b" climbs out. Save
    // and has_save both give false and load gives no value, hence "falsefalse0".
    for (const char* name : {"../../etc/passwd", "/tmp/zv_absolu", "a/../../b", "..", "C:/Windows/x"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(scripts->runCode(std::string("r = tostring(zv.save('") + name + "', {1})) .. " +
                                   "tostring(zv.has_save('" + name + "')) .. select('#', zv.load('" + name + "'))"),
                  "");
        EXPECT_EQ(global("r"), "falsefalse0");
        EXPECT_TRUE(log.contains(std::string("Sauvegarde refusée : « ") + name + " »")) << log.text();
    }
    // Joining an absolute path to a folder with fs::path drops the folder, so an accepted name
    // would have written here.
    EXPECT_FALSE(fs::exists("/tmp/zv_absolu.json"));
    // A folder of the save's name counts as a save.
    fs::create_directories(saves() / "dossier.json");
    EXPECT_EQ(scripts->runCode("r = zv.has_save('dossier')"), "");
    EXPECT_EQ(global("r"), "true");
    // A wrong argument type raises a Lua error, while a refused name only gives false and a log
    // line.
    EXPECT_NE(scripts->runCode("zv.save('x', 5)").find("bad argument #2 to 'save' (table expected"),
              std::string::npos);
}

TEST_F(ScriptTest, SaveNameWithAZeroByteIsRefusedNotShortened) {
    LogCapture log;
    start();
    // "a" is what "a\0b" becomes when read as a C string. Its unchanged content at the end shows
    // that the refused calls did not reach it.
    ASSERT_EQ(scripts->runCode("zv.save('a', {kept = 1})"), "");
    ASSERT_EQ(scripts->runCode("r = tostring(zv.save('a\\0b', {lost = 1})) .. tostring(zv.has_save('a\\0b')) .. "
                               "select('#', zv.load('a\\0b')) zv.delete_save('a\\0b')"),
              "");
    EXPECT_EQ(global("r"), "falsefalse0");
    // One line for each of the four calls, with the zero byte written out as \0.
    EXPECT_EQ(log.count("Sauvegarde refusée : « a\\0b » n'est pas un nom de sauvegarde (octet nul)"), 4u) << log.text();
    EXPECT_FALSE(log.contains("Sauvegarde impossible")) << log.text();
    EXPECT_EQ(readFileToString(saves() / "a.json"), "{\n  \"kept\": 1\n}");
}

TEST_F(ScriptTest, SaveDeeperThanTheReaderTakesWarnsOnceWhenCut) {
    LogCapture log;
    start();
    fs::create_directories(saves());
    // Two levels past the limit for one file and exactly at the limit for the other, to pin the
    // boundary.
    const int levels = kJsonToLuaDepth + 2;
    ASSERT_TRUE(writeTextFile(saves() / "profond.json", std::string(levels, '[') + "1" + std::string(levels, ']')));
    ASSERT_TRUE(writeTextFile(saves() / "juste.json",
                              std::string(kJsonToLuaDepth, '[') + "1" + std::string(kJsonToLuaDepth, ']')));
    ASSERT_EQ(scripts->runCode("r = type(zv.load('profond')) .. type(zv.load('juste'))"), "");
    EXPECT_EQ(global("r"), "tabletable");
    const std::string line = "Sauvegarde tronquée à la lecture : " + pathToUtf8(saves() / "profond.json") + " dépasse " +
                             std::to_string(kJsonToLuaDepth) + " niveaux d'imbrication";
    EXPECT_EQ(log.count(line), 1u) << log.text();
    EXPECT_EQ(log.count("Sauvegarde tronquée"), 1u) << "a save within the limit reads whole\n" << log.text();
}

TEST_F(ScriptTest, DamagedSavesAreKeptAsideAndBadTextNeverReplacesASave) {
    LogCapture log;
    start();
    fs::create_directories(saves());
    ASSERT_TRUE(writeTextFile(saves() / "partie.json", "{\"scene\": \"a\", "));
    // Lua evaluates from left to right: load moves the damaged file aside first, so has_save then
    // finds nothing.
    ASSERT_EQ(scripts->runCode("r = select('#', zv.load()) .. tostring(zv.has_save())"), "");
    EXPECT_EQ(global("r"), "0false");
    EXPECT_EQ(readFileToString(saves() / "partie.json.bak"), "{\"scene\": \"a\", ");
    EXPECT_TRUE(log.contains("Sauvegarde illisible, conservée sous ")) << log.text();

    // Byte 0xFF cannot occur in UTF-8, so the second save fails and must leave the first one in
    // place.
    ASSERT_EQ(scripts->runCode("r = tostring(zv.save('partie', {n = 1})) .. tostring(zv.save('partie', {s = '\\xff'}))"),
              "");
    EXPECT_EQ(global("r"), "truefalse");
    EXPECT_TRUE(log.contains("Sauvegarde impossible : ")) << log.text();
    EXPECT_EQ(readFileToString(saves() / "partie.json"), "{\n  \"n\": 1\n}");
    EXPECT_EQ(readFileToString(saves() / "partie.json.bak"), "{\"scene\": \"a\", ");

    // Nested beyond reason: read without running out of stack, cut at the limit.
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    ASSERT_TRUE(writeTextFile(saves() / "profond.json", deep));
    ASSERT_EQ(scripts->runCode("r = type(zv.load('profond'))"), "");
    EXPECT_EQ(global("r"), "table");
}

TEST_F(ScriptTest, SaveWithoutAPlayerFolderFailsPlainly) {
    LogCapture log;
    // Built by hand instead of through start(), with a context that names only the world and the
    // assets.
    scripts = std::make_unique<ScriptSystem>(ScriptContext{.world = world, .assets = *assets});
    ASSERT_EQ(scripts->runCode("r = tostring(zv.save('partie', {1})) .. tostring(zv.has_save())"), "");
    EXPECT_EQ(global("r"), "falsefalse");
    EXPECT_TRUE(log.contains("Sauvegarde impossible : ")) << log.text();
}

TEST_F(ScriptTest, KilledWhileSavingOverAndOverLeavesAReadableSave) {
    ScriptLimits limits;
    // The child must loop until it is killed. If the budget ran out, it would reach _exit and fail
    // the WIFSIGNALED check.
    limits.instructionBudget = INT64_MAX;
    start(limits);
    const fs::path file = saves() / "partie.json";
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // Without this the wait below would end at once on the previous round's file.
        fs::remove(file);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            scripts->runCode(R"(
                local liste = {}
                for i = 1, 3000 do liste[i] = i * 0.5 end
                for tour = 1, 1e12 do zv.save("partie", {tour = tour, liste = liste}) end
            )");
            ::_exit(0);
        }
        for (int i = 0; i < 6000 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Waits 7, 20, 33 then 46 ms, so that the kill falls at different points of the writing.
        std::this_thread::sleep_for(std::chrono::milliseconds(7 + 13 * round));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        // With exceptions off, broken text parses to a discarded value instead of throwing.
        const nlohmann::json saved = nlohmann::json::parse(readFileToString(file), nullptr, false);
        ASSERT_FALSE(saved.is_discarded()) << "round " << round;
        EXPECT_GE(saved["tour"].get<int64_t>(), 1);
        EXPECT_EQ(saved["liste"].size(), 3000u);
    }
}

}  // namespace
}  // namespace zv::test
