// The dialogue editor and the translations window in the real executable:
// opened from "Fichier", driven by replayed clicks and typed text at the
// places the run's text log gives, read back from the files they write.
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

std::string at(int frame, const char* what, Place p) {
    return std::to_string(frame) + ":" + what + ":" + std::to_string(p.first + 8) + ":" + std::to_string(p.second + 7);
}
std::string key(int frame, const std::string& what) { return std::to_string(frame) + ":" + what; }

class DialogueWindowsRun : public EngineRun {
protected:
    void SetUp() override {
        EngineRun::SetUp();
        m_project = m_dir / "projet";
        fs::copy(kSample, m_project, fs::copy_options::recursive);
        m_assets = m_project / "assets";
    }
    // A 1600 x 900 editor run with the panels folded away in a corner.
    RunResult launch(const std::string& keys, int frames, const std::vector<std::string>& extra) {
        std::string layout;
        for (const char* window : {"Hiérarchie", "Inspecteur", "Ressources"})
            layout += std::string("[Window][") + window + "]\nPos=1380,860\nSize=200,30\nCollapsed=1\n";
        zv::writeTextFile(m_dir / "zorvan_editor.ini", layout);
        std::vector<std::string> args = {"--project", m_project.string(), "--headless", "--editor", "--mute",
                                         "--frames", std::to_string(frames), "--size", "1600x900"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args, " ZV_TEST_TEXTS=1 ZV_TEST_KEYS=" + quote(keys));
    }
    RunResult runEditor(const std::string& keys, int frames) { return launch(keys, frames, {}); }
    // The same, screenshot at the end.
    Shot runShot(const std::string& keys, int frames) {
        const fs::path file = m_dir / "shot.png";
        fs::remove(file);
        Shot s;
        s.run = launch(keys, frames, {"--screenshot", file.string()});
        s.load(file);
        return s;
    }
    Place place(const RunResult& r, const std::string& text, int minY = 0) {
        const Place p = textAt(r.log, text, TextMatch::Whole, minY);
        EXPECT_GE(p.first, 0) << text << " never drawn\n" << r.log;
        return p;
    }

    // The places of the bar, of "Fichier"'s rows and of the dialogue editor
    // with and without a document (twice: after an edit too), from runs that only open them (shared by
    // the cases: every run lays them out the same).
    struct Layout {
        RunResult bar, file, empty, open, modified;
    };
    const Layout& layout() {
        static Layout l;
        static bool made = false;
        if (made) return l;
        made = true;
        l.bar = runEditor("", 3);
        l.file = runEditor(at(2, "click", place(l.bar, "Fichier")), 6);
        l.empty = runEditor(openDialogues(2), 9);
        int frame = 8;
        const std::string create = openDialogues(2) + "," + newDialogue(frame, "plan");
        l.open = runEditor(create, frame + 3);
        // Its save button is told from the menu's row once it carries the star
        // (another name: "Nouveau" never writes over the first).
        frame = 8;
        std::string edit = openDialogues(2) + "," + newDialogue(frame, "plan2");
        edit += "," + clickOn(frame, l.open, "+ Réplique");
        l.modified = runEditor(edit, frame + 3);
        return l;
    }
    // "Fichier" › "Dialogues…" from `frame`; the window is up three frames later.
    std::string openDialogues(int frame) {
        const Layout& l = layout();
        return at(frame, "click", place(l.bar, "Fichier")) + "," +
               at(frame + 2, "click", place(l.file, "Dialogues…"));
    }
    // The name typed over the new-file field, then "Nouveau"; `frame` moves past it.
    std::string newDialogue(int& frame, const std::string& name) {
        const Layout& l = layout();
        const std::string keys = at(frame, "click", place(l.empty, "dialogues/nouveau.zvdialog")) + "," +
                                 key(frame + 3, "ctrl+a") + "," + key(frame + 5, "text:" + name) + "," +
                                 at(frame + 8, "click", place(l.empty, "Nouveau"));
        frame += 11;
        return keys;
    }
    std::string clickOn(int& frame, const RunResult& r, const std::string& text) {
        const std::string keys = at(frame, "click", place(r, text));
        frame += 3;
        return keys;
    }

    fs::path m_project, m_assets;
};

