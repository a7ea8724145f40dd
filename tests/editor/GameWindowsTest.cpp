// The start-up and menus window and the achievements window of a headless
// editor, driven through the window's input state and read back from the
// project and from what the frame drew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include "assets/Image.h"
#include "core/Files.h"
#include "core/ProjectSettings.h"
#include "core/StartupSettings.h"
#include "editor/Editor.h"
#include "editor/inspector/PropertyRows.h"
#include "editor/panels/AchievementsWindow.h"
#include "editor/panels/StartupWindow.h"
#include "game/DrawnTexts.h"
#include "gameplay/GameplaySystems.h"
#include "platform/Key.h"
#include "platform/Window.h"
#include "runtime/Engine.h"
#include "EditorWindowsDriver.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// One editor for the process; each case draws one window at the top left.
class GameWindows : public test::EditorWindowsDriver {
public:
    // Runs once before the first case, so the editor, its engine and the ImGui context are shared,
    // and SetUp puts back what an earlier case may have changed.
    static void SetUpTestSuite() { startEditor("zv_game_windows_", "", 1000, 1000); }
    void SetUp() override {
        ASSERT_TRUE(editor().hasGui());
        engine().playing = false;
        // A fresh project in memory and no project file on disk: a file found later in a case was
        // therefore written by that case.
        engine().project = ProjectSettings{};
        fs::remove(s_dir / "project.zvproject");
        editor().statusText.clear();
        editor().statusTime = 0;
        input() = InputState{};
    }

    // The size stays under the 1000 by 1000 given to startEditor, so that a click at (990, 990)
    // falls outside the window and ends an edit.
    void use(const char* window, std::function<void()> draw) {
        EditorWindowsDriver::use(window, std::move(draw), {900, 980});
    }
    // Draw commands of the window whose texture is not the font atlas: images.
    int images() const {
        // Counted by indices and not by commands, because ImGui merges neighbouring draws of one
        // texture: the same icon drawn three times may be one command of 18 indices, and 18 / 6
        // gives 3.
        int n = 0;
        const ImTextureID font = ImGui::GetIO().Fonts->TexID;
        for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            // Child windows are counted as well, since ImGui starts their names with the parent's;
            // WasActive leaves out windows that are still in the context but were not drawn.
            if (!w->WasActive || !w->DrawList || !std::string(w->Name).starts_with(window())) continue;
            for (const ImDrawCmd& c : w->DrawList->CmdBuffer)
                if (c.TextureId != font) n += static_cast<int>(c.ElemCount / 6);  // two triangles an image
        }
        return n;
    }
};

// A plain window holding one menu's button list.
std::function<void()> menuButtons(std::vector<MenuButton>& buttons, bool pause) {
    // The list is captured by reference, so the edits made in the window land in the caller's
    // vector, which has to outlive the frames that draw it.
    return [&buttons, pause] {
        ImGui::Begin("Boutons", nullptr, ImGuiWindowFlags_NoSavedSettings);
        GameWindows::editor().drawMenuButtons(buttons, pause);
        ImGui::End();
    };
}

TEST_F(GameWindows, MenuButtonListOffersResumeOnlyInThePauseMenuAndStartsNewButtonsThere) {
    struct Case {
        bool pause;
        const char* newAction;
    };
    for (const Case c : {Case{false, "Jouer (premier niveau)"}, Case{true, "Reprendre"}}) {
        SCOPED_TRACE(c.pause ? "pause" : "main");
        std::vector<MenuButton> buttons;
        use("Boutons", menuButtons(buttons, c.pause));
        click(on("+ Ajouter un bouton"));
        ASSERT_EQ(buttons.size(), 1u);
        EXPECT_EQ(buttons[0].label, "Nouveau");
        EXPECT_STREQ(menuActionName(buttons[0].action), c.newAction);
        EXPECT_TRUE(buttons[0].target.empty());
        // Quit is neither round's default, so "Quitter" finds the combo in both, and a "Reprendre"
        // drawn afterwards comes from the open list and not from the combo's preview.
        buttons[0].action = MenuAction::Quit;
        frame();
        moveTo(on("Quitter"));
        button(true);
        button(false);
        frame();
        // Without this check, a list that failed to open would pass as one that offers no
        // "Reprendre".
        ASSERT_TRUE(drew("Menu principal")) << "the action list is open";
        EXPECT_EQ(drew("Reprendre"), c.pause);
        EXPECT_TRUE(drew("Crédits"));
        // ImGui keeps its popup stack between frames; the list is closed here so that it does not
        // lie over the window of the next round.
        ImGui::ClosePopupToLevel(0, false);
        frame();
    }
}

