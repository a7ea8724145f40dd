/*
 * Writes project files to a temporary folder, loads them into ProjectSettings and checks what is
 * kept, clamped, refused or written back. Loading fills two places: the settings object and the
 * process-wide collision layers, which saving reads again. A load that fails can also give a
 * refusal text, and saveProjectFile needs that same text later to decide whether the file on disk
 * may be written over. Most tests go through the fixture's loadText, which starts from a fresh
 * object each time.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "core/CollisionLayers.h"
#include "core/Files.h"
#include "core/JsonRead.h"
#include "core/ProjectSettings.h"
#include "support/LogCapture.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty project path in a folder named after the process id, so that test
// processes running side by side do not share files. The collision layers are global and load
// writes into them, so they are put back to their defaults both before and after each test;
// otherwise the masks of one test would show up in the next.
class ProjectFile : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zv_project_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        path = dir / "project.zvproject";
        collisionLayers() = CollisionLayers{};
    }
    void TearDown() override {
        fs::remove_all(dir);
        collisionLayers() = CollisionLayers{};
    }
    // Writes the text, loads it into a fresh object and returns that object even when the load
    // fails, so that callers can check that the defaults survived. The layers land in
    // collisionLayers() instead, which is why some callers ignore the result.
    ProjectSettings loadText(const std::string& text, bool expected = true) {
        EXPECT_TRUE(writeTextFile(path, text));
        ProjectSettings p;
        EXPECT_EQ(p.load(path), expected) << text;
        return p;
    }
    fs::path dir, path;
};

TEST_F(ProjectFile, MissingFileKeepsDefaultsSilently) {
    ProjectSettings p;
    // A missing file returns false just as a damaged one does; only the optional refusal text
    // tells them apart.
    EXPECT_FALSE(p.load(dir / "absent.zvproject"));
    EXPECT_FALSE(p.present);
    EXPECT_EQ(p.name, "Mon jeu");
}

TEST_F(ProjectFile, EmptyObjectGivesReaderDefaults) {
    const ProjectSettings p = loadText("{}");
    EXPECT_TRUE(p.present);
    EXPECT_EQ(p.name, "Mon jeu");
    EXPECT_EQ(p.version, "0.1.0");
    EXPECT_FALSE(p.startup.enabled);
    EXPECT_TRUE(p.startup.showZorvanSplash);
    // A file without a start-up block gets the default record with its buttons and actions,
    // whereas a ProjectSettings that was never loaded holds empty lists.
    EXPECT_EQ(p.startup.mainMenu.buttons.size(), 4u);
    EXPECT_EQ(p.startup.pauseMenu.buttons.size(), 4u);
    EXPECT_EQ(p.startup.loading.tips.size(), 2u);
    ASSERT_EQ(p.startup.actions.size(), 9u);
    EXPECT_EQ(p.startup.actions[2].label, "Aller à gauche");
    EXPECT_EQ(p.maxPlayers, 8u);
    EXPECT_EQ(p.port, 27960);
    EXPECT_TRUE(p.achievements.empty());
    EXPECT_TRUE(collisionLayers() == CollisionLayers{});
    EXPECT_EQ(collisionLayers().names[9], "Couche 9");
}

TEST_F(ProjectFile, ClampsAndRefusals) {
    // Numbers are brought into range: players 2 to 64, port 1024 to 65534, slots per address 1 to
    // 64. Port 80 becomes 1024 and 65535 becomes 65534. 1e300 has to be clamped while still a
    // floating-point number, since converting it to an integer first is undefined. A value of the
    // wrong type is not clamped but leaves the default, as in the last row.
    struct Case {
        const char* text;
        uint32_t players;
        uint16_t port;
        uint32_t perAddress;
    } cases[] = {
        {R"({"multiplayer": {"maxPlayers": 1, "port": 80, "maxPerAddress": 0}})", 2, 1024, 1},
        {R"({"multiplayer": {"maxPlayers": 100, "port": 65535, "maxPerAddress": 100}})", 64, 65534, 64},
        {R"({"multiplayer": {"maxPlayers": 1e300, "port": -5, "maxPerAddress": 2}})", 64, 1024, 2},
        {R"({"multiplayer": {"maxPlayers": "huit", "port": true}})", 8, 27960, 4},
    };
    for (const Case& c : cases) {
        const ProjectSettings p = loadText(c.text);
        EXPECT_EQ(p.maxPlayers, c.players) << c.text;
        EXPECT_EQ(p.port, c.port) << c.text;
        EXPECT_EQ(p.maxPerAddress, c.perAddress) << c.text;
    }
    // The slots per address are saved when set, and a default never adds the key.
    for (const uint32_t perAddress : {4u, 2u}) {
        ProjectSettings saved;
        saved.maxPerAddress = perAddress;
        ASSERT_TRUE(saved.save(path));
        // The key must be present exactly when the value differs from the default of 4; with 4 the
        // key is absent and the reader supplies the same number.
        EXPECT_EQ(readFileToString(path).find("maxPerAddress") != std::string::npos, perAddress != 4) << perAddress;
        EXPECT_EQ(loadText(readFileToString(path)).maxPerAddress, perAddress);
    }
    // A load writes over an existing object, so what the file does not give properly stays as it
    // was: a multiplayer block that is a number leaves 12 in place and does not bring back the
    // default of 8, and the load still succeeds.
    ProjectSettings kept;
    kept.maxPlayers = 12;
    ASSERT_TRUE(writeTextFile(path, R"({"multiplayer": 5})"));
    ASSERT_TRUE(kept.load(path));
    EXPECT_EQ(kept.maxPlayers, 12u);
}

TEST_F(ProjectFile, PathsOutsideTheAssetsAreRefused) {
    struct Case {
        const char* text;
        // True when the paths are refused, so that the values set before the load stay.
        bool kept;
    } cases[] = {
        {R"({"startScene": "../../etc/passwd", "icon": "/etc/shadow", "multiplayer": {"playerPrefab": "a/../../b"}})", true},
        {R"({"startScene": "C:\\jeu\\x.zvscene", "icon": "..\\icone.png", "multiplayer": {"playerPrefab": ".."}})", true},
        {R"({"startScene": "scenes/..x/a.zvscene", "icon": "ui/icône.png", "multiplayer": {"playerPrefab": "p/..j.zvprefab"}})", false},
    };
    // A path is refused when it is absolute, has a drive letter or climbs above its start:
    // "a/../../b" goes down one folder and up two. Backslashes count as separators too. The last
    // row must be accepted, because "..x" and "..j.zvprefab" are ordinary names that merely begin
    // with two dots, so a plain search for ".." would be wrong. A refused path costs only its own
    // key: the load still returns true.
    for (const Case& c : cases) {
        ASSERT_TRUE(writeTextFile(path, c.text));
        ProjectSettings p;
        p.startScene = "avant.zvscene";
        p.icon = "avant.png";
        p.playerPrefab = "avant.zvprefab";
        testing::internal::CaptureStdout();
        ASSERT_TRUE(p.load(path));
        const std::string console = testing::internal::GetCapturedStdout();
        SCOPED_TRACE(c.text);
        EXPECT_EQ(p.startScene == "avant.zvscene", c.kept);
        EXPECT_EQ(p.icon == "avant.png", c.kept);
        EXPECT_EQ(p.playerPrefab == "avant.zvprefab", c.kept);
        EXPECT_EQ(console.find("il sort du dossier des ressources") != std::string::npos, c.kept) << console;
    }
}

TEST_F(ProjectFile, DamagedFilesFallBackAndStayOnDisk) {
    // In turn: JSON cut off in the middle of a key, valid JSON that is not an object, an empty
    // file and control bytes.
    const char* damaged[] = {R"({"name": "Jeu", "startup": {"enab)", "[1, 2, 3]", "", "\x01\x02"};
    for (const char* text : damaged) {
        ProjectSettings p = loadText(text, false);
        EXPECT_FALSE(p.present);
        EXPECT_EQ(p.name, "Mon jeu");
        // Loading must not repair or rewrite the file; whatever the user could still rescue stays
        // there byte for byte.
        EXPECT_EQ(readFileToString(path), text);
    }
    // Wrong types never throw: each such key keeps its value.
    const ProjectSettings p = loadText(
        R"({"name": 5, "version": "2.0", "fullscreen": "oui", "startup": [], "achievements": {"x": 1},
            "collisionLayers": [7, {"name": 3, "mask": "tout"}, {"mask": 70000}, {"mask": -1}, {"name": "Eau", "mask": 3}]})");
    EXPECT_EQ(p.name, "Mon jeu");
    EXPECT_EQ(p.version, "2.0");
    EXPECT_FALSE(p.fullscreen);
    // The start-up block is an array here, so it is treated as absent and gives the nine default
    // actions.
    EXPECT_EQ(p.startup.actions.size(), 9u);
    EXPECT_EQ(collisionLayers().names[0], "Défaut");
    EXPECT_EQ(collisionLayers().masks[1], 0xFFFF);
    EXPECT_EQ(collisionLayers().masks[2], 0xFFFF) << "a mask past 16 bits is refused, not cut to 4464";
    EXPECT_EQ(collisionLayers().masks[3], 0xFFFF);
    EXPECT_EQ(collisionLayers().names[4], "Eau");
    EXPECT_EQ(collisionLayers().masks[4], 3);
}

TEST_F(ProjectFile, LoadSaysWhyAFileThatIsThereWasRefused) {
    // The two enclosing objects and the 300 arrays make 302 levels, past the limit of 256.
    const std::string deep = R"({"name": "Jeu", "startup": {"x": )" + std::string(300, '[') + std::string(300, ']') + "}}";
    std::string huge = R"({"name": "Jeu"})";
    // Valid JSON padded with spaces to one byte past 16 MiB, so that nothing but its size can be
    // the reason for the refusal.
    huge.resize((size_t{16} << 20) + 1, ' ');
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* refusal;  // "" for a file that may be written over
    } cases[] = {
        {"absent", [] {}, ""},
        {"empty", [&] { writeTextFile(path, ""); }, ""},
        {"garbage", [&] { writeTextFile(path, "\x01\xff{{"); }, "JSON invalide"},
        {"array", [&] { writeTextFile(path, "[1, 2]"); }, "pas un objet JSON"},
        {"300 levels", [&] { writeTextFile(path, deep); }, "plus de 256 niveaux d'imbrication"},
        {"past 16 Mio", [&] { writeTextFile(path, huge); }, "plus de 16777216 octets"},
        {"a folder", [&] { fs::create_directory(path); }, "lecture impossible"},
    };
    // The refusal starts as "avant" to prove that load sets it in each case. An absent or empty
    // file clears it although load returns false: there is nothing in it to lose, so a later save
    // may write there. The other rows leave a reason, and with it a file that must be protected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears whatever the previous row left, file or folder, so that the "absent" row really
        // finds nothing.
        fs::remove_all(path);
        c.make();
        ProjectSettings p;
        std::string refusal = "avant";
        EXPECT_FALSE(p.load(path, &refusal));
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(p.name, "Mon jeu");
    }
    fs::remove_all(path);
    writeTextFile(path, R"({"name": "Jeu"})");
    ProjectSettings p;
    std::string refusal = "avant";
    EXPECT_TRUE(p.load(path, &refusal));
    EXPECT_TRUE(refusal.empty());
}

// A file refused at load was written over with the defaults at the next save.
TEST_F(ProjectFile, ARefusedFileIsNeverWrittenOverUntilItReadsOrIsGone) {
    const std::string garbage = "\x01\xff{{";
    // The refusal left by load makes saveProjectFile look at the file again before it writes.
    // Still unreadable, it is left alone and the reason is updated to the present one. Readable
    // again, it is loaded in place of the project in memory, so the name "Éditeur" gives way to
    // "Réparé" and nothing is written. Gone, there is nothing to protect and the project is saved.
    struct Case {
        const char* name;
        std::function<void()> meanwhile;  // what the user did to the file since the load
        ProjectSave result;
        bool written;  // the file now holds the project in memory
        const char* refusal;
        const char* nameAfter;
    } cases[] = {
        {"left damaged", [] {}, ProjectSave::Refused, false, "JSON invalide", "Éditeur"},
        {"damaged otherwise",
         [&] { writeTextFile(path, "{\"a\": " + std::string(300, '[') + std::string(300, ']') + "}"); },
         ProjectSave::Refused, false, "plus de 256 niveaux d'imbrication", "Éditeur"},
        {"mended", [&] { writeTextFile(path, R"({"name": "Réparé", "version": "2.0"})"); }, ProjectSave::Reread,
         false, "", "Réparé"},
        {"removed", [&] { fs::remove(path); }, ProjectSave::Saved, true, "", "Éditeur"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeTextFile(path, garbage));
        ProjectSettings project;
        // The same string goes from load to saveProjectFile and on to the next save: it is the
        // only memory of the refusal.
        std::string refusal;
        EXPECT_FALSE(project.load(path, &refusal));
        ASSERT_EQ(refusal, "JSON invalide");
        project.name = "Éditeur";  // an edit over the defaults
        c.meanwhile();
        // Taken after the user's change, since the save must preserve the file as it now stands,
        // not as it was at load.
        const std::string before = fs::exists(path) ? readFileToString(path) : std::string();
        EXPECT_EQ(saveProjectFile(project, path, refusal), c.result);
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(project.name, c.nameAfter);
        if (c.written) {
            ProjectSettings back;
            ASSERT_TRUE(back.load(path));
            EXPECT_EQ(back.name, "Éditeur");
        } else {
            EXPECT_EQ(readFileToString(path), before) << "not a byte changed";
        }
        // The status line says why; once the refusal ended, the next save writes.
        EXPECT_EQ(projectSaveFailureText(c.result, refusal).empty(), c.result == ProjectSave::Saved);
        if (c.result == ProjectSave::Refused) {
            EXPECT_NE(projectSaveFailureText(c.result, refusal).find("(" + std::string(c.refusal) + ")"),
                      std::string::npos);
        }
        // Once cleared, by a save or a reread, the refusal no longer blocks the next save.
        if (refusal.empty()) {
            EXPECT_EQ(saveProjectFile(project, path, refusal), ProjectSave::Saved);
        }
    }
    // A file that was read at load is written as ever; a failed write says so.
    ProjectSettings project;
    std::string refusal;
    fs::remove_all(path);
    fs::create_directory(path);
    // With an empty refusal the save goes straight to writing, and the folder standing at that
    // path makes the write fail.
    EXPECT_EQ(saveProjectFile(project, path, refusal), ProjectSave::WriteFailed);
    EXPECT_EQ(projectSaveFailureText(ProjectSave::WriteFailed, refusal), "Impossible d'enregistrer le projet");
}

// Copying or walking a deeply nested member recursed until the stack ran out.
TEST_F(ProjectFile, DeeplyNestedValuesAreRefusedAsUnreadable) {
    const auto nested = [](size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    // 600,000 characters, well below the 16 MiB limit, so that depth is what gets the file
    // refused.
    const std::string deep = nested(300000);
    // A known block and an unknown member alike: the depth counts wherever it occurs, even in a
    // value nobody would read.
    for (const char* where : {"multiplayer", "startup", "inconnu"}) {
        const test::LogCapture capture;
        // In a fmt format string a doubled brace prints one brace; the two single pairs take the
        // member name and the nested text.
        const std::string text = fmt::format(R"({{"name": "Jeu", "{}": {{"x": {}}}}})", where, deep);
        const ProjectSettings p = loadText(text, false);
        EXPECT_FALSE(p.present) << where;
        EXPECT_EQ(p.name, "Mon jeu") << where;
        EXPECT_TRUE(capture.contains("Projet illisible")) << where;
    }
    // The limit leaves room for any real document.
    const ProjectSettings p = loadText(R"({"name": "Jeu", "startup": {"x": )" + nested(200) + "}}");
    EXPECT_EQ(p.name, "Jeu");
}

TEST_F(ProjectFile, LayersBeyondSixteenIgnoredAndMissingMaskIsFull) {
    std::string layers = "[";
    // Builds twenty layers L0 to L19, each with its own number as its mask; only the first sixteen
    // have a place, so L15 is the last one read.
    for (int i = 0; i < 20; ++i) layers += std::string(i ? "," : "") + "{\"name\": \"L" + std::to_string(i) + "\", \"mask\": " + std::to_string(i) + "}";
    layers += "]";
    loadText("{\"collisionLayers\": " + layers + "}");
    EXPECT_EQ(collisionLayers().names[15], "L15");
    EXPECT_EQ(collisionLayers().masks[15], 15);
    // The earlier load gave layer 0 the mask 0 and named layer 1 "L1". Neither survives: each load
    // starts again from the default layers, so a missing mask means 0xFFFF and a missing entry
    // means the default name.
    loadText(R"({"collisionLayers": [{"name": "Sol"}]})");
    EXPECT_EQ(collisionLayers().masks[0], 0xFFFF);
    EXPECT_EQ(collisionLayers().names[1], "Joueur");
}

TEST_F(ProjectFile, StartupBlockRules) {
    // An action without a name is dropped, and one without a label shows its name. Menu actions
    // are clamped to 0..10, so 42 becomes Join and -3 PlayFirstLevel, and a layout of 7 becomes 2.
    // Entries that are not strings are skipped in keys and tips. A colour needs exactly three
    // numbers: accent has two and keeps its default, text has three and is read.
    const ProjectSettings p = loadText(R"({"startup": {
        "enabled": true,
        "actions": [{"keys": ["space"]}, {"name": "sauter"}, {"name": "tir", "label": "Tir", "keys": ["mouse0", 4]}],
        "mainMenu": {"buttons": [{"action": 42}, {"action": -3}, {}]},
        "pauseMenu": {"buttons": []},
        "loading": {"tips": ["a", 3, "b"]},
        "style": {"layout": 7, "accent": [1, 0], "text": [0.5, 0.25, 1]}}})");
    const StartupSettings& s = p.startup;
    EXPECT_TRUE(s.enabled);
    ASSERT_EQ(s.actions.size(), 2u);
    EXPECT_EQ(s.actions[0].label, "sauter");
    EXPECT_TRUE(s.actions[0].keys.empty());
    EXPECT_EQ(s.actions[1].keys, std::vector<std::string>{"mouse0"});
    ASSERT_EQ(s.mainMenu.buttons.size(), 3u);
    EXPECT_EQ(s.mainMenu.buttons[0].action, MenuAction::Join);
    EXPECT_EQ(s.mainMenu.buttons[1].action, MenuAction::PlayFirstLevel);
    EXPECT_EQ(s.mainMenu.buttons[2].label, "Jouer");
    // An empty array is a choice and stays empty; only a missing list gets the default buttons, as
    // the last check of this test shows.
    EXPECT_TRUE(s.pauseMenu.buttons.empty());
    EXPECT_EQ(s.loading.tips, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(s.style.layout, 2);
    EXPECT_EQ(s.style.accent, (Vec3{0.33f, 0.62f, 1.0f}));
    EXPECT_EQ(s.style.text, (Vec3{0.5f, 0.25f, 1}));
    EXPECT_TRUE(loadText(R"({"startup": {"actions": []}})").startup.actions.empty());
    EXPECT_STREQ(menuActionName(9), "Héberger une partie (multijoueur)");
    // The last action is 10, so 11 has no name.
    EXPECT_STREQ(menuActionName(11), "?");
    // Tips given as a plain string count as an empty list: neither one tip nor the two default
    // ones.
    EXPECT_EQ(loadText(R"({"startup": {"loading": {"tips": "une astuce"}}})").startup.loading.tips.size(), 0u);
    EXPECT_EQ(loadText(R"({"startup": {"enabled": true}})").startup.mainMenu.buttons.size(), 4u);
}

TEST_F(ProjectFile, StartupWrongKindsKeepDefaults) {
    // Values of the wrong kind do not all fare alike. A list entry that is not an object still
    // becomes a default splash or button, so the counts are kept, but an action without a usable
    // name disappears. A whole block of the wrong kind, like pauseMenu here, falls back to its
    // default record, and a single value keeps its default: 2.5 seconds, 0.5 for the fade, audio
    // on.
    const StartupSettings s = loadText(R"({"startup": {
        "enabled": "oui", "splashes": [3, {"seconds": "long"}], "mainMenu": {"title": {}, "buttons": [7]},
        "pauseMenu": [], "style": {"layout": "centre", "accent": [1, 2, 3, 4]}, "actions": [5, {"name": 6}],
        "settings": {"audio": 0}, "fadeSeconds": null}})").startup;
    EXPECT_FALSE(s.enabled);
    ASSERT_EQ(s.splashes.size(), 2u);
    EXPECT_FLOAT_EQ(s.splashes[1].seconds, 2.5f);
    EXPECT_TRUE(s.mainMenu.title.empty());
    ASSERT_EQ(s.mainMenu.buttons.size(), 1u);
    EXPECT_EQ(s.mainMenu.buttons[0].label, "Jouer");
    EXPECT_EQ(s.pauseMenu.buttons.size(), 4u);
    EXPECT_EQ(s.pauseMenu.title, "Pause");
    EXPECT_EQ(s.style.layout, 0);
    // Four components are refused just as two are.
    EXPECT_EQ(s.style.accent, (Vec3{0.33f, 0.62f, 1.0f}));
    EXPECT_TRUE(s.actions.empty());
    EXPECT_TRUE(s.settings.audio);
    EXPECT_FLOAT_EQ(s.fadeSeconds, 0.5f);
}

// Out of range or not whole, an enumeration is brought into range as before,
// but with a warning, as a value of the wrong kind gets one.
TEST_F(ProjectFile, StartupEnumerationsOutOfRangeWarn) {
    // A number such as 2.0 counts as whole and gives no warning. The limits must be compared
    // before narrowing: 18446744073709551615 turned into a signed 64-bit number would be -1 and
    // end at 0 instead of 10. Fractions are cut towards zero, so 2.5 gives 2, and -0.5 gives 0 and
    // is reported as not whole, not as out of range.
    struct Case {
        const char* style;
        const char* button;
        uint8_t layout;
        MenuAction action;
        const char* warning;  // null: none
    } cases[] = {
        {R"({"layout": 1})", R"({"action": 3})", 1, MenuAction::Settings, nullptr},
        {R"({"layout": 2.0})", R"({"action": 10})", 2, MenuAction::Join, nullptr},
        {R"({})", R"({"action": 1e308})", 0, MenuAction::Join, "Projet : « action » hors limites (0..10), ramené à 10"},
        {R"({})", R"({"action": -1})", 0, MenuAction::PlayFirstLevel, "Projet : « action » hors limites (0..10), ramené à 0"},
        {R"({})", R"({"action": 18446744073709551615})", 0, MenuAction::Join,
         "Projet : « action » hors limites (0..10), ramené à 10"},
        {R"({})", R"({"action": 2.5})", 0, MenuAction::OpenScene, "Projet : « action » n'est pas un entier, ramené à 2"},
        {R"({"layout": 5})", R"({})", 2, MenuAction::PlayFirstLevel, "Projet : « layout » hors limites (0..2), ramené à 2"},
        {R"({"layout": -7})", R"({})", 0, MenuAction::PlayFirstLevel, "Projet : « layout » hors limites (0..2), ramené à 0"},
        {R"({"layout": -0.5})", R"({})", 0, MenuAction::PlayFirstLevel, "Projet : « layout » n'est pas un entier, ramené à 0"},
    };
    for (const Case& c : cases) {
        const std::string text =
            fmt::format(R"({{"startup": {{"style": {}, "mainMenu": {{"buttons": [{}]}}}}}})", c.style, c.button);
        SCOPED_TRACE(text);
        // The capture must exist before the load, which is what logs the warning.
        const test::LogCapture log;
        const StartupSettings s = loadText(text).startup;
        EXPECT_EQ(s.style.layout, c.layout);
        ASSERT_EQ(s.mainMenu.buttons.size(), 1u);
        EXPECT_EQ(s.mainMenu.buttons[0].action, c.action);
        // Exactly one full line is expected, so a value reported twice fails as well. The two
        // spaces come from the level name, padded to five characters, and the separator after it.
        if (c.warning) EXPECT_EQ(log.count(std::string("warn  ") + c.warning + "\n"), 1u) << log.text();
        else EXPECT_EQ(log.count("Projet"), 0u) << log.text();
    }
}

// A project saved, read and saved again must come out byte for byte the same,
// whatever the start-up record holds.
TEST_F(ProjectFile, StartupRecordRoundTripsByteIdentically) {
    // Moves the record away from its defaults, with quotes, accents, line breaks and empty entries
    // among the texts. Values such as 0.1f have no exact binary form, so the number written must
    // read back as the same float, or the second save could differ from the first.
    StartupSettings changed = defaultStartupSettings();
    changed.enabled = false;
    changed.splashes = {{"logos/studio.png", "Studio Ours", 3.25f, {0.1f, 0.2f, 0.3f}, 0.6f}, {}};
    changed.showZorvanSplash = false;
    changed.introScene = "scenes/intro.zvscene";
    changed.introSkippable = false;
    changed.firstLevel = "scenes/niveau1.zvscene";
    changed.mainMenu = {false, "Titre « x »", "Sous-titre", "logo.png", "fond.png", "scenes/menu.zvscene",
                        "musique/menu.ogg", {{"Ouvrir", MenuAction::OpenScene, "scenes/b.zvscene"},
                                             {"Lua", MenuAction::LuaFunction, "ma_fonction"}}, "© 2026"};
    changed.pauseMenu = {false, "Arrêt", {{"Rejoindre", MenuAction::Join, ""}}};
    changed.loading = {"chargement.png", "Patientez…", 1.75f, {"Astuce 1", "Astuce \"2\""}};
    changed.style = {2, {0.9f, 0.1f, 0.2f}, {0.7f, 0.7f, 0.6f}, 0.8f, 1.3f, "survol.wav", "clic.wav", "police.ttf"};
    changed.credits = "Programmation : Moi\nSon : Toi";
    changed.settings = {false, true, false};
    changed.fadeSeconds = 0.1f;
    changed.actions = {{"ouvrir", "Ouvrir la porte", {"f", "pad_y"}}, {"vide", "Vide", {}}};

    // The empty record, the default one and the changed one: lists that are empty, filled by
    // default and filled by hand each have to survive.
    const StartupSettings records[] = {StartupSettings{}, defaultStartupSettings(), changed};
    for (const StartupSettings& record : records) {
        ProjectSettings p;
        p.startup = record;
        ASSERT_TRUE(p.save(path));
        // Read before the second save, which goes to the same path and replaces the text.
        const std::string first = readFileToString(path);
        ProjectSettings back;
        ASSERT_TRUE(back.load(path));
        ASSERT_TRUE(back.save(path));
        EXPECT_EQ(readFileToString(path), first);
        // Identical bytes alone would not show a value that is lost on the way out, so a few
        // fields are compared with the record itself.
        EXPECT_EQ(back.startup.enabled, record.enabled);
        EXPECT_EQ(back.startup.actions.size(), record.actions.size());
        EXPECT_EQ(back.startup.mainMenu.buttons.size(), record.mainMenu.buttons.size());
        EXPECT_EQ(back.startup.loading.tips, record.loading.tips);
    }
    // The initial record writes empty arrays, which read back as empty, not as the defaults.
    ProjectSettings initial;
    ASSERT_TRUE(initial.save(path));
    ProjectSettings back;
    ASSERT_TRUE(back.load(path));
    EXPECT_TRUE(back.startup.mainMenu.buttons.empty());
    EXPECT_TRUE(back.startup.actions.empty());
    // An unknown name gives null, so callers must test the result before using it.
    EXPECT_EQ(back.startup.findAction("sauter"), nullptr);
    back.startup = defaultStartupSettings();
    ASSERT_NE(back.startup.findAction("sauter"), nullptr);
    EXPECT_EQ(back.startup.findAction("sauter")->keys, (std::vector<std::string>{"space", "pad_a"}));
}

TEST_F(ProjectFile, SaveRoundTripAndOptionalKeys) {
    ProjectSettings p;
    p.name = "Forêt d'Émeraude";
    p.startup = defaultStartupSettings();
    p.startup.splashes.push_back({"logo.png", "Studio", 3.0f, {0.1f, 0.2f, 0.3f}, 0.5f});
    // Empty on purpose: the list must come back empty, not as the two default tips.
    p.startup.loading.tips.clear();
    p.maxPlayers = 16;
    ASSERT_TRUE(p.save(path));
    std::string text = readFileToString(path);
    // Layers still at their defaults and an empty list of achievements leave no key in the file.
    EXPECT_EQ(text.find("collisionLayers"), std::string::npos);
    EXPECT_EQ(text.find("achievements"), std::string::npos);
    EXPECT_NE(text.find("Forêt d'Émeraude"), std::string::npos);  // UTF-8, not escaped
    EXPECT_EQ(text.back(), '\n');
    EXPECT_LT(text.find("\"company\""), text.find("\"name\""));  // sorted keys

    ProjectSettings back;
    ASSERT_TRUE(back.load(path));
    // Compares the two records through their written form, which covers whatever
    // writeStartupSettings puts out.
    EXPECT_EQ(writeStartupSettings(back.startup), writeStartupSettings(p.startup));
    EXPECT_EQ(back.name, p.name);
    EXPECT_EQ(back.maxPlayers, 16u);

    back.achievements.push_back({"a1", "Premier pas", "Marcher", "", true, 0});
    // Set on the global layers, not on the settings object: save picks them up from there, and
    // writes the key now that one mask differs from its default.
    collisionLayers().masks[3] = 0x00FF;
    ASSERT_TRUE(back.save(path));
    text = readFileToString(path);
    EXPECT_NE(text.find("\"hidden\": true"), std::string::npos);
    // Optional again: no "goal" key is written for this achievement.
    EXPECT_EQ(text.find("\"goal\""), std::string::npos);
    ProjectSettings again;
    // Without this reset the mask would still be in memory, and the check would pass even if the
    // file had lost it.
    collisionLayers() = CollisionLayers{};
    ASSERT_TRUE(again.load(path));
    EXPECT_EQ(collisionLayers().masks[3], 0x00FF);
    ASSERT_EQ(again.achievements.size(), 1u);
    EXPECT_TRUE(again.achievements[0].hidden);
}

}  // namespace
}  // namespace zv
