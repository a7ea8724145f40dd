/*
 * Checks the parts of the interface that need no running system: the canvas scale, the placement
 * of nodes and the preparation of text. For placement, JSON is parsed into a node tree, layout is
 * given the parent rectangle and a scale, and the rectangles it stores in the children are
 * compared. The text functions are called directly, with their variables and resolver passed in.
 * No state is shared between the tests, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ui/UiDocument.h"
#include "ui/UiText.h"

namespace zv {
namespace {

using json = nlohmann::json;

TEST(UiCanvas, ScaleFollowsTheMatchWeight) {
    UiDocument d;
    EXPECT_FLOAT_EQ(d.scale(3840, 2160), 2.0f);
    // With a weight of 0 only the width counts: 1920 / 1920 = 1, although the height ratio is 0.5.
    d.match = 0;
    EXPECT_FLOAT_EQ(d.scale(1920, 540), 1.0f);
    // The ratios are 2 for the width and 1 for the height. They combine as powers, 2^0.5 * 1^0.5 =
    // 1.414, where a plain average would give 1.5.
    d.match = 0.5f;
    EXPECT_NEAR(d.scale(3840, 1080), std::sqrt(2.0f), 1e-5);
    EXPECT_GT(d.scale(0, 0), 0.0f) << "a zero-sized target still gives a usable scale";
}

// Rectangles are checked exactly: every value below is representable.
TEST(UiLayouts, ContainersPlaceTheirChildren) {
    // Each case gives a container as JSON and the rectangles expected for its children, as left,
    // top, right, bottom. The parent is 1000 x 500, so an anchor of 0.5 with an offset of 2 lands
    // at x = 502.
    struct Case {
        const char* name;
        const char* node;
        // Multiplies offsets, padding and spacing alike. At 2, a padding of 5 and a size of 100 x
        // 20 give 10, 10, 210, 50, and a spacing of 10 puts the next child at 50 + 20 = 70.
        float scale;
        // Listed in child order, hidden children included: these keep a rectangle from their own
        // offsets but use no slot. In the padded column the content runs from x = 10 to 970, so
        // the child anchored at 0.5 is centred on 490 and spans 440 to 540. The default spacing of
        // 8 puts the second child at 80 + 8 = 88.
        std::vector<UiRect> children;
    } cases[] = {
        {"negative size collapses", R"({"offsetMin": [50, 50], "offsetMax": [10, 10],
            "children": [{"offsetMax": [4, 4]}]})", 1, {{50, 50, 54, 54}}},
        {"anchors stretch", R"({"anchorMax": [1, 1], "offsetMax": [0, 0],
            "children": [{"anchorMin": [0.5, 0], "anchorMax": [1, 0.5], "offsetMin": [2, 2], "offsetMax": [-2, -2]}]})",
         1, {{502, 2, 998, 248}}},
        {"column with padding and spacing", R"({"anchorMax": [1, 1], "offsetMax": [0, 0], "layout": 1,
            "padding": [10, 20, 30, 40], "children": [{"offsetMax": [100, 60]}, {"offsetMax": [100, 60]},
            {"offsetMax": [100, 60], "anchorMin": [0.5, 0], "anchorMax": [0.5, 0]}]})",
         1, {{10, 20, 110, 80}, {10, 88, 110, 148}, {440, 156, 540, 216}}},
        {"hidden child takes no place", R"({"anchorMax": [1, 1], "offsetMax": [0, 0], "layout": 1,
            "children": [{"offsetMax": [100, 60]}, {"visible": false, "offsetMin": [5, 5], "offsetMax": [100, 60]},
            {"offsetMax": [100, 60]}]})",
         1, {{0, 0, 100, 60}, {5, 5, 100, 60}, {0, 68, 100, 128}}},
        {"stretching child in a column spans it", R"({"anchorMax": [1, 1], "offsetMax": [0, 0], "layout": 1,
            "children": [{"anchorMax": [1, 0], "offsetMax": [0, 50]}]})", 1, {{0, 0, 1000, 50}}},
        {"row centred vertically", R"({"anchorMax": [1, 1], "offsetMax": [0, 0], "layout": 2, "spacing": 4,
            "children": [{"offsetMax": [50, 100], "anchorMin": [0, 0.5], "anchorMax": [0, 0.5]},
            {"offsetMax": [30, 10], "anchorMax": [0, 1]}]})",
         1, {{0, 200, 50, 300}, {54, 0, 84, 500}}},
        {"grid ignores child sizes", R"({"anchorMax": [1, 1], "offsetMax": [0, 0], "layout": 3,
            "children": [{}, {}, {}, {"offsetMax": [1, 1]}]})",
         1, {{0, 0, 120, 120}, {128, 0, 248, 120}, {256, 0, 376, 120}, {0, 128, 120, 248}}},
        {"scale multiplies pixels", R"({"anchorMax": [1, 1], "offsetMax": [0, 0], "layout": 1, "spacing": 10,
            "padding": [5, 5, 5, 5], "children": [{"offsetMax": [100, 20]}, {"offsetMax": [100, 20]}]})",
         2, {{10, 10, 210, 50}, {10, 70, 210, 110}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiNode n = parseUiNode(json::parse(c.node));
        n.layout({0, 0, 1000, 500}, c.scale);
        // Must stop the test on a mismatch, since the loop indexes both lists by the same i.
        ASSERT_EQ(n.children.size(), c.children.size());
        for (size_t i = 0; i < n.children.size(); ++i) {
            const UiRect& r = n.children[i].rect;
            EXPECT_EQ(r, c.children[i]) << "child " << i << ": " << r.left << " " << r.top << " " << r.right << " "
                                        << r.bottom;
        }
    }
}

TEST(UiLayouts, NestedContainerLaysOutInsideItsSlot) {
    UiNode n = parseUiNode(json::parse(R"({"anchorMax": [1, 1], "offsetMax": [0, 0], "layout": 1, "children": [
        {"offsetMax": [300, 100], "layout": 2, "padding": [10, 10, 10, 10], "spacing": 0,
         "children": [{"offsetMax": [40, 20], "anchorMax": [0, 1]}, {"offsetMax": [40, 20], "anchorMax": [0, 1]}]}]})"));
    n.layout({0, 0, 1000, 500}, 1);
    // The inner row fills a 300 x 100 slot, and its padding of 10 leaves y from 10 to 90. A child
    // anchored from 0 to 1 vertically spans that height whatever its offsets say, so the 20 is
    // ignored.
    EXPECT_EQ(n.children[0].children[0].rect, (UiRect{10, 10, 50, 90}));
    EXPECT_EQ(n.children[0].children[1].rect, (UiRect{50, 10, 90, 90}));
}

TEST(UiText, SubstitutionAndValues) {
    const UiVars vars = {{"score", 12.0}, {"demi", 12.5}, {"vrai", true}, {"nom", "Zoé"}, {"n", -3},
                         {"liste", json::array({1, 2})}, {"rien", nullptr}};
    // Local variables hide global ones of the same name, so {nom} gives "Local" and not "Zoé".
    const UiVars local = {{"nom", "Local"}};
    // The resolved text is substituted in its turn: "@titre" becomes "Titre {nom}", then "Titre
    // Local". An unknown key comes back unchanged.
    const TextResolver resolver = [](const std::string& key) { return key == "titre" ? "Titre {nom}" : key; };
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Score : {score}", "Score : 12"},     {"{demi}", "12.50"},        {"{vrai}", "oui"},
        {"Score : {absent}", "Score : "},      {"{ sans fin", "{ sans fin"}, {"a } b", "a } b"},
        {"{absent}{n}", "-3"},                 {"{liste}{rien}", "[1,2]null"}, {"@titre", "Titre Local"},
        {"@", "@"},                            {"{nom}", "Local"},
    };
    for (const Case& c : cases) EXPECT_EQ(substituteText(c.text, vars, &local, resolver), c.expected) << c.text;
    // Both the local variables and the resolver are optional: a null pointer and an empty function
    // are accepted.
    EXPECT_EQ(substituteText("{nom}", vars, nullptr, {}), "Zoé");
    EXPECT_EQ(substituteText("@titre", vars, nullptr, {}), "@titre") << "without a resolver the text stays";
    // A whole number like 12.0, but far beyond any integer type, so it cannot be printed as "12"
    // is.
    EXPECT_EQ(uiValueText(1e300), "1e+300");
}

TEST(UiText, FileNames) {
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {{"Mon jeu", "Mon jeu"}, {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"}, {"  Jeu. . ", "Jeu"},
                 {"..", "Jeu"},          {"", "Jeu"},    {"   ", "Jeu"},   {"x\ty\n", "x_y_"}, {"Forêt", "Forêt"}};
    // Reserved and control characters each become an underscore, even at the end, as "x\ty\n"
    // shows. Spaces and dots are trimmed from the end and spaces from the start, a name left empty
    // falls back to "Jeu", and accented letters are kept.
    for (const Case& c : cases) EXPECT_EQ(sanitizeFileName(c.name), c.expected) << c.name;
}

}  // namespace
}  // namespace zv
