// The dialogue editor and the translations window of a headless editor,
// driven by clicks at the places the frame drew its texts, read back from
// the files they write and from the window state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include "core/Files.h"
#include "editor/Editor.h"
#include "editor/inspector/PropertyRows.h"
#include "editor/panels/DialogueEditor.h"
#include "editor/panels/TranslationsWindow.h"
#include "game/DrawnTexts.h"
#include "game/GameFlow.h"
#include "platform/Window.h"
#include "runtime/Engine.h"
#include "EditorWindowsDriver.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// One editor for the process, its assets in a fresh folder.
class DialogueWindows : public test::EditorWindowsDriver {
public:
    // Runs once before the first test, so the tests share one editor, one engine and one folder.
    // Whatever a test changes there must be put back in SetUp.
    static void SetUpTestSuite() { startEditor("zv_dialogue_windows_", "assets", 1200, 1000); }
    void SetUp() override {
        ASSERT_TRUE(editor().hasGui());
        // Empties the assets folder but keeps the folder itself. Tests may count on no file being
        // there except those they write.
        for (const fs::directory_entry& e : fs::directory_iterator(assets())) fs::remove_all(e.path());
        // A new state object replaces the old one, so no open document, path or modified mark
        // passes from one test to the next. state() dereferences this pointer.
        editor().dialogueEditor = std::make_shared<DialogueEditorState>();
        editor().uiEditor->dialogueLine = 0;
        editor().statusText.clear();
        editor().statusTime = 0;
        translationsWindowState() = {};
        engine().gameFlow->translations = Localization{};
        input() = InputState{};
        away = {1190, 990};
    }
    static fs::path assets() { return s_dir / "assets"; }

    void dialogues() {
        use("Dialogues", [] {
            // Set inside the drawing function, so the window shows again even after a test has
            // cleared the flag.
            editor().uiEditor->showDialogues = true;
            editor().drawDialogueEditor();
        }, {1150, 980});
    }
    void translations() {
        use("Langues et traductions", [] {
            editor().showTranslations = true;
            editor().drawTranslations();
        }, {1150, 980});
    }
    using EditorWindowsDriver::click;
    // Finds where the text was drawn and clicks there. The using declaration above is needed
    // because this overload would otherwise hide the base class's click.
    void click(const std::string& text) { click(on(text)); }
    DialogueEditorState& state() { return *editor().dialogueEditor; }
};

DialogueLine said(std::string id, std::string speaker, std::string text = {}) {
    DialogueLine line;
    line.id = std::move(id);
    line.speaker = std::move(speaker);
    line.text = std::move(text);
    return line;
}

// The start, the choices and the following ids stay at their defaults. Tests call it once to fill
// the editor and again for an untouched value to compare with.
DialogueDoc threeLines() {
    DialogueDoc doc;
    doc.lines = {said("a", "Garde", "Halte !"), said("b", "Garde", "Qui va là ?"), said("c", "Voyageur", "Un ami.")};
    return doc;
}