TEST_F(DialogueWindowsRun, NewWritesTheSampleOnlyInsideTheAssetsAndNeverOverAFile) {
    struct Case {
        std::string name;
        fs::path written;  // empty: nothing may be written
        const char* status;
    };
    const fs::path absolute = m_dir / "absolu";
    fs::remove_all(m_assets / "dialogues");  // the sample's own garde
    const Case cases[] = {
        {"garde", m_assets / "garde.zvdialog", "Dialogue créé : garde.zvdialog"},
        {"dialogues/garde.zvdialog", m_assets / "dialogues" / "garde.zvdialog",
         "Dialogue créé : dialogues/garde.zvdialog"},
        {"../x", {}, "Nom refusé"},
        {absolute.string(), {}, "Nom refusé"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int frame = 8;
        const std::string keys = openDialogues(2) + "," + newDialogue(frame, c.name);
        const RunResult r = runEditor(keys, frame + 3);
        EXPECT_GE(textAt(r.log, c.status, TextMatch::Prefix).first, 0) << r.log;
        if (!c.written.empty()) {
            const json doc = json::parse(zv::readFileToString(c.written), nullptr, false);
            ASSERT_TRUE(doc.is_object()) << c.written;
            EXPECT_EQ(doc.value("format", ""), "zorvan-dialogue");
            EXPECT_FALSE(doc["lines"].empty()) << "the sample's lines";
        }
    }
    EXPECT_FALSE(fs::exists(m_project / "x.zvdialog"));
    EXPECT_FALSE(fs::exists(m_dir / "x.zvdialog"));
    EXPECT_FALSE(fs::exists(absolute.string() + ".zvdialog"));
}

TEST_F(DialogueWindowsRun, ASecondNewOfTheSameNameLeavesTheSavedDocument) {
    const Layout& l = layout();
    const Place create = place(l.empty, "Nouveau");
    int frame = 8;
    std::string keys = openDialogues(2) + "," + newDialogue(frame, "garde");
    keys += "," + clickOn(frame, l.open, "+ Réplique");
    keys += "," + clickOn(frame, l.modified, "Enregistrer *");
    keys += "," + at(frame, "click", create);  // the field still names garde
    const RunResult edited = runEditor(keys, frame + 3);
    const std::string saved = zv::readFileToString(m_assets / "garde.zvdialog");
    EXPECT_NE(saved.find("replique_"), std::string::npos) << "the saved line, not the sample\n" << saved;
    EXPECT_GE(textAt(edited.log, "Le dialogue existe déjà : garde.zvdialog", TextMatch::Prefix).first, 0)
        << edited.log;

    // Another run: the refusal leaves the file byte for byte.
    frame = 8;
    keys = openDialogues(2) + "," + newDialogue(frame, "garde");
    const RunResult again = runEditor(keys, frame + 3);
    EXPECT_EQ(zv::readFileToString(m_assets / "garde.zvdialog"), saved);
    EXPECT_GE(textAt(again.log, "Le dialogue existe déjà : garde.zvdialog", TextMatch::Prefix).first, 0);
}

// A document of the test's own opened through the file list: every place
// the edit needs is logged first by a line laid out as the edited one.
TEST_F(DialogueWindowsRun, LinesAndChoicesEditedThenSavedInOrder) {
    const std::string essai =
        R"({"format": "zorvan-dialogue", "lines": [{"id": "debut", "speaker": "Garde", "text": "Bonjour."},)"
        R"( {"id": "cible", "speaker": "Garde", "text": "Au revoir."}]})";
    ASSERT_TRUE(zv::writeTextFile(m_assets / "essai.zvdialog", essai));
    const Layout& l = layout();
    std::string keys = openDialogues(2) + "," + at(8, "click", place(l.empty, "Choisir un dialogue…"));
    const RunResult list = runEditor(keys, 12);
    keys += "," + at(11, "click", place(list, "essai.zvdialog", 100));
    const RunResult opened = runEditor(keys, 16);
    ASSERT_GE(textAt(opened.log, "▶ debut  Garde").first, 0) << opened.log;
    const RunResult choice = runEditor(keys + "," + at(15, "click", place(opened, "+ Choix")), 19);
    const RunResult combo =
        runEditor(keys + "," + at(15, "click", place(opened, "+ Choix")) + "," +
                      at(18, "click", {place(opened, "Bonjour.").first, place(choice, "Mène à").second}),
                  22);

    int frame = 15;
    keys += "," + clickOn(frame, opened, "+ Réplique");
    keys += "," + clickOn(frame, opened, "Bonjour.") + "," + key(frame, "text:Une réplique ajoutée");
    frame += 3;
    // Before the choice: the buttons below it move down with it.
    keys += "," + clickOn(frame, opened, "Commencer ici");
    keys += "," + clickOn(frame, opened, "+ Choix");
    keys += "," + at(frame, "click", {place(opened, "Bonjour.").first, place(choice, "Mène à").second});
    frame += 3;
    keys += "," + clickOn(frame, combo, "cible");
    keys += "," + clickOn(frame, choice, "Enregistrer *");
    const RunResult r = runEditor(keys, frame + 2);
    EXPECT_GE(textAt(r.log, "Dialogue enregistré", TextMatch::Prefix).first, 0) << r.log;

    const json doc = json::parse(zv::readFileToString(m_assets / "essai.zvdialog"), nullptr, false);
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc.value("start", ""), "replique_3");
    ASSERT_EQ(doc["lines"].size(), 3u) << doc.dump(1);
    EXPECT_EQ(doc["lines"][0].value("id", ""), "debut");
    EXPECT_EQ(doc["lines"][1].value("id", ""), "cible");
    const json& added = doc["lines"][2];
    EXPECT_EQ(added.value("id", ""), "replique_3");
    EXPECT_EQ(added.value("speaker", ""), "Garde");
    EXPECT_EQ(added.value("text", ""), "Une réplique ajoutée");
    ASSERT_EQ(added["choices"].size(), 1u) << added.dump(1);
    EXPECT_EQ(added["choices"][0].value("text", ""), "…");
    EXPECT_EQ(added["choices"][0].value("next", ""), "cible");
}

