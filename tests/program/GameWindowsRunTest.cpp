// The start-up and menus window and the achievements window in the real
// editor: opened from "Fichier", driven by replayed clicks at the places the
// run's own text log gives, read back from the project file after each run.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Files.h"
#include "program/RunSupport.h"

namespace {

using namespace zv::testing;
using json = nlohmann::json;
using Place = std::pair<int, int>;

std::string at(int frame, const char* what, Place p, int dx = 8, int dy = 7) {
    return std::to_string(frame) + ":" + what + ":" + std::to_string(p.first + dx) + ":" + std::to_string(p.second + dy);
}
std::string clickOn(int frame, Place p, int dx = 8, int dy = 7) { return at(frame, "click", p, dx, dy); }
// The pointer there first, the button down a frame later: tabs and text fields
// take a press only where the pointer already was.
std::string tap(int frame, Place p, int dx = 8, int dy = 7) {
    return at(frame, "move", p, dx, dy) + "," + std::to_string(frame + 1) + ":down:mouse0," +
           std::to_string(frame + 2) + ":up:mouse0";
}

json readJson(const fs::path& file) { return json::parse(zv::readFileToString(file), nullptr, false); }

std::vector<std::string> labels(const json& buttons) {
    std::vector<std::string> out;
    for (const json& b : buttons) out.push_back(b.value("label", ""));
    return out;
}

class GameWindowsRun : public EngineRun {
protected:
    void SetUp() override {
        EngineRun::SetUp();
        m_project = m_dir / "projet";
        fs::copy(kSample, m_project, fs::copy_options::recursive);
        m_file = m_project / "assets" / "project.zvproject";
        fs::create_directories(m_dir / "donnees");
        // The panels fold into the bottom right corner; the two windows sit where the rows are read.
        std::string layout = foldedWindows({"Hiérarchie", "Inspecteur", "Ressources", "Rendu", "Statistiques"});
        layout += "[Window][Démarrage et menus du jeu]\nPos=100,30\nSize=1000,860\n";
        layout += "[Window][Succès du jeu]\nPos=100,30\nSize=640,700\n";
        zv::writeTextFile(m_dir / "zorvan_editor.ini", layout);
    }
    // The project file with these members replaced.
    void editProject(const json& members) {
        json project = readJson(m_file);
        for (const auto& [key, value] : members.items()) project[key] = value;
        ASSERT_TRUE(zv::writeTextFile(m_file, project.dump(2)));
    }
    RunResult runEditor(const std::string& keys, int frames, const std::string& prefix = "") {
        const fs::path shot = m_dir / "shot.png";
        return run({"--project", m_project.string(), "--headless", "--editor", "--mute", "--frames",
                    std::to_string(frames), "--size", "1600x900", "--screenshot", shot.string()},
                   "ZV_TEST_TEXTS=1 XDG_DATA_HOME=" + quote((m_dir / "donnees").string()) +
                       " ZV_TEST_KEYS=" + quote(keys) + " " + prefix);
    }
    // The assets folder, where the project file lives, made read-only for the run; root
    // passes over folder modes, so the run then goes on as nobody.
    std::string readOnlyProject() {
        ::chmod((m_project / "assets").c_str(), 0555);
        if (::geteuid() != 0) return "";
        fs::create_directories(m_dir / "maison");
        // Nobody writes the log, the screenshot and its home, and reads the rest.
        for (const auto& entry : fs::recursive_directory_iterator(m_dir)) {
            if (entry.path() == m_project / "assets") continue;
            const bool runnable = entry.is_directory() || entry.path() == m_dir / "zorvan";
            ::chmod(entry.path().c_str(), runnable ? 0777 : 0666);
        }
        ::chmod(m_dir.c_str(), 0777);
        return "HOME=" + quote((m_dir / "maison").string()) + " setpriv --reuid=65534 --regid=65534 --clear-groups";
    }
    Place place(const RunResult& r, const std::string& text, TextMatch match = TextMatch::Whole) {
        const Place p = textAt(r.log, text, match);
        EXPECT_GE(p.first, 0) << text << " never drawn";
        return p;
    }
    // Keys choosing "Fichier" › row from frame 2; the window is open from frame 6.
    std::string open(const std::string& row) {
        if (m_fileMenu.log.empty()) {
            m_bar = runEditor("", 3);
            m_fileMenu = runEditor(clickOn(2, place(m_bar, "Fichier")), 6);
        }
        return clickOn(2, place(m_bar, "Fichier")) + "," + clickOn(4, place(m_fileMenu, row, TextMatch::Label));
    }