TEST_F(DialogueWindows, NewWritesTheSampleOnlyAsANewFileInsideTheAssets) {
    // A valid dialogue already in place. Its text is kept so that the end of the test can show it
    // was not rewritten.
    ASSERT_TRUE(writeTextFile(assets() / "garde.zvdialog", "{\"format\": \"zorvan-dialogue\", \"lines\": []}"));
    const std::string kept = readFileToString(assets() / "garde.zvdialog");
    // A regular file where the "plein/x" row would need a folder.
    ASSERT_TRUE(writeTextFile(assets() / "plein", "un fichier, pas un dossier"));
    const fs::path outside = s_dir / "dehors.zvdialog";
    struct Case {
        std::string name;
        const char* status;  // its start
        fs::path written;    // empty: nothing may be written
    };
    // Only the first row may write, and its folder does not exist yet. "garde" and
    // "garde.zvdialog" lead to the same file: the extension is added only when it is absent.
    // "dialogues/../../dehors" goes one folder down and two up, so it ends outside the assets
    // though it begins inside. Some rows give just the start of the message, which is why the
    // check uses starts_with.
    const Case cases[] = {
        {"dialogues/garde", "Dialogue créé : dialogues/garde.zvdialog", assets() / "dialogues" / "garde.zvdialog"},
        {"garde", "Le dialogue existe déjà : garde.zvdialog", {}},
        {"garde.zvdialog", "Le dialogue existe déjà : garde.zvdialog", {}},
        {"../dehors", "Nom refusé : « ../dehors.zvdialog »", {}},
        {"dialogues/../../dehors", "Nom refusé", {}},
        {outside.string(), "Nom refusé", {}},
        {"plein/x", "Impossible d'écrire le dialogue : plein/x.zvdialog", {}},
    };
    dialogues();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The document open before: it stays when nothing is written.
        state().path = "ouvert.zvdialog";
        state().doc = threeLines();
        state().modified = true;
        editor().uiEditor->dialogueLine = 2;
        state().newName = c.name;
        editor().statusText.clear();
        // Clicks aim at places read from drawn frames, so state changed directly must be drawn
        // before the click.
        frames(2);
        click("Nouveau");
        EXPECT_TRUE(editor().statusText.starts_with(c.status)) << editor().statusText;
        EXPECT_FLOAT_EQ(editor().statusTime, 4.0f);
        if (!c.written.empty()) {
            DialogueDoc read;
            // Read back through the loader, so the file must be a valid dialogue equal to the
            // sample and not merely exist.
            ASSERT_TRUE(loadDialogue(c.written, read));
            EXPECT_EQ(read, makeSampleDialogue());
            EXPECT_EQ(state().doc, makeSampleDialogue());
            EXPECT_EQ(state().path, "dialogues/garde.zvdialog");
            EXPECT_FALSE(state().modified);
            EXPECT_EQ(editor().uiEditor->dialogueLine, 0);
        } else {
            // A refused name or a failed write must leave the open document alone, with its path
            // and unsaved mark.
            EXPECT_EQ(state().path, "ouvert.zvdialog");
            EXPECT_EQ(state().doc, threeLines());
            EXPECT_TRUE(state().modified);
        }
    }
    EXPECT_EQ(readFileToString(assets() / "garde.zvdialog"), kept) << "an existing dialogue is never replaced";
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(s_dir / "dehors.zvdialog"));
    EXPECT_TRUE(fs::is_regular_file(assets() / "plein"));
}

TEST_F(DialogueWindows, LineChoiceShowsTheLastLineOfAnIdAndTheEndClearsIt) {
    DialogueDoc doc;
    // Two lines share the id "x", so the list reads (fin), x, y, x. The id alone cannot tell the
    // two apart; only the position of the highlight can.
    doc.lines = {said("x", "Premier"), said("y", "Autre"), said("x", "Second")};
    std::string id = "x";
    bool chosen = false;
    // The function captures doc, id and chosen by reference, so they must outlive the frames that
    // draw it.
    use("Choix", [&] {
        ImGui::Begin("Choix", nullptr, ImGuiWindowFlags_NoSavedSettings);
        if (featureTable("t")) {
            // A choice is reported only in the frame where it happens. Collecting with |= keeps it
            // through the later frames of the same click.
            chosen |= propertyLineChoice(doc, "Ensuite", id);
            ImGui::EndTable();
        }
        ImGui::End();
    }, {600, 400});
    ImGuiStyle& style = ImGui::GetStyle();
    // The style is shared by the whole ImGui context, so the colour is saved here and put back
    // once the vertices have been read.
    const ImVec4 header = style.Colors[ImGuiCol_Header];
    style.Colors[ImGuiCol_Header] = {1, 0, 1, 1};  // only the current item has it
    click("x");
    ASSERT_TRUE(drew("(fin)")) << "the list is open";
    // Items stand evenly: the highlighted one is the fourth, the later "x".
    const float first = texts["(fin)"].second, step = (texts["y"].second - first) / 2;
    // Stays huge if no vertex has the marker colour, and the comparison below then fails.
    float top = 1e9f;
    // The open list is an ImGui window of its own, so the search covers every window drawn in the
    // last frame.
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        if (!w->WasActive || !w->DrawList) continue;
        for (const ImDrawVert& v : w->DrawList->VtxBuffer)
            if (v.col == IM_COL32(255, 0, 255, 255)) top = std::min(top, v.pos.y);
    }
    style.Colors[ImGuiCol_Header] = header;
    // Half a row of tolerance absorbs the padding around the text but cannot reach a neighbouring
    // item.
    EXPECT_NEAR(top, first + 3 * step, step / 2);
    EXPECT_TRUE(drew("(fin)"));
    EXPECT_TRUE(drew("y"));
    click("(fin)");
    EXPECT_TRUE(chosen);
    // Choosing the end is stored as an empty id.
    EXPECT_TRUE(id.empty());
    // An id naming no line shows "(fin)" and keeps its text.
    id = "absent";
    chosen = false;
    frames(2);
    EXPECT_TRUE(drew("(fin)"));
    EXPECT_EQ(id, "absent");
    EXPECT_FALSE(chosen);
}

