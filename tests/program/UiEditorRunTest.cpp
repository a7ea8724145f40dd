// The UI document editor in the real executable: "Créer" from its "Écran"
// menu and the refusal of an existing screen, by replayed clicks at the
// places the run's text log gives, read back from the written file.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "core/Files.h"
#include "program/RunSupport.h"

namespace {

using namespace zv::testing;
using json = nlohmann::json;
using Place = std::pair<int, int>;

std::string event(int frame, const char* what, Place p) {
    return std::to_string(frame) + ":" + what + ":" + std::to_string(p.first + 8) + ":" + std::to_string(p.second + 7);
}

class UiEditorRun : public EngineRun {
protected:
    void SetUp() override {
        EngineRun::SetUp();
        m_project = m_dir / "projet";
        fs::copy(kSample, m_project, fs::copy_options::recursive);
        fs::remove(m_project / "assets" / "ui" / "hud.zvui");
        m_hud = m_project / "assets" / "ui" / "hud.zvui";
    }
    RunResult runEditor(const std::string& keys, int frames) {
        std::string layout;
        for (const char* window : {"Hiérarchie", "Inspecteur", "Ressources"})
            layout += std::string("[Window][") + window + "]\nPos=1380,860\nSize=200,30\nCollapsed=1\n";
        zv::writeTextFile(m_dir / "zorvan_editor.ini", layout);
        return run({"--project", m_project.string(), "--headless", "--editor", "--mute", "--frames",
                    std::to_string(frames), "--size", "1600x900"},
                   " ZV_TEST_TEXTS=1 ZV_TEST_KEYS=" + quote(keys));
    }
    // A run from a project without the screen, so that each run's "Créer" makes it anew.
    RunResult freshRun(const std::string& keys, int frames) {
        fs::remove(m_hud);
        return runEditor(keys, frames);
    }
    static Place at(const RunResult& r, const std::string& text, int minY = 0) {
        const Place p = textAt(r.log, text, TextMatch::Whole, minY);
        EXPECT_GE(p.first, 0) << "not drawn: " << text;
        return p;
    }
    // The clicks that open the window and its "Écran" menu, from frame 2 on; the next free frame comes back.
    int openScreenMenu(std::string& keys) {
        const RunResult bar = runEditor("", 3);
        const Place file = at(bar, "Fichier");
        const RunResult menu = runEditor(event(2, "click", file), 6);
        const Place item = at(menu, "Interface du jeu (HUD, menus)…");
        keys = event(2, "click", file) + "," + event(4, "click", item);
        const RunResult window = runEditor(keys, 8);
        const Place title = at(window, "Interface du jeu", 30);
        m_screen = at(window, "Écran", title.second + 1);
        keys += "," + event(6, "click", m_screen);
        return 9;
    }

    // The place of "Créer" in the open "Écran" menu: the combo shows the start of the HUD template's
    // label, and the button, whose text the main menu's own "Créer" logged already, is one row under it.
    Place createButton(const std::string& keys, int next) {
        const RunResult menu = runEditor(keys, next + 2);
        const Place combo = textAt(menu.log, "HUD (vie, score, munitions", TextMatch::Prefix, m_screen.second + 1);
        EXPECT_GE(combo.first, 0) << "the HUD template is the start";
        const Place name = at(menu, "Nom", m_screen.second + 1);
        return {combo.first, combo.second + (combo.second - name.second)};
    }
    // "ui/hud.zvui" made from the HUD template and the menu closed; the next free frame comes back.
    int createHud(std::string& keys) {
        const int next = openScreenMenu(keys);
        keys += "," + event(next, "click", createButton(keys, next)) + "," + std::to_string(next + 3) + ":escape";
        return next + 5;
    }

    fs::path m_project, m_hud;
    Place m_screen;
};

TEST_F(UiEditorRun, CreateWritesTheTemplateAndRefusesToOverwriteIt) {
    std::string keys;
    const int next = openScreenMenu(keys);
    const Place create = createButton(keys, next);

    const RunResult once = runEditor(keys + "," + event(next, "click", create), next + 4);
    ASSERT_TRUE(fs::is_regular_file(m_hud)) << once.log;
    const std::string first = zv::readFileToString(m_hud);
    const json doc = json::parse(first, nullptr, false);
    ASSERT_FALSE(doc.is_discarded());
    EXPECT_EQ(first, doc.dump(2)) << "written with an indentation of 2";
    EXPECT_TRUE(doc["root"].contains("children"));
    EXPECT_GE(textAt(once.log, "Interface enregistrée : ui/hud.zvui").first, 0);

    // The menu stays open after "Créer": a second click on it.
    const RunResult twice =
        runEditor(keys + "," + event(next, "click", create) + "," + event(next + 3, "click", create), next + 6);
    EXPECT_EQ(zv::readFileToString(m_hud), first) << "the finished screen is left as it was";
    EXPECT_GE(textAt(twice.log, "Écran déjà existant : ui/hud.zvui").first, 0) << twice.log;
    EXPECT_EQ(twice.exitCode, 0);
}

TEST_F(UiEditorRun, AddDuplicateAndUndoTwiceGiveTheFirstFileBack) {
    std::string keys;
    int next = createHud(keys);
    const RunResult created = freshRun(keys, next + 1);
    ASSERT_TRUE(fs::is_regular_file(m_hud)) << created.log;
    const std::string first = zv::readFileToString(m_hud);
    const Place add = at(created, "+ Ajouter un élément");

    keys += "," + event(next, "click", add);
    // "Panneau" was logged where the list first stood before it was placed: a row above "Texte".
    const RunResult list = freshRun(keys, next + 4);
    const Place text = at(list, "Texte", add.second + 1), image = at(list, "Image", add.second + 1);
    const Place panel{text.first, text.second - (image.second - text.second)};
    keys += "," + event(next + 4, "click", panel);
    next += 6;
    const Place row = at(freshRun(keys, next + 1), "panneau  (Panneau)");
    keys += "," + event(next, "move", row) + "," + std::to_string(next) + ":down:mouse1," + std::to_string(next + 1) +
            ":up:mouse1";
    const Place duplicate = at(freshRun(keys, next + 4), "Dupliquer", row.second + 1);
    keys += "," + event(next + 3, "click", duplicate) + "," + std::to_string(next + 5) + ":ctrl+s";
    next += 7;
    const RunResult saved = freshRun(keys, next + 1);
    const json doc = json::parse(zv::readFileToString(m_hud), nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << saved.log;
    const json& kids = doc["root"]["children"];
    ASSERT_GE(kids.size(), 2u);
    const json& original = kids[kids.size() - 2];
    const json& copy = kids[kids.size() - 1];
    EXPECT_EQ(original["id"], "panneau");
    EXPECT_EQ(original["offsetMin"], json::array({-250.0, -150.0}));
    EXPECT_EQ(original["offsetMax"], json::array({250.0, 150.0}));
    EXPECT_EQ(copy["id"], "panneau_copie") << "right after the element it copies";
    EXPECT_EQ(copy["offsetMin"], json::array({-230.0, -130.0}));
    EXPECT_EQ(copy["offsetMax"], json::array({270.0, 170.0}));

    const Place undo = at(saved, "Annuler", m_screen.second - 4);
    keys += "," + event(next, "click", undo) + "," + event(next + 2, "click", undo) + "," + std::to_string(next + 4) +
            ":ctrl+s";
    const RunResult undone = freshRun(keys, next + 6);
    EXPECT_EQ(zv::readFileToString(m_hud), first) << "the duplicate and the panel undone, byte for byte";
    EXPECT_EQ(undone.exitCode, 0);
}

}  // namespace