TEST_F(GameWindows, RaisingTheFirstButtonDoesNothingAndTheListStopsAtSixteen) {
    std::vector<MenuButton> buttons = {{"Premier", MenuAction::PlayFirstLevel, ""},
                                       {"Second", MenuAction::Quit, ""}};
    use("Boutons", menuButtons(buttons, false));
    const ImVec2 firstUp = on("↑", 2);
    click(firstUp);
    EXPECT_EQ(buttons[0].label, "Premier");
    EXPECT_EQ(buttons[1].label, "Second");
    // The arrows share one column, so the x of the first arrow with the y of the "Second" row hits
    // the second button's arrow.
    click({firstUp.x, on("Second").y});
    EXPECT_EQ(buttons[0].label, "Second") << "a later button moves up";

    // 2 + 13 gives 15, one short of the limit: the add button must still work once, and is gone
    // when 16 are in the list.
    for (int i = 0; i < 13; ++i) buttons.push_back({"B" + std::to_string(i), MenuAction::Quit, ""});
    frames(2);
    ASSERT_EQ(buttons.size(), 15u);
    click(on("+ Ajouter un bouton"));
    ASSERT_EQ(buttons.size(), 16u);
    frames(2);
    EXPECT_FALSE(drew("+ Ajouter un bouton"));
}

TEST_F(GameWindows, TargetFieldFollowsTheActionAndKeepsTheStoredTarget) {
    // The third button has a stored target although its action takes none: the field must be
    // hidden without the text being cleared.
    std::vector<MenuButton> buttons = {{"Scène", MenuAction::OpenScene, "n/absent.zvscene"},
                                       {"Lua", MenuAction::LuaFunction, "ouvrir_boutique"},
                                       {"Fin", MenuAction::Quit, "gardée"}};
    use("Boutons", menuButtons(buttons, false));
    EXPECT_TRUE(drew("n/absent.zvscene")) << "a path whose file is gone is still the preview";
    EXPECT_TRUE(drew("ouvrir_boutique"));
    EXPECT_FALSE(drew("gardée"));
    EXPECT_EQ(buttons[2].target, "gardée");
}

// The start-up window over the project, on one of its tabs.
void openTab(GameWindows& t, const char* tab) {
    t.use("Démarrage et menus du jeu", [] { GameWindows::editor().drawStartupEditor(); });
    t.click(t.on(tab));
}

TEST_F(GameWindows, TitleHintShowsUntilTheFieldIsClickedAndGoesOnceATitleIsTyped) {
    engine().project.startup.enabled = true;
    engine().project.name = "Les Brumes";
    openTab(*this, "Menu principal");
    ASSERT_TRUE(drew("(nom du jeu : Les Brumes)"));
    const ImVec2 field = on("(nom du jeu : Les Brumes)");
    // The column is measured in font sizes so that it follows the text: at a font size of 16 the
    // expected value is 185.6, and field.x may lie between 187.6 and 191.6.
    EXPECT_NEAR(field.x - 4, 11.6f * ImGui::GetFontSize(), 2.0f);
    moveTo(field);
    button(true);
    button(false);
    EXPECT_FALSE(drew("(nom du jeu : Les Brumes)")) << "hidden while the field is edited";
    type("Brume");
    input().keys[Key::Enter] = 1;
    frame();
    input().keys[Key::Enter] = 0;
    // Leaves the field, so that the hint missing below is due to the title and not to an edit
    // still open.
    click({990, 990});
    EXPECT_EQ(engine().project.startup.mainMenu.title, "Brume");
    EXPECT_FALSE(drew("(nom du jeu : Les Brumes)"));
    EXPECT_TRUE(drew("(scène de départ : aucune)"));
}

TEST_F(GameWindows, SaveAndTryTheGameAreDisabledInPlayAndTryAlsoWhileOff) {
    const fs::path file = s_dir / "project.zvproject";
    struct Case {
        bool playing, enabled;
        bool saves;  // "Enregistrer" writes the file
    };
    // "▶ Essayer tout le jeu" is disabled in each: an enabled one would save before starting play.
    for (const Case c : {Case{true, true, false}, Case{false, false, true}}) {
        SCOPED_TRACE(std::to_string(c.playing) + std::to_string(c.enabled));
        // In each round one reason alone disables the try button: play with the start-up on, then
        // the start-up off outside play.
        engine().project.startup.enabled = c.enabled;
        use("Démarrage et menus du jeu", [] { editor().drawStartupEditor(); });
        engine().playing = c.playing;
        frames(2);
        fs::remove(file);
        editor().statusText.clear();
        click(on("Enregistrer"));
        EXPECT_EQ(fs::exists(file), c.saves);
        EXPECT_EQ(editor().statusText, c.saves ? "Projet enregistré" : "");
        // The save button may just have written the file; it is removed so that a file found after
        // the next click could only come from the try button.
        fs::remove(file);
        click(on("▶ Essayer tout le jeu"));
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(engine().playing, c.playing);
        engine().playing = false;
    }
}