TEST_F(DialogueWindows, LineListEditsAndTheDocumentSurvivesClosingTheWindow) {
    state().path = "d.zvdialog";
    state().doc = threeLines();
    dialogues();
    EXPECT_TRUE(drew("▶ a  Garde")) << "with no start, the first line is the start";
    EXPECT_TRUE(drew("b  Garde"));
    click("+ Réplique");
    ASSERT_EQ(state().doc.lines.size(), 4u);
    // The document had three lines, so the new one is the fourth and its id ends in 4.
    EXPECT_EQ(state().doc.lines[3].id, "replique_4");
    EXPECT_EQ(state().doc.lines[3].speaker, "Voyageur") << "the previous last line's speaker";
    EXPECT_EQ(editor().uiEditor->dialogueLine, 3);
    EXPECT_TRUE(state().modified);
    EXPECT_TRUE(drew("Enregistrer *"));
    EXPECT_TRUE(drew("Ensuite")) << "a line without choices";

    click("+ Choix");
    ASSERT_EQ(state().doc.lines[3].choices.size(), 1u);
    EXPECT_EQ(state().doc.lines[3].choices[0].text, "…");
    // The two are exclusive: the row for the following line disappears with the first choice.
    EXPECT_FALSE(drew("Ensuite")) << "choices carry the way on";
    EXPECT_TRUE(drew("Choix 1"));
    click("Commencer ici");
    // The button writes the selected line's id into start, and the arrow leaves "a" for it.
    EXPECT_EQ(state().doc.start, "replique_4");
    EXPECT_TRUE(drew("▶ replique_4  Voyageur"));
    EXPECT_TRUE(drew("a  Garde"));
    click("Retirer ce choix");
    EXPECT_TRUE(state().doc.lines[3].choices.empty());

    // Closing and opening again: the same document and selection.
    editor().uiEditor->showDialogues = false;
    // Draws an empty window instead, so frames pass without the dialogue window. The document
    // lives in the editor's state and not in the window, which is why it is still there
    // afterwards.
    use("Vide", [] {}, {10, 10});
    dialogues();
    EXPECT_EQ(state().path, "d.zvdialog");
    EXPECT_EQ(editor().uiEditor->dialogueLine, 3);
    EXPECT_TRUE(drew("replique_4"));

    // Removing the first line keeps the selection at 0; removing a later one moves it up.
    editor().uiEditor->dialogueLine = 0;
    frames(2);
    click("Supprimer la réplique");
    EXPECT_EQ(state().doc.lines.size(), 3u);
    EXPECT_EQ(state().doc.lines[0].id, "b");
    EXPECT_EQ(editor().uiEditor->dialogueLine, 0);
    // Three lines remain: b, c and replique_4. Removing index 2 leaves two, so the selection must
    // move to 1 to stay in range.
    editor().uiEditor->dialogueLine = 2;
    frames(2);
    click("Supprimer la réplique");
    EXPECT_EQ(editor().uiEditor->dialogueLine, 1);
}

