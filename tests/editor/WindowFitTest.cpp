// The editor's windows at the sizes they open with: every button, label and
// number they draw is whole inside the window, read back from the glyphs
// drawn inside their clip rectangles.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "core/CollisionLayers.h"
#include "ecs/Components.h"
#include "ecs/TerrainComponent.h"
#include "editor/Editor.h"
#include "editor/inspector/PropertyRows.h"
#include "editor/panels/CollisionLayersWindow.h"
#include "editor/panels/UiDocumentEditor.h"
#include "net/Network.h"
#include "platform/Window.h"
#include "runtime/Engine.h"
#include "ui/UiTemplates.h"
#include "EditorWindowsDriver.h"
#include "VisibleTexts.h"

namespace zv {
namespace {

using test::findVisible;
using test::listed;
using test::VisibleText;

class WindowFit : public test::EditorWindowsDriver {
protected:
    static void SetUpTestSuite() { startEditor("zv_window_fit_", "", 1280, 720); }
    void SetUp() override {
        ASSERT_TRUE(editor().hasGui());
        engine().world.clear();
        engine().playing = false;
        editor().selected = Entity::kNone;
        editor().terrainTool = 0;
        input() = InputState{};
    }

    // The window drawn by `draw` at the size its code gives it on first use,
    // at the top left, for a few frames; the texts read at the last one.
    void showAtFirstUseSize(const char* window, std::function<void()> draw, float height = 0) {
        if (ImGuiWindow* w = ImGui::FindWindowByName(window)) w->SetWindowSizeAllowFlags |= ImGuiCond_FirstUseEver;
        drawEachFrame([this, draw, window] {
            draw();
            visible = test::visibleTexts(window);
            laidOut = test::visibleTexts(window, true);
        });
        frame();
        ImGui::SetWindowPos(window, {0, 20});
        if (height > 0) ImGui::SetWindowSize(window, {ImGui::FindWindowByName(window)->SizeFull.x, height});
        frames(3);
    }
    static ImRect content(const char* window) { return ImGui::FindWindowByName(window)->InnerClipRect; }

    // Each label readable whole, in a button's frame that lies inside the window.
    void expectButtonsInside(const char* window, const std::vector<std::string>& labels) {
        const ImRect inside = content(window);
        const float pad = ImGui::GetStyle().FramePadding.x;
        for (const std::string& label : labels) {
            const VisibleText* t = findVisible(visible, label);
            ASSERT_NE(t, nullptr) << label << " is not readable in " << window << " of width "
                                  << ImGui::FindWindowByName(window)->Size.x << ":\n" << listed(visible);
            EXPECT_GE(t->rect.Min.x - pad, inside.Min.x - 0.5f) << label;
            EXPECT_LE(t->rect.Max.x + pad, inside.Max.x + 0.5f) << label;
        }
    }
    // Every text drawn in the window's visible height is readable whole.
    void expectEveryTextWhole(const char* window) {
        const ImRect inside = content(window);
        for (const VisibleText& t : laidOut) {
            // Below or above the window's view it is scrolled to, not cut.
            if (t.rect.Min.y < inside.Min.y - 0.5f || t.rect.Max.y > inside.Max.y + 0.5f) continue;
            EXPECT_NE(findVisible(visible, t.text), nullptr) << "cut in " << window << ": " << t.text << "\n"
                                                             << listed(visible);
        }
    }

    // A table row read as one text: its id, then the name.
    bool readsRow(const std::string& name) const {
        for (const VisibleText& t : visible)
            if (test::withoutSpaces(t.text).ends_with(test::withoutSpaces(name))) return true;
        return false;
    }