TEST_F(GameWindows, IconPreviewOnlyForAnIconThatLoads) {
    const std::vector<uint8_t> pixels(16 * 16 * 4, 200);
    ASSERT_TRUE(writePng(s_dir / "icone.png", 16, 16, pixels.data()));
    ASSERT_TRUE(writeTextFile(s_dir / "cassee.png", "pas une image"));
    struct Case {
        const char* icon;
        int images;
    };
    // An icon that decodes, a file that exists but holds no image, and a path with no file; the
    // last two must draw no image at all, not even a placeholder.
    for (const Case c : {Case{"icone.png", 3}, Case{"cassee.png", 0}, Case{"absente.png", 0}}) {
        SCOPED_TRACE(c.icon);
        engine().project.icon = c.icon;
        openTab(*this, "Icône et infos");
        frames(2);
        EXPECT_TRUE(drew(c.icon)) << "the path stays the combo's preview";
        EXPECT_EQ(images(), c.images);
    }
}

TEST_F(GameWindows, ReadyMadeMenuKeepsTheCommandsThereWere) {
    struct Case {
        std::vector<InputAction> before;
        size_t after;
    };
    const std::vector<InputAction> three = {{"a", "A", {"a"}}, {"b", "B", {}}, {"c", "C", {"c", "pad_a"}}};
    // Three existing commands stay three, while an empty list gets the nine ready-made ones.
    for (const Case& c : {Case{three, 3}, Case{{}, 9}}) {
        engine().project.startup = StartupSettings{};
        engine().project.startup.actions = c.before;
        engine().project.startup.splashes.push_back({});
        use("Démarrage et menus du jeu", [] { editor().drawStartupEditor(); });
        click(on("Activer avec un menu prêt à l'emploi (Jouer, Paramètres, Crédits, Quitter)"));
        const StartupSettings& s = engine().project.startup;
        EXPECT_TRUE(s.enabled);
        EXPECT_TRUE(s.splashes.empty()) << "the rest of the block is replaced";
        ASSERT_EQ(s.mainMenu.buttons.size(), 4u);
        ASSERT_EQ(s.pauseMenu.buttons.size(), 4u);
        ASSERT_EQ(s.actions.size(), c.after);
        // The count alone would not tell kept commands from new ones; the two keys of "c" do.
        if (c.after == 3) EXPECT_EQ(s.actions[2].keys, three[2].keys);
        EXPECT_FALSE(fs::exists(s_dir / "project.zvproject")) << "nothing reaches the disk until a save";
    }
}

TEST(StartupText, KeysAndTipsAreSplitAsTyped) {
    struct KeyCase {
        const char* text;
        std::vector<std::string> keys;
    };
    // Parts are cut at commas, trimmed at both ends and dropped when empty, so " space , pad_a ,,"
    // gives two keys; a space inside a part stays.
    for (const KeyCase& c : {KeyCase{" space , pad_a ,,", {"space", "pad_a"}}, KeyCase{"", {}},
                             KeyCase{"Shift,  ,F1", {"Shift", "F1"}}, KeyCase{"a b", {"a b"}}})
        EXPECT_EQ(parseKeyList(c.text), c.keys) << c.text;
    EXPECT_EQ(joinKeyList({"z", "w", "up"}), "z, w, up");
    struct TipCase {
        const char* text;
        std::vector<std::string> tips;
    };
    // Lines are dropped when empty but not trimmed, unlike keys: " \n" is a tip of one space.
    for (const TipCase& c : {TipCase{"un\n\ndeux", {"un", "deux"}}, TipCase{"un\ndeux\n", {"un", "deux"}},
                             TipCase{"\n\n", {}}, TipCase{" \n", {" "}}})
        EXPECT_EQ(parseTipLines(c.text), c.tips) << c.text;
    EXPECT_EQ(joinTipLines({"un", "deux"}), "un\ndeux\n");
}

// --- "Succès du jeu" ---

void openAchievements(GameWindows& t) {
    GameWindows::editor().uiEditor->showAchievements = true;
    t.use("Succès du jeu", [] { GameWindows::editor().drawAchievements(); });
}

AchievementDef achievement(const std::string& id, const std::string& name, uint32_t goal) {
    AchievementDef a;
    a.id = id;
    a.name = name;
    a.goal = goal;
    return a;
}

