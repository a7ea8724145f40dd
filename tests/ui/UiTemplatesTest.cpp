// The built-in starting documents and the enumerations' display names.
#include <gtest/gtest.h>

#include "ui/UiTemplates.h"

namespace zv {
namespace {

// Lists the direct children only, so a nested container needs a call of its own.
std::vector<std::string> ids(const UiNode& node) {
    std::vector<std::string> out;
    for (const UiNode& c : node.children) out.push_back(c.id);
    return out;
}

TEST(UiTemplates, UnknownKindsGiveTheEmptyFullScreenRoot) {
    // Kinds are matched by exact case: "HUD" and "Menu" are as unknown as "autre", although "hud"
    // and "menu" exist.
    for (const char* kind : {"", "HUD", "Menu", "autre"}) {
        SCOPED_TRACE(kind);
        const UiDocument doc = makeUiTemplate(kind);
        EXPECT_EQ(doc.reference, (UiVec2{1920, 1080}));
        EXPECT_FALSE(doc.modal || doc.pause || doc.closeOnEscape);
        EXPECT_EQ(doc.root.id, "racine");
        EXPECT_EQ(doc.root.type, UiNodeType::Panel);
        // Anchors reaching (1, 1) with no offset stretch the root over the whole canvas; its alpha
        // of 0 keeps it invisible.
        EXPECT_EQ(doc.root.anchorMax, (UiVec2{1, 1}));
        EXPECT_EQ(doc.root.offsetMax, (UiVec2{0, 0}));
        EXPECT_EQ(doc.root.color.w, 0.0f);
        EXPECT_TRUE(doc.root.children.empty());
    }
}

TEST(UiTemplates, EachTemplateHoldsItsNodesAndSurvivesWritingAndReading) {
    for (const char* kind : {"hud", "menu", "dialogue", "inventaire"}) {
        SCOPED_TRACE(kind);
        const UiDocument doc = makeUiTemplate(kind);
        const nlohmann::json written = writeUiDocument(doc);
        // Compares JSON with JSON instead of the structures. The document goes through text, is
        // read back and written again, so a field that is written but not read back would show up
        // unless it holds its default.
        EXPECT_EQ(writeUiDocument(parseUiDocument(nlohmann::json::parse(written.dump()))), written);
    }
    const UiDocument hud = makeUiTemplate("hud");
    // The order of the ids matters, because the checks below reach the nodes by index.
    EXPECT_EQ(ids(hud.root), (std::vector<std::string>{"vie", "energie", "score", "munitions", "viseur", "message"}));
    EXPECT_EQ(hud.root.children[0].type, UiNodeType::ProgressBar);
    // A negative y places the edge above its anchor point, since y grows downwards.
    EXPECT_EQ(hud.root.children[0].offsetMin, (UiVec2{40, -96}));
    EXPECT_EQ(hud.root.children[3].font, "titre");
    EXPECT_EQ(hud.root.children[5].anim, UiTransition::Fade);

    const UiDocument menu = makeUiTemplate("menu");
    EXPECT_TRUE(menu.modal && menu.closeOnEscape && !menu.pause);
    // Has to stop the test on a mismatch, as the window is taken from index 0 right after.
    ASSERT_EQ(ids(menu.root), (std::vector<std::string>{"fenetre"}));
    const UiNode& window = menu.root.children[0];
    EXPECT_EQ(window.layoutMode, UiLayout::Column);
    EXPECT_EQ(window.anim, UiTransition::Bounce);
    EXPECT_EQ(ids(window), (std::vector<std::string>{"titre", "reprendre", "parametres", "volume", "quitter"}));
    // Index 4 is "quitter" in the list just checked, and index 3 below is "volume".
    const UiNode& quit = window.children[4];
    EXPECT_EQ(quit.type, UiNodeType::Button);
    EXPECT_EQ(quit.text, "Menu principal");
    EXPECT_EQ(quit.action, "menu");
    EXPECT_EQ(quit.offsetMax, (UiVec2{0, 72}));
    EXPECT_FLOAT_EQ(quit.hoverScale, 1.04f);
    EXPECT_EQ(window.children[3].type, UiNodeType::Slider);

    const UiDocument dialogue = makeUiTemplate("dialogue");
    ASSERT_EQ(ids(dialogue.root), (std::vector<std::string>{"boite"}));
    EXPECT_EQ(dialogue.root.children[0].anim, UiTransition::SlideUp);
    EXPECT_EQ(ids(dialogue.root.children[0]), (std::vector<std::string>{"nom", "texte"}));
    EXPECT_TRUE(dialogue.root.children[0].children[1].wrap);

    const UiDocument inventory = makeUiTemplate("inventaire");
    EXPECT_TRUE(inventory.modal && inventory.pause && inventory.closeOnEscape);
    // Looked up by id, so the test does not depend on where the grid stands in the tree.
    const UiNode* slots = inventory.root.find("cases");
    ASSERT_NE(slots, nullptr);
    EXPECT_EQ(slots->layoutMode, UiLayout::Grid);
    EXPECT_EQ(slots->columns, 6);
    // Three full rows of 6 columns. The loop indexes up to 17, so a wrong count must end the test
    // here.
    ASSERT_EQ(slots->children.size(), 18u);
    for (size_t i = 0; i < 18; ++i) {
        const UiNode& slot = slots->children[i];
        // Ids count from 1 while the index counts from 0: the first slot is "case1" and the last
        // "case18".
        EXPECT_EQ(slot.id, "case" + std::to_string(i + 1));
        EXPECT_EQ(slot.type, UiNodeType::Button);
        EXPECT_TRUE(slot.text.empty());
        // All the slots share this one action, so the id is what tells them apart.
        EXPECT_EQ(slot.action, "lua:on_case");
        EXPECT_EQ(slot.radius, 12.0f);
        EXPECT_EQ(slot.hoverColor.w, 0.18f);
    }
}

TEST(UiTemplates, DisplayNamesAndQuestionMarksBeyondEachTable) {
    EXPECT_EQ(uiNodeTypeName(UiNodeType::Panel), "Panneau");
    EXPECT_EQ(uiNodeTypeName(UiNodeType::Checkbox), "Case à cocher");
    EXPECT_EQ(uiNodeTypeName(UiNodeType::ProgressBar), "Barre de progression");
    // The cast makes a value that no enumerator has; the name functions must answer "?" instead of
    // reading past their table.
    EXPECT_EQ(uiNodeTypeName(static_cast<UiNodeType>(7)), "?");
    EXPECT_EQ(uiLayoutName(UiLayout::Grid), "Grille");
    // Grid is 3 in the documents, so 4 is the first value beyond the table, while the 255 below
    // lies far past the end.
    EXPECT_EQ(uiLayoutName(static_cast<UiLayout>(4)), "?");
    EXPECT_EQ(uiImageFitName(UiImageFit::NineSlice), "Bords conservés (9 parts)");
    EXPECT_EQ(uiImageFitName(UiImageFit::Stretch), "Étirée");
    EXPECT_EQ(uiImageFitName(static_cast<UiImageFit>(255)), "?");
    EXPECT_EQ(uiTransitionName(UiTransition::SlideRight), "Glisse vers la droite");
    EXPECT_EQ(uiTransitionName(UiTransition::Bounce), "Rebond");
    EXPECT_EQ(uiTransitionName(static_cast<UiTransition>(8)), "?");
}

}  // namespace
}  // namespace zv