    std::vector<VisibleText> visible;
    std::vector<VisibleText> laidOut;
};

TEST_F(WindowFit, TerrainButtonsLieInsideTheInspectorAtItsFirstWidthAndNarrower) {
    const Entity e = engine().world.create("Sol");
    TerrainComponent& t = engine().world.add<TerrainComponent>(e);
    t.size = 64.0f;
    t.resolution = 64;
    editor().selected = e;
    const auto inspector = [] { editor().drawInspector(); };
    showAtFirstUseSize("Inspecteur", inspector, 690);
    const float firstWidth = ImGui::FindWindowByName("Inspecteur")->SizeFull.x;
    const std::vector<std::string> buttons = {"Monter",  "Creuser", "Adoucir",  "Aplanir", "Peindre",
                                              "Placer des objets", "Annuler le dernier coup",
                                              "Collines au hasard", "Tout aplanir", "Ajouter les collisions"};
    for (const float width : {firstWidth, 240.0f}) {
        SCOPED_TRACE(width);
        ImGui::SetWindowSize("Inspecteur", {width, 690});  // within the display: it scrolls
        for (const int32_t tool : {0, 4, 5}) {  // none, flatten, paint
            editor().terrainTool = tool;
            frames(3);
            expectButtonsInside("Inspecteur", {buttons.begin(), buttons.end() - 1});
            if (width == firstWidth) expectEveryTextWhole("Inspecteur");
        }
        ImGui::SetScrollY(ImGui::FindWindowByName("Inspecteur"), 10000);  // the end of the section
        frames(3);
        expectButtonsInside("Inspecteur", {buttons.back()});
        if (width == firstWidth) expectEveryTextWhole("Inspecteur");
        ImGui::SetScrollY(ImGui::FindWindowByName("Inspecteur"), 0);
    }
}

// A colour's channels keep their three decimals however narrow the column.
TEST_F(WindowFit, ColourChannelsShowEveryDigit) {
    float rgb[3] = {0.55f, 0.38f, 0.2f};
    float rgba[4] = {0.55f, 0.38f, 0.2f, 1.0f};
    const auto rows = [&] {
        ImGui::Begin("Couleurs", nullptr, ImGuiWindowFlags_NoSavedSettings);
        if (propertyTable("c")) {
            propertyColor("Teinte", rgb);
            ImGui::EndTable();
        }
        if (featureTable("f")) {
            propertyColor4("Couleur", rgba);
            ImGui::EndTable();
        }
        ImGui::End();
    };
    showAtFirstUseSize("Couleurs", rows);
    for (const float width : {600.0f, 330.0f, 260.0f}) {
        SCOPED_TRACE(width);
        ImGui::SetWindowSize("Couleurs", {width, 300});
        frames(3);
        const ImRect inside = content("Couleurs");
        // Two of "0.550", "0.380", "0.200", one "1.000", each whole and inside.
        int found = 0;
        for (const VisibleText& t : visible)
            for (const char* digits : {"0.550", "0.380", "0.200", "1.000"})
                if (t.text.ends_with(digits) && t.text.size() <= 7) {
                    ++found;
                    EXPECT_LE(t.rect.Max.x, inside.Max.x + 0.5f) << t.text;
                }
        EXPECT_EQ(found, 7) << listed(visible);
    }
}

// Labels longer than the label column's own width widen it; the value starts after them.
TEST_F(WindowFit, LabelColumnsAreAsWideAsTheirLongestLabel) {
    bool flag = false;
    float value = 0.5f;
    std::string text = "x";
    float checkboxLeft = 0, fieldLeft = 0;
    const auto rows = [&] {
        ImGui::Begin("Lignes", nullptr, ImGuiWindowFlags_NoSavedSettings);
        if (propertyTable("p")) {
            propertyCheckbox("Court", &flag);
            propertyCheckbox("Souris capturée en jeu", &flag);
            checkboxLeft = ImGui::GetItemRectMin().x;
            ImGui::EndTable();
        }
        if (featureTable("f")) {
            propertyLongText("Relais (parties par code)", text);
            fieldLeft = ImGui::GetItemRectMin().x;
            propertyDrag("Paliers", &value, 0.1f, 0, 1);
            ImGui::EndTable();
        }
        ImGui::End();
    };
    showAtFirstUseSize("Lignes", rows);
    ImGui::SetWindowSize("Lignes", {420, 300});
    frames(3);
    for (const char* label : {"Court", "Souris capturée en jeu", "Relais (parties par code)", "Paliers"})
        ASSERT_NE(findVisible(visible, label), nullptr) << label << "\n" << listed(visible);
    EXPECT_GE(checkboxLeft, findVisible(visible, "Souris capturée en jeu")->rect.Max.x);
    EXPECT_GE(fieldLeft, findVisible(visible, "Relais (parties par code)")->rect.Max.x);
}

// The windows the user found cut, at their first-use sizes.
TEST_F(WindowFit, ToolWindowsShowTheirRowsWhole) {
    struct Case {
        const char* window;
        std::function<void()> draw;
        std::vector<std::string> labels;
    };
    editor().showProject = true;
    editor().showMultiplayer = true;
    editor().uiEditor->showAchievements = true;
    engine().project.achievements = {AchievementDef{"premier", "Premier pas", "Marcher.", "", false, 3}};
    const Case cases[] = {
        {"Projet", [] { editor().drawProjectWindow(); }, {"Souris capturée en jeu", "Exporter le jeu…"}},
        {"Multijoueur", [] { editor().drawMultiplayerPanel(); }, {"Personnage joueur", "Relais (parties par code)"}},
        {"Succès du jeu", [] { editor().drawAchievements(); }, {"Paliers (0 : d'un coup)", "Description"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        showAtFirstUseSize(c.window, c.draw);
        for (const std::string& label : c.labels)
            EXPECT_NE(findVisible(visible, label), nullptr) << label << "\n" << listed(visible);
        expectEveryTextWhole(c.window);
    }
}

TEST_F(WindowFit, UiPropertiesShowTheirLabelsWhole) {
    UiEditorState s;
    openUiDocument(s, "ui/essai.zvui", makeUiTemplate("vide"));
    const auto pane = [&] {
        ImGui::Begin("Propriétés UI", nullptr, ImGuiWindowFlags_NoSavedSettings);
        drawUiPropertiesPane(engine(), s);
        ImGui::End();
    };
    showAtFirstUseSize("Propriétés UI", pane);
    ImGui::SetWindowSize("Propriétés UI", {300, 700});
    frames(3);
    EXPECT_NE(findVisible(visible, "Résolution de travail"), nullptr) << listed(visible);
    expectEveryTextWhole("Propriétés UI");
}

// With more players than the window has room for, the list scrolls inside
// what is left of the window and reaches its last player.
TEST_F(WindowFit, PlayersListScrollsInsideTheMultiplayerWindow) {
    ASSERT_TRUE(engine().network);
    Network& net = *engine().network;
    net.state = NetState::Hosting;
    net.localId = 1;
    net.players.clear();
    for (uint32_t id = 1; id <= 24; ++id) net.players.push_back({id, fmt::format("Joueur {}", id), 0});
    engine().playing = true;
    editor().showMultiplayer = true;
    showAtFirstUseSize("Multijoueur", [] { editor().drawMultiplayerPanel(); }, 640);
    const ImGuiWindow* w = ImGui::FindWindowByName("Multijoueur");
    ImGuiTable* table = ImGui::TableFindByID(ImHashStr("players", 0, w->ID));
    ASSERT_NE(table, nullptr);
    EXPECT_LE(table->OuterRect.Max.y, w->InnerClipRect.Max.y + 0.5f) << "the list runs past the window's bottom";
    EXPECT_GE(table->OuterRect.GetHeight(), 3 * ImGui::GetTextLineHeight());
    EXPECT_TRUE(readsRow("Joueur 1  (vous)")) << listed(visible);
    ASSERT_NE(table->InnerWindow, w) << "the list scrolls on its own";
    ImGui::SetScrollY(table->InnerWindow, table->InnerWindow->ScrollMax.y + 1000);
    frames(2);
    EXPECT_TRUE(readsRow("Joueur 24")) << listed(visible);
    net.players.clear();
    net.state = NetState::Offline;
    engine().playing = false;
}

// Help texts break at spaces only: never inside a call, never before French
// double punctuation; put back together they are the text.
TEST_F(WindowFit, HelpTextsWrapOnlyAtSpaces) {
    const std::string help =
        "Un dialogue est une suite de répliques ; chacune passe à la suivante ou propose des choix. En jeu : "
        "zv.dialogue(\"dialogues/garde.zvdialog\") ou self:talk(…). Conditions et actions en Lua (ex. "
        "condition « or >= 10 », action « or = or - 10 »).";
    const std::string call = "zv.dialogue(\"dialogues/garde.zvdialog\")";
    float width = 0;
    std::vector<std::string> lines;
    const auto draw = [&] {
        ImGui::SetNextWindowSize({width, 600});
        ImGui::Begin("Aide", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar);
        helpText(help.c_str());
        ImGui::End();
    };
    showAtFirstUseSize("Aide", draw);
    const float callWidth = ImGui::CalcTextSize(call.c_str()).x + 2 * ImGui::GetStyle().WindowPadding.x;
    for (width = 140; width <= 640; width += 9) {
        SCOPED_TRACE(width);
        frames(2);
        std::string joined;
        const ImRect inside = content("Aide");
        for (const VisibleText& t : visible) {
            if (!inside.Contains(t.rect.Min)) continue;  // the title bar
            EXPECT_FALSE(t.text.starts_with(";") || t.text.starts_with(":") || t.text.starts_with("»")) << t.text;
            EXPECT_FALSE(t.text.ends_with("«")) << t.text;
            joined += t.text;
        }
        EXPECT_EQ(test::withoutSpaces(joined), test::withoutSpaces(help)) << listed(visible);
        if (width >= callWidth) {
            bool whole = false;
            for (const VisibleText& t : visible) whole |= inside.Contains(t.rect.Min) && test::withoutSpaces(t.text).find(call) != std::string::npos;
            EXPECT_TRUE(whole) << listed(visible);
        }
    }
}

TEST_F(WindowFit, CollisionLayersResetButtonReadsInFull) {
    CollisionLayers layers;
    const auto draw = [&] {
        ImGui::Begin("Couches", nullptr, ImGuiWindowFlags_NoSavedSettings);
        drawCollisionLayersContents(layers);
        ImGui::End();
    };
    showAtFirstUseSize("Couches", draw);
    ImGui::SetWindowSize("Couches", {300, 700});
    frames(3);
    expectButtonsInside("Couches", {"Enregistrer dans le projet", "Tout cocher"});
}

}  // namespace
}  // namespace zv