TEST_F(DialogueWindowsRun, TryInPlayShowsTheDialogueBoxOfTheGame) {
    const Layout& l = layout();
    int frame = 8;
    std::string keys = openDialogues(2) + "," + newDialogue(frame, "essai");
    keys += "," + clickOn(frame, l.bar, "▶ Jouer");
    keys += "," + std::to_string(frame) + ":f1";  // in play: the windows back over the game
    const RunResult playing = runEditor(keys, frame + 3);
    const Place essayer = place(playing, "Essayer");
    const int end = frame + 100;  // the line is typed out, then its choices show
    // Each run creates the file anew: "Nouveau" refuses one that exists.
    fs::remove(m_assets / "essai.zvdialog");
    const Shot without = runShot(keys, end);
    fs::remove(m_assets / "essai.zvdialog");
    const Shot with = runShot(keys + "," + at(frame + 2, "click", essayer), end);  // play has begun
    ASSERT_TRUE(without.ok && with.ok);
    // The sample's first answers, in the game's box at the bottom of the screen.
    EXPECT_GT(textAt(with.run.log, "1. Un simple voyageur.").second, 600) << with.run.log;
    EXPECT_LT(textAt(without.run.log, "1. Un simple voyageur.").second, 0);
    double diff = 0;
    int n = 0;
    for (int y = 720; y < 880; y += 4)
        for (int x = 240; x < 1360; x += 4, ++n)
            for (int c = 0; c < 3; ++c) diff += std::abs(with.at(x, y)[size_t(c)] - without.at(x, y)[size_t(c)]);
    EXPECT_GT(diff / (3.0 * n), 10.0) << "the box covers the bottom of the game's picture";
}

// "Fichier" › "Langues et traductions…" on a project without a table.
class TranslationsRun : public DialogueWindowsRun {
protected:
    struct Layout {
        RunResult empty, started, row;
    };
    std::string openWindow(int frame) {
        const DialogueWindowsRun::Layout& l = DialogueWindowsRun::layout();
        return at(frame, "click", place(l.bar, "Fichier")) + "," +
               at(frame + 2, "click", place(l.file, "Langues et traductions…"));
    }
    // From frame 8: the start button, the key typed, "+ Texte"; `frame` moves past it.
    std::string addKey(int& frame, const Layout& l, const std::string& name) {
        const Place add = place(l.started, "+ Texte");
        std::string keys = openWindow(2) + "," + at(8, "click", place(l.empty, "Commencer : français + anglais"));
        keys += "," + at(11, "click", {add.first - 90, add.second});  // the key field before it
        keys += "," + key(14, "text:" + name) + "," + at(17, "click", add);
        frame = 20;
        return keys;
    }
    const Layout& layout() {
        static Layout l;
        static bool made = false;
        if (made) return l;
        made = true;
        l.empty = runEditor(openWindow(2), 9);
        l.started = runEditor(openWindow(2) + "," + at(8, "click", place(l.empty, "Commencer : français + anglais")), 11);
        int frame = 0;
        const std::string keys = addKey(frame, l, "Bonjour");
        l.row = runEditor(keys, frame + 2);
        return l;
    }
};

TEST_F(TranslationsRun, StartAddAKeyAndItsTextsThenSaveWritesTheTable) {
    fs::remove_all(m_assets / "langues");
    const Layout& l = layout();
    ASSERT_GE(textAt(l.empty.log, "Commencer : français + anglais").first, 0);
    EXPECT_LT(textAt(l.empty.log, "+ Texte").first, 0) << "only the start button on an empty table";
    int frame = 0;
    std::string keys = addKey(frame, l, "Bonjour");
    // The English cell: under its header, on the new row.
    const Place english = {place(l.row, "English").first, place(l.row, "×").second};
    keys += "," + at(frame, "click", english) + "," + key(frame + 3, "text:Hello");
    // "Enregistrer" is the button before "Recharger" (the menu's row shares its text).
    const Place reload = place(l.row, "Recharger");
    keys += "," + at(frame + 6, "click", {reload.first - 30, reload.second});
    const RunResult r = runEditor(keys, frame + 10);
    EXPECT_GE(textAt(r.log, "Traductions enregistrées", TextMatch::Prefix).first, 0) << r.log;
    const std::string table = zv::readFileToString(m_assets / "langues" / "textes.csv");
    EXPECT_EQ(table, "\xEF\xBB\xBF" "cle;fr;en\r\nBonjour;Bonjour;Hello\r\n");
}

}  // namespace