TEST_F(DialogueWindows, SaveWritesTheDocumentAndAFailedSaveStaysModified) {
    state().path = "d.zvdialog";
    state().doc = threeLines();
    state().modified = true;
    dialogues();
    // The label carries the star while the document is modified, so the click needs the starred
    // text.
    click("Enregistrer *");
    DialogueDoc read;
    ASSERT_TRUE(loadDialogue(assets() / "d.zvdialog", read));
    EXPECT_EQ(read, threeLines());
    EXPECT_FALSE(state().modified);
    EXPECT_EQ(editor().statusText, "Dialogue enregistré");
    EXPECT_FLOAT_EQ(editor().statusTime, 3.0f);

    // Its folder is a file: the save fails, says so, and the button keeps its star.
    ASSERT_TRUE(writeTextFile(assets() / "plein", "x"));
    // Same document, but a path that cannot be written, because "plein" is a regular file.
    state().path = "plein/d.zvdialog";
    state().modified = true;
    editor().statusText.clear();
    frames(2);
    click("Enregistrer *");
    EXPECT_TRUE(state().modified);
    EXPECT_TRUE(drew("Enregistrer *"));
    EXPECT_EQ(editor().statusText, "Impossible d'écrire le dialogue : plein/d.zvdialog");
    EXPECT_TRUE(editor().statusFailed);
}

TEST_F(DialogueWindows, PickingAnUnreadableFileChangesNothing) {
    // Broken JSON: the file is listed by its extension but cannot be loaded.
    ASSERT_TRUE(writeTextFile(assets() / "casse.zvdialog", "{ pas du json"));
    state().path = "d.zvdialog";
    state().doc = threeLines();
    state().modified = true;
    editor().uiEditor->dialogueLine = 1;
    dialogues();
    // The first click opens the file list, whose closed field shows the current path. The second
    // picks the broken file. The open document may be replaced only after a successful load, so
    // all four values must survive.
    click("d.zvdialog");
    click("casse.zvdialog");
    EXPECT_EQ(state().path, "d.zvdialog");
    EXPECT_EQ(state().doc, threeLines());
    EXPECT_TRUE(state().modified);
    EXPECT_EQ(editor().uiEditor->dialogueLine, 1);
}

TEST_F(DialogueWindows, EmptyTableOffersOnlyTheStartButton) {
    translations();
    // With no language there is no column to fill, so the controls for adding texts and the table
    // head are absent until the button creates both languages.
    EXPECT_TRUE(drew("Commencer : français + anglais"));
    EXPECT_TRUE(drew("langues/textes.csv"));
    EXPECT_FALSE(drew("+ Texte"));
    EXPECT_FALSE(drew("Clé"));
    click("Commencer : français + anglais");
    Localization& table = engine().gameFlow->translations;
    EXPECT_EQ(table.codes, (std::vector<std::string>{"fr", "en"}));
    // Creating the languages only changes the table in memory, hence the mark beside the file
    // name.
    EXPECT_TRUE(drew("langues/textes.csv  (modifié)"));
    EXPECT_TRUE(drew("+ Texte"));
    EXPECT_TRUE(drew("Clé"));
    EXPECT_FALSE(drew("Commencer : français + anglais"));
}

// The frame background of a field drawn in the missing-text colour, counted
// as filled rectangles of that colour in the window's draw list.
int missingFields(const char* window) {
    // Goes up once per vertex of that colour, so one field adds several. Callers should only
    // compare the result with zero.
    int n = 0;
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        // ImGui names a child window after its parent, so matching the start of the name also
        // counts fields drawn inside a scrolling child.
        if (!w->WasActive || !w->DrawList || !std::string(w->Name).starts_with(window)) continue;
        for (const ImDrawVert& v : w->DrawList->VtxBuffer)
            if (v.col == IM_COL32(90, 40, 40, 255)) ++n;
    }
    return n;
}