    fs::path m_project, m_file;
    RunResult m_bar, m_fileMenu;
};

const json kThreeCommands = json::array({{{"name", "nager"}, {"label", "Nager"}, {"keys", {"n"}}},
                                          {{"name", "plonger"}, {"label", "Plonger"}, {"keys", json::array()}},
                                          {{"name", "voler"}, {"label", "Voler"}, {"keys", {"v", "pad_y"}}}});

TEST_F(GameWindowsRun, ReadyMadeMenuKeepsTheCommandsAndReachesTheFileOnlyWhenSaved) {
    editProject({{"startup", {{"enabled", false}, {"actions", kThreeCommands}}}});
    const std::string original = zv::readFileToString(m_file);
    const std::string opened = open("Démarrage et menus du jeu…");

    // Looked at, then closed by its box: the file stays as it was.
    const RunResult look = runEditor(opened + ",9:click:1088:40", 12);
    ASSERT_EQ(look.exitCode, 0) << look.log;
    EXPECT_EQ(zv::readFileToString(m_file), original);
    const Place ready = place(look, "Activer avec un menu prêt à l'emploi (Jouer, Paramètres, Crédits, Quitter)");
    // With the block on, the help and this button go: "Enregistrer" moves up to the help's line.
    const Place help = place(look, "Désactivé : le jeu exporté", TextMatch::Prefix);
    EXPECT_LT(help.second, ready.second);

    const std::string keys = opened + "," + clickOn(7, ready) + "," + clickOn(10, help, 8, 9);
    const RunResult saved = runEditor(keys, 14);
    ASSERT_EQ(saved.exitCode, 0) << saved.log;
    EXPECT_GE(textAt(saved.log, "Projet enregistré").first, 0);
    const json startup = readJson(m_file)["startup"];
    EXPECT_EQ(startup["enabled"], true);
    EXPECT_EQ(labels(startup["mainMenu"]["buttons"]),
              (std::vector<std::string>{"Jouer", "Paramètres", "Crédits", "Quitter"}));
    EXPECT_EQ(labels(startup["pauseMenu"]["buttons"]),
              (std::vector<std::string>{"Reprendre", "Paramètres", "Menu principal", "Quitter"}));
    EXPECT_EQ(startup["actions"], kThreeCommands);

    editProject({{"startup", {{"enabled", false}}}});
    const RunResult defaults = runEditor(keys, 14);
    ASSERT_EQ(defaults.exitCode, 0) << defaults.log;
    const json actions = readJson(m_file)["startup"]["actions"];
    ASSERT_EQ(actions.size(), 9u);
    EXPECT_EQ(actions[0]["name"], "avancer");
    EXPECT_EQ(actions[8]["name"], "viser");

    // A project folder that takes no file: the failure shows, the file is as it was.
    editProject({{"startup", {{"enabled", false}, {"actions", kThreeCommands}}}});
    const std::string before = zv::readFileToString(m_file);
    const RunResult refused = runEditor(keys, 14, readOnlyProject());
    ASSERT_EQ(refused.exitCode, 0) << refused.log;
    EXPECT_GE(textAt(refused.log, "Impossible d'enregistrer le projet").first, 0) << refused.log;
    EXPECT_EQ(textAt(refused.log, "Projet enregistré").first, -1);
    EXPECT_EQ(zv::readFileToString(m_file), before);
}

TEST_F(GameWindowsRun, TypedKeysAndTipsAreStoredSplitAndTryingTheGameStartsIt) {
    json startup = {{"enabled", true},
                    {"loading", {{"tips", json::array()}}},
                    {"actions", json::array({{{"name", "nager"}, {"label", "Nager"}, {"keys", {"touche_n"}}}})}};
    editProject({{"startup", startup}});
    const std::string opened = open("Démarrage et menus du jeu…");
    const RunResult tabs = runEditor(opened, 9);
    ASSERT_EQ(tabs.exitCode, 0) << tabs.log;
    // "Enregistrer" starts the line "▶ Essayer tout le jeu" ends; the menu's row of that name is logged first.
    const Place tryGame = place(tabs, "▶ Essayer tout le jeu");
    const Place save = {tryGame.first - 100, tryGame.second};
    const Place commandsTab = place(tabs, "Paramètres et commandes");
    const Place loadingTab = place(tabs, "Chargement");
    // The tab bar shows its tabs from its second frame; the clicks leave it a few.
    const RunResult commands = runEditor(opened + "," + tap(10, commandsTab), 15);
    const RunResult loading = runEditor(opened + "," + tap(10, loadingTab), 15);
    const Place keysField = place(commands, "touche_n");
    const Place tipsTitle = place(loading, "Astuces (une par ligne, tirées au hasard)");

    std::string keys = opened + "," + tap(10, commandsTab) + "," + tap(14, keysField) + ",18:ctrl+a," +
                       "20:text: space \\, pad_a \\,\\,,22:enter," + tap(24, loadingTab) + "," +
                       tap(28, tipsTitle, 20, 30) + ",32:text:un,34:enter,36:enter,38:text:deux," + tap(40, save);
    const RunResult typed = runEditor(keys, 45);
    ASSERT_EQ(typed.exitCode, 0) << typed.log;
    const json saved = readJson(m_file)["startup"];
    EXPECT_EQ(saved["actions"][0]["keys"], json({"space", "pad_a"}));
    EXPECT_EQ(saved["loading"]["tips"], json({"un", "deux"}));

    const RunResult tried = runEditor(opened + "," + clickOn(9, tryGame), 18);
    ASSERT_EQ(tried.exitCode, 0) << tried.log;
    const size_t started = tried.log.find("▶ Lecture (tout le jeu)");
    ASSERT_NE(started, std::string::npos) << tried.log;
    EXPECT_NE(tried.log.find(" : ZORVAN\n", started), std::string::npos) << "the engine's splash comes first";
}

TEST_F(GameWindowsRun, MainMenuButtonsStopAtSixteen) {
    json buttons = json::array();
    for (int i = 0; i < 15; ++i) buttons.push_back({{"label", "B" + std::to_string(i)}, {"action", 7}, {"target", ""}});
    editProject({{"startup", {{"enabled", true}, {"mainMenu", {{"buttons", buttons}}}}}});
    const std::string opened = open("Démarrage et menus du jeu…");
    const RunResult tabs = runEditor(opened, 9);
    ASSERT_EQ(tabs.exitCode, 0) << tabs.log;
    const Place tryGame = place(tabs, "▶ Essayer tout le jeu");
    // The tab, scrolled down to the end of the button list.
    const std::string menuTab = opened + "," + tap(10, place(tabs, "Menu principal")) + ",13:move:500:600,14:wheel:-30";
    const RunResult fifteen = runEditor(menuTab, 18);
    ASSERT_EQ(fifteen.exitCode, 0) << fifteen.log;
    const RunResult added =
        runEditor(menuTab + "," + tap(17, place(fifteen, "+ Ajouter un bouton")) + ",21:move:500:600,22:wheel:+30," +
                      tap(25, {tryGame.first - 100, tryGame.second}),
                  30);
    ASSERT_EQ(added.exitCode, 0) << added.log;
    const json saved = readJson(m_file)["startup"]["mainMenu"]["buttons"];
    ASSERT_EQ(saved.size(), 16u);
    EXPECT_EQ(saved[15]["label"], "Nouveau");
    EXPECT_EQ(saved[15]["action"], 0);

    const RunResult sixteen = runEditor(menuTab, 18);
    ASSERT_EQ(sixteen.exitCode, 0) << sixteen.log;
    EXPECT_GE(textAt(sixteen.log, "Nouveau").first, 0) << "the tab is shown";
    EXPECT_EQ(textAt(sixteen.log, "+ Ajouter un bouton").first, -1);
}

TEST_F(GameWindowsRun, AchievementsAreWrittenAtEachChangeWithDistinctIds) {
    const std::string opened = open("Succès du jeu…");
    const auto achievements = [&] { return readJson(m_file)["achievements"]; };
    // Each step reads where "+ Succès" stands now, then clicks it.
    const auto add = [&] {
        const RunResult look = runEditor(opened, 8);
        ASSERT_EQ(look.exitCode, 0) << look.log;
        const RunResult r = runEditor(opened + "," + clickOn(7, place(look, "+ Succès")), 10);
        ASSERT_EQ(r.exitCode, 0) << r.log;
    };
    add();
    ASSERT_EQ(achievements().size(), 1u);
    EXPECT_EQ(achievements()[0]["id"], "succes_1") << "in the file without a save";
    add();
    ASSERT_EQ(achievements().size(), 2u);
    EXPECT_EQ(achievements()[1]["id"], "succes_2");

    // "−3" steps are stored as none.
    json list = achievements();
    list[0]["goal"] = 4;
    editProject({{"achievements", list}});
    const RunResult look = runEditor(opened, 8);
    const Place goal = place(look, "4");
    const Place firstHeader = place(look, "Nouveau succès  (succes_1)");
    const RunResult steps = runEditor(opened + "," + clickOn(7, goal) + ",9:ctrl+a,11:text:-3,13:enter", 16);
    ASSERT_EQ(steps.exitCode, 0) << steps.log;
    EXPECT_FALSE(achievements()[0].contains("goal")) << "none: the file leaves out a goal of 0";

    // The first removed by its header's close box, then one added: no id twice.
    const RunResult removed = runEditor(opened + "," + clickOn(7, {100 + 640 - 8 - 4 - 16, firstHeader.second}, 8, 7), 10);
    ASSERT_EQ(removed.exitCode, 0) << removed.log;
    ASSERT_EQ(achievements().size(), 1u);
    EXPECT_EQ(achievements()[0]["id"], "succes_2");
    add();
    ASSERT_EQ(achievements().size(), 2u);
    EXPECT_NE(achievements()[1]["id"], "succes_2");
    EXPECT_EQ(achievements()[1]["id"], "succes_3");

    // A project folder that takes no file: the failure shows, the file is as it was.
    const std::string before = zv::readFileToString(m_file);
    const RunResult again = runEditor(opened, 8);
    const std::string prefix = readOnlyProject();
    const RunResult refused = runEditor(opened + "," + clickOn(7, place(again, "+ Succès")), 10, prefix);
    ASSERT_EQ(refused.exitCode, 0) << refused.log;
    EXPECT_GE(textAt(refused.log, "Impossible d'enregistrer le projet").first, 0) << refused.log;
    EXPECT_EQ(zv::readFileToString(m_file), before);
}

TEST_F(GameWindowsRun, TryingAnUnlockInPlayWritesThePlayersProgress) {
    editProject({{"achievements", json::array({{{"id", "premier"}, {"name", "Premier pas"}, {"goal", 0}}})}});
    const std::string opened = open("Succès du jeu…");
    const Place play = place(m_bar, "▶ Jouer");
    // F1 brings the windows, folded in play, over the game.
    const std::string playing = opened + "," + clickOn(7, play) + ",9:f1";
    const RunResult look = runEditor(playing, 12);
    ASSERT_EQ(look.exitCode, 0) << look.log;
    const RunResult r = runEditor(playing + "," + clickOn(11, place(look, "Débloquer (essai)")), 15);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    bool written = false;
    for (const auto& entry : fs::recursive_directory_iterator(m_dir / "donnees"))
        if (entry.path().filename() == "succes.json")
            written = contains(zv::readFileToString(entry.path()), "premier");
    EXPECT_TRUE(written) << r.log;
}

}  // namespace