TEST_F(GameWindows, ProgressLineAndTestButtonsShowOnlyInPlay) {
    engine().project.achievements = {achievement("a", "Premier pas", 0), achievement("b", "", 1),
                                     achievement("c", "Collection", 5), achievement("d", "Fini", 2)};
    Achievements& progress = engine().gameplay->achievements;
    progress.progressById = {{"c", 2}};
    progress.unlockDates = {{"d", "2026-01-01 10:00"}};
    openAchievements(*this);
    EXPECT_TRUE(drew("Sans nom  (b)"));
    EXPECT_FALSE(drewPrefix("Progression"));
    EXPECT_FALSE(drew("Débloquer (essai)"));
    EXPECT_FALSE(drew("Remettre la progression à zéro"));
    EXPECT_FALSE(drew("Obtenu"));

    engine().playing = true;
    frames(2);
    std::vector<std::string> lines;
    for (const auto& [text, place] : texts)
        if (text.starts_with("Progression")) lines.push_back(text);
    // "Fini" has an unlock date and so shows "Obtenu" and no progress line; "Collection" has 2 of
    // its 5 steps in progressById.
    EXPECT_EQ(lines, (std::vector<std::string>{"Progression 0/1", "Progression 2/5"}));
    EXPECT_TRUE(drew("Obtenu"));
    EXPECT_TRUE(drew("Débloquer (essai)"));
    EXPECT_TRUE(drew("Remettre la progression à zéro"));
    engine().playing = false;
    // Progress belongs to the gameplay systems and not to the project, so SetUp does not reset it;
    // left here, it would reach later cases.
    progress.progressById.clear();
    progress.unlockDates.clear();
}

TEST_F(GameWindows, EachChangeIsSavedAndAFailedSaveSaysSo) {
    const fs::path file = s_dir / "project.zvproject";
    openAchievements(*this);
    click(on("+ Succès"));
    click(on("+ Succès"));
    ProjectSettings saved;
    // Read back from the disk into separate settings, so the checks see what was saved and not the
    // editor's list in memory.
    ASSERT_TRUE(saved.load(file));
    ASSERT_EQ(saved.achievements.size(), 2u);
    EXPECT_EQ(saved.achievements[1].id, "succes_2");
    EXPECT_EQ(saved.achievements[0].description, "Ce qu'il faut faire pour l'obtenir.");
    EXPECT_TRUE(editor().statusText.empty());

    // A folder in the file's place: the write fails.
    fs::remove(file);
    fs::create_directory(file);
    click(on("+ Succès"));
    EXPECT_EQ(editor().statusText, "Impossible d'enregistrer le projet");
    EXPECT_EQ(editor().statusTime, 2.0f);
    EXPECT_EQ(engine().project.achievements.size(), 3u) << "the list stays edited";
    fs::remove(file);
}

TEST_F(GameWindows, NegativeStepsAreStoredAsZero) {
    engine().project.achievements = {achievement("a", "A", 4)};
    openAchievements(*this);
    moveTo(on("4"));
    button(true);
    button(false);
    input().keys[Key::LeftCtrl] = 1;
    // Ctrl+A selects the old number, so that what is typed replaces it; otherwise "-3" would be
    // added to the "4".
    input().keys['A'] = 1;
    frame();
    input().keys[Key::LeftCtrl] = 0;
    input().keys['A'] = 0;
    frame();
    type("-3");
    input().keys[Key::Enter] = 1;
    frame();
    input().keys[Key::Enter] = 0;
    frame();
    // The goal is unsigned: -3 converted to 32 bits without a lower bound would become 4294967293
    // steps.
    EXPECT_EQ(engine().project.achievements[0].goal, 0u);
    ProjectSettings saved;
    ASSERT_TRUE(saved.load(s_dir / "project.zvproject"));
    EXPECT_EQ(saved.achievements.at(0).goal, 0u);
}

TEST(AchievementIds, NewIdIsTheFirstFreeFromTheCountUp) {
    struct Case {
        std::vector<std::string> ids;
        const char* fresh;
    };
    // The search starts at the count plus one: with "x" and "succes_3" in the list it tries
    // succes_3, finds it taken and goes on to succes_4. A free lower number is not used, as
    // {"succes_2"} gives succes_3 and not succes_1.
    for (const Case& c : {Case{{}, "succes_1"}, Case{{"succes_1"}, "succes_2"}, Case{{"succes_2"}, "succes_3"},
                          Case{{"x", "succes_3"}, "succes_4"}, Case{{"succes_2", "succes_5"}, "succes_3"}}) {
        std::vector<AchievementDef> list;
        for (const std::string& id : c.ids) list.push_back(achievement(id, "", 0));
        EXPECT_EQ(freshAchievementId(list), c.fresh);
    }
}

}  // namespace
}  // namespace zv