TEST_F(DialogueWindows, TableEditsAddRemoveAndMarkMissingTexts) {
    Localization& table = engine().gameFlow->translations;
    table.addLanguage("fr");
    table.addLanguage("en");
    // Cells follow the order of the languages: cell 0 is French, cell 1 English. The key "Pomme"
    // appears twice on purpose, for the removal below.
    table.rows = {{"Bonjour", {"Bonjour", "Hello"}}, {"Pomme", {"Pomme", "Apple"}}, {"Porte", {"Porte", ""}},
                  {"Pomme", {"Pomme", "Apple 2"}}};
    table.rebuild();
    translations();
    EXPECT_GT(missingFields("Langues et traductions"), 0) << "the empty English text of Porte";
    // The window looks at the cells themselves, so filling the only empty one clears the colour.
    table.rows[2].cells[1] = "Door";
    frames(2);
    EXPECT_EQ(missingFields("Langues et traductions"), 0);

    struct Case {
        const char* code;
        size_t languages;
    };
    // The sizes trace the rules: "d" is refused and leaves 2, "en" is already there, "de" makes 3,
    // and a second "de" changes nothing.
    for (const Case c : {Case{"d", 2}, Case{"en", 2}, Case{"de", 3}, Case{"de", 3}}) {
        SCOPED_TRACE(c.code);
        translationsWindowState().newCode = c.code;
        frames(2);
        click("+ Langue");
        EXPECT_EQ(table.codes.size(), c.languages);
    }
    EXPECT_EQ(translationsWindowState().newCode, "de") << "the field keeps its text";
    frames(2);
    EXPECT_GT(missingFields("Langues et traductions"), 0) << "the new language is empty everywhere";

    // Filtered to the second "Pomme": "×" on the only shown row removes that very row.
    translationsWindowState().filter = "Apple 2";
    frames(3);
    EXPECT_FALSE(drew("Bonjour"));
    // The filter leaves one row, so there is a single "×" to hit. Removing by key would take the
    // first "Pomme", and removing by the shown position would take "Bonjour". The rows left must
    // be Bonjour, the first Pomme and Porte.
    click("×");
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(table.rows[1].cells[1], "Apple");
    EXPECT_EQ(table.rows[2].key, "Porte");

    translationsWindowState().filter.clear();
    translationsWindowState().newKey = "Fenêtre";
    frames(2);
    click("+ Texte");
    // New texts go to the end of the table. Unlike the language code, the key field is emptied
    // after use.
    EXPECT_EQ(table.rows.back().key, "Fenêtre");
    EXPECT_TRUE(translationsWindowState().newKey.empty());
    EXPECT_TRUE(translationsWindowState().modified);
}

TEST_F(DialogueWindows, SaveWritesTheTableAndReloadDropsEdits) {
    Localization& table = engine().gameFlow->translations;
    table.addLanguage("fr");
    table.addLanguage("en");
    table.rows = {{"Bonjour", {"Bonjour", "Hello"}}};
    table.rebuild();
    translationsWindowState().modified = true;
    translations();
    click("Enregistrer");
    EXPECT_EQ(editor().statusText, "Traductions enregistrées");
    EXPECT_FALSE(translationsWindowState().modified);
    const std::string saved = readFileToString(assets() / "langues" / "textes.csv");
    // The file starts with the UTF-8 byte order mark, uses semicolons and ends lines with CR LF.
    // The literal is split because the "c" of "cle" is a hex digit and would otherwise be read as
    // part of the last escape.
    EXPECT_TRUE(saved.starts_with("\xEF\xBB\xBF" "cle;fr;en\r\n")) << saved;

    // Changed in memory only, so the file still holds "Hello", and reloading must bring that back.
    table.rows[0].cells[1] = "Salut";
    translationsWindowState().modified = true;
    frames(2);
    click("Recharger");
    EXPECT_FALSE(translationsWindowState().modified);
    // Reloading replaces the rows; appending them would give two.
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.rows[0].cells[1], "Hello");

    // The folder is a file: the save fails, stays modified, and says so.
    fs::remove_all(assets() / "langues");
    ASSERT_TRUE(writeTextFile(assets() / "langues", "x"));
    translationsWindowState().modified = true;
    editor().statusText.clear();
    frames(2);
    click("Enregistrer");
    EXPECT_TRUE(translationsWindowState().modified);
    EXPECT_EQ(editor().statusText, "Impossible d'enregistrer les traductions : langues/textes.csv");
    EXPECT_TRUE(editor().statusFailed);
    EXPECT_TRUE(drew("langues/textes.csv  (modifié)"));
}

}  // namespace
}  // namespace zv
