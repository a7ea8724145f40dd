// The UI document editor in the real executable: "Créer" from its "Écran"
// menu and the refusal of an existing screen, by replayed clicks at the
// places the run's text log gives, read back from the written file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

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
    RunResult runEditor(const std::string& keys, int frames, const std::vector<std::string>& extra = {}) {
        std::string layout;
        for (const char* window : {"Hiérarchie", "Inspecteur", "Ressources"})
            layout += std::string("[Window][") + window + "]\nPos=1380,860\nSize=200,30\nCollapsed=1\n";
        zv::writeTextFile(m_dir / "zorvan_editor.ini", layout);
        std::vector<std::string> args = {"--project", m_project.string(), "--headless", "--editor", "--mute",
                                          "--frames",  std::to_string(frames), "--size",     "1600x900"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args, " ZV_TEST_TEXTS=1 ZV_TEST_KEYS=" + quote(keys));
    }
    // A run from a project without the screen, so that each run's "Créer" makes it anew.
    RunResult freshRun(const std::string& keys, int frames, const std::vector<std::string>& extra = {}) {
        if (m_fresh) fs::remove(m_hud);
        return runEditor(keys, frames, extra);
    }
    // A new panel from "+ Ajouter un élément", the selection; the next free frame comes back.
    int addPanel(std::string& keys, int next) {
        const Place add = at(freshRun(keys, next + 1), "+ Ajouter un élément");
        keys += "," + event(next, "click", add);
        // "Panneau" was logged where the list first stood before it was placed: a row above "Texte".
        const RunResult list = freshRun(keys, next + 4);
        const Place text = at(list, "Texte", add.second + 1), image = at(list, "Image", add.second + 1);
        keys += "," + event(next + 4, "click", Place{text.first, text.second - (image.second - text.second)});
        return next + 6;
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
    bool m_fresh = true;  // freshRun removes the screen first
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

// The bounds of the pixels of one colour; x0 is -1 when there is none.
struct Box {
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    int count = 0;
};
Box pixelsOf(const Shot& shot, std::array<int, 3> colour, const Box& within = {0, 0, INT_MAX, INT_MAX}) {
    Box b;
    for (int y = std::max(within.y0, 0); y <= std::min(within.y1, shot.h - 1); ++y)
        for (int x = std::max(within.x0, 0); x <= std::min(within.x1, shot.w - 1); ++x) {
            if (shot.at(x, y) != colour) continue;
            b.x0 = b.count ? std::min(b.x0, x) : x;
            b.y0 = b.count ? std::min(b.y0, y) : y;
            b.x1 = std::max(b.x1, x);
            b.y1 = std::max(b.y1, y);
            ++b.count;
        }
    return b;
}

TEST_F(UiEditorRun, PreviewShowsItsCheckerboardAndTheSelectionAndShiftDragsSnapToTen) {
    std::string keys;
    const int next = addPanel(keys, createHud(keys));
    const fs::path file = m_dir / "apercu.png";
    Shot shot;
    shot.run = freshRun(keys, next + 1, {"--screenshot", file.string()});
    shot.load(file);
    ASSERT_TRUE(shot.ok) << shot.run.log;

    // The canvas's 1-pixel frame, then the background and its squares inside it.
    const Box frame = pixelsOf(shot, {90, 100, 120});
    ASSERT_GE(frame.x0, 0) << "no canvas frame";
    const Box canvas{frame.x0 + 1, frame.y0 + 1, frame.x1 - 1, frame.y1 - 1};
    const int area = (canvas.x1 - canvas.x0 + 1) * (canvas.y1 - canvas.y0 + 1);
    for (const std::array<int, 3> colour : {std::array<int, 3>{32, 36, 44}, std::array<int, 3>{38, 42, 52}})
        EXPECT_GT(pixelsOf(shot, colour, canvas).count, area / 8) << colour[0] << "," << colour[1] << "," << colour[2];
    EXPECT_NEAR(double(canvas.x1 - canvas.x0 + 1) / (canvas.y1 - canvas.y0 + 1), 1920.0 / 1080.0, 0.01);

    // The new panel, 500 x 300 at the centre, outlined in blue with its corner handle past the outline.
    const Box blue = pixelsOf(shot, {80, 170, 255}, canvas);
    ASSERT_GT(blue.count, 0) << "no outline on the selection";
    const double f = (canvas.x1 - canvas.x0 + 1) / 1920.0;
    const double cx = (canvas.x0 + canvas.x1 + 1) / 2.0, cy = (canvas.y0 + canvas.y1 + 1) / 2.0;
    EXPECT_NEAR(blue.x0, cx - 250 * f - 2, 2.0);
    EXPECT_NEAR(blue.y0, cy - 150 * f - 2, 2.0);
    EXPECT_NEAR(blue.x1, cx + 250 * f + 5, 2.0);
    EXPECT_NEAR(blue.y1, cy + 150 * f + 5, 2.0);

    // A drag from the panel's centre with Shift held, by amounts no multiple of 10 would give.
    const int px = int(cx), py = int(cy);
    const auto move = [](int frame, int x, int y) {
        return std::to_string(frame) + ":move:" + std::to_string(x) + ":" + std::to_string(y);
    };
    keys += "," + move(next, px, py) + "," + std::to_string(next + 1) + ":down:mouse0," + std::to_string(next + 1) +
            ":down:shift," + move(next + 2, px + 13, py + 7) + "," + move(next + 3, px + 29, py + 18) + "," +
            std::to_string(next + 4) + ":up:mouse0," + std::to_string(next + 5) + ":up:shift," +
            std::to_string(next + 6) + ":ctrl+s";
    const RunResult dragged = freshRun(keys, next + 8);
    const json doc = json::parse(zv::readFileToString(m_hud), nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << dragged.log;
    const json& panel = doc["root"]["children"].back();
    ASSERT_EQ(panel["id"], "panneau");
    EXPECT_NE(panel["offsetMin"], json::array({-250.0, -150.0})) << "it moved";
    for (const char* key : {"offsetMin", "offsetMax"})
        for (const json& v : panel[key]) {
            const double value = v.get<double>();
            EXPECT_EQ(value, 10.0 * std::round(value / 10.0)) << key << " " << value;
        }
    EXPECT_EQ(panel["offsetMax"][0].get<double>() - panel["offsetMin"][0].get<double>(), 500.0) << "moved, not resized";
}

// Immutable while it lives, so that even root cannot add a file to the folder; false where the
// file system or the rights refuse the flag.
class Immutable {
public:
    explicit Immutable(const fs::path& folder) : m_folder(folder) {
        m_on = std::system(("chattr +i " + quote(folder.string()) + " 2>/dev/null").c_str()) == 0;
    }
    ~Immutable() {
        if (m_on) std::system(("chattr -i " + quote(m_folder.string())).c_str());
    }
    explicit operator bool() const { return m_on; }

private:
    fs::path m_folder;
    bool m_on = false;
};

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(UiEditorRun, ASaveIntoAFolderThatRefusesFilesKeepsTheEditAndTheOldFile) {
    std::string keys;
    const int made = createHud(keys);
    freshRun(keys, made + 1);
    ASSERT_TRUE(fs::is_regular_file(m_hud));
    const std::string before = zv::readFileToString(m_hud);
    m_fresh = false;

    // Opened from the "Écran" menu's list of files, then edited.
    keys.clear();
    int next = openScreenMenu(keys);
    const Place listed = at(runEditor(keys, next + 2), "ui/hud.zvui", m_screen.second + 1);
    keys += "," + event(next, "click", listed);
    next = addPanel(keys, next + 3);
    const fs::path ui = m_hud.parent_path();
    const std::vector<std::string> files = filesIn(ui);
    // A frame after the history has taken the edit in, so that the save is what the last frames follow.
    keys += "," + std::to_string(next + 2) + ":ctrl+s";
    const fs::path file = m_dir / "refus.png";
    Shot shot;
    {
        const Immutable locked(ui);
        if (!locked) GTEST_SKIP() << "no immutable folders here; the unit test with a failing write stands in";
        shot.run = runEditor(keys, next + 6, {"--screenshot", file.string()});
    }
    shot.load(file);
    ASSERT_TRUE(shot.ok) << shot.run.log;
    EXPECT_GE(textAt(shot.run.log, "Impossible d'enregistrer ui/hud.zvui", TextMatch::Prefix).first, 0) << shot.run.log;
    EXPECT_LT(textAt(shot.run.log, "Interface enregistrée", TextMatch::Prefix).first, 0);
    EXPECT_EQ(zv::readFileToString(m_hud), before) << "the old file intact";
    EXPECT_EQ(filesIn(ui), files) << "no temporary file left";

    // "● modifié" still drawn in its orange in the last frame.
    const Place modified = at(shot.run, "● modifié");
    int orange = 0;
    for (int y = modified.second; y < modified.second + 16; ++y)
        for (int x = modified.first; x < modified.first + 70; ++x) {
            const std::array<int, 3> c = shot.at(x, y);
            orange += c[0] > 200 && c[1] > 150 && c[1] < 210 && c[2] < 110;
        }
    EXPECT_GT(orange, 10) << "the edit is still unsaved";
}

TEST_F(UiEditorRun, AddDuplicateAndUndoTwiceGiveTheFirstFileBack) {
    std::string keys;
    int next = createHud(keys);
    const RunResult created = freshRun(keys, next + 1);
    ASSERT_TRUE(fs::is_regular_file(m_hud)) << created.log;
    const std::string first = zv::readFileToString(m_hud);
    next = addPanel(keys, next);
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
