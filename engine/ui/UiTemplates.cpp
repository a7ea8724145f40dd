/*
 * Builds the starter UI documents and supplies the French names of the node enumerations.
 * makeUiTemplate prepares a document with a full-screen root, then hands it to at most one filler
 * chosen by the kind string, and the filler sets the root's children and any document flags. Nodes
 * are put together as local values and copied into their parent's children list, so a node has to
 * be complete, its own children included, before that assignment. The name functions index fixed
 * tables through one bounds-checked lookup.
 */
#include "ui/UiTemplates.h"

#include <array>

namespace zv {
namespace {

// Returns a reference, so both the tables passed in and the fallback have to outlive the call; all
// of them are function-level statics. A negative enum value cast to size_t becomes huge and
// therefore also lands on "?".
template <size_t N>
const std::string& nameOf(const std::array<std::string, N>& names, size_t value) {
    static const std::string unknown = "?";
    return value < N ? names[value] : unknown;
}

UiNode text(const std::string& id, UiVec2 anchorMin, UiVec2 anchorMax, UiVec2 offsetMin, UiVec2 offsetMax,
            const std::string& content, float fontSize) {
    UiNode n = makeUiNode(UiNodeType::Text, id, anchorMin, anchorMax, offsetMin, offsetMax);
    n.text = content;
    n.fontSize = fontSize;
    return n;
}

// A full bar at the bottom left, bound to the variable of its own name.
UiNode bar(const std::string& id, UiVec2 offsetMin, UiVec2 offsetMax, Vec4 fill, float radius) {
    UiNode n = makeUiNode(UiNodeType::ProgressBar, id, {0, 1}, {0, 1}, offsetMin, offsetMax);
    // The id doubles as the variable name, so renaming the node also changes which variable drives
    // the bar.
    n.bind = id;
    n.value = 1;
    n.color = {0, 0, 0, 0.55f};
    n.fillColor = fill;
    n.radius = radius;
    return n;
}

void hud(UiDocument& doc) {
    // Anchored to the bottom edge, hence the negative y offsets: 420 wide and 40 high, ending 56
    // above the edge. The energy bar below starts at -48, which leaves a gap of 8.
    UiNode life = bar("vie", {40, -96}, {460, -56}, {0.85f, 0.18f, 0.22f, 1}, 10);
    life.border = 2;
    life.shadow = 8;
    // A separate variable from the "vie" that fills the bar. Until a script sets it, the
    // placeholder is replaced by nothing.
    life.text = "{vie_texte}";
    life.fontSize = 22;

    UiNode energy = bar("energie", {40, -48}, {360, -30}, {0.25f, 0.7f, 1, 1}, 6);

    // Both anchors sit on the top right corner, so the x offsets are negative: the box runs from
    // 460 to 40 left of the edge.
    UiNode score = text("score", {1, 0}, {1, 0}, {-460, 30}, {-40, 90}, "Score : {score}", 40);
    score.alignH = 2;
    score.outline = 2;

    UiNode ammo = text("munitions", {1, 1}, {1, 1}, {-400, -120}, {-40, -40}, "{munitions} / {reserve}", 56);
    ammo.alignH = 2;
    ammo.font = "titre";
    ammo.outline = 2;

    // An 8 by 8 square centred on the screen; a radius of 4, half its side, rounds it into a dot.
    UiNode sight = makeUiNode(UiNodeType::Panel, "viseur", {0.5f, 0.5f}, {0.5f, 0.5f}, {-4, -4}, {4, 4});
    sight.color = {1, 1, 1, 0.9f};
    sight.radius = 4;
    sight.shadow = 3;

    UiNode message = text("message", {0.5f, 0.75f}, {0.5f, 0.75f}, {-700, -30}, {700, 30}, "{message}", 34);
    message.anim = UiTransition::Fade;

    // The braces copy the nodes, so a change made to one of the locals after this line would not
    // reach the document.
    doc.root.children = {life, energy, score, ammo, sight, message};
}

void menu(UiDocument& doc) {
    doc.modal = true;
    doc.closeOnEscape = true;
    doc.root.color = {0.02f, 0.03f, 0.06f, 0.65f};
    // 680 by 600. The vertical padding leaves 528 for the column, whose five children need 90 + 3
    // × 72 + 48 plus four gaps of 16, or 418. Count again when adding an entry.
    UiNode window = makeUiNode(UiNodeType::Panel, "fenetre", {0.5f, 0.5f}, {0.5f, 0.5f}, {-340, -300}, {340, 300});
    window.color = {0.08f, 0.09f, 0.12f, 0.96f};
    window.color2 = {0.04f, 0.05f, 0.07f, 0.96f};
    window.radius = 22;
    window.border = 1.5f;
    window.borderColor = {1, 1, 1, 0.12f};
    window.shadow = 30;
    window.anim = UiTransition::Bounce;
    window.layoutMode = UiLayout::Column;
    window.padding = {40, 36, 40, 36};
    window.spacing = 16;

    UiNode title = text("titre", {0, 0}, {1, 0}, {0, 0}, {0, 90}, "Menu", 64);
    title.font = "titre";
    UiNode volume = makeUiNode(UiNodeType::Slider, "volume", {0, 0}, {1, 0}, {0, 0}, {0, 48});
    volume.bind = "volume";
    volume.value = 0.8f;
    volume.color = {1, 1, 1, 0.12f};
    volume.radius = 8;
    window.children = {title, makeUiButton("reprendre", "Reprendre", "close"),
                       makeUiButton("parametres", "Paramètres", "settings"), volume,
                       makeUiButton("quitter", "Menu principal", "menu")};
    doc.root.children = {window};
}

void dialogue(UiDocument& doc) {
    // 1520 wide and 260 high, centred, with its lower edge 40 above the bottom of the screen.
    UiNode box = makeUiNode(UiNodeType::Panel, "boite", {0.5f, 1}, {0.5f, 1}, {-760, -300}, {760, -40});
    box.color = {0.03f, 0.04f, 0.06f, 0.88f};
    box.radius = 18;
    box.border = 2;
    box.borderColor = {0.9f, 0.75f, 0.4f, 0.6f};
    box.shadow = 20;
    box.anim = UiTransition::SlideUp;

    UiNode name = text("nom", {0, 0}, {0, 0}, {36, 18}, {700, 70}, "{dialogue_nom}", 40);
    name.alignH = 0;
    name.font = "titre";
    name.textColor = {1, 0.82f, 0.45f, 1};
    // Stretched over the box with insets, so it follows the box's size: here 1448 by 158. The top
    // inset of 78 keeps it 8 below the name, which ends at 70.
    UiNode line = text("texte", {0, 0}, {1, 1}, {36, 78}, {-36, -24}, "{dialogue_texte}", 32);
    line.alignH = 0;
    line.alignV = 0;
    line.wrap = true;
    box.children = {name, line};
    doc.root.children = {box};
}

void inventory(UiDocument& doc) {
    doc.modal = true;
    doc.pause = true;
    doc.closeOnEscape = true;
    doc.root.color = {0, 0, 0, 0.5f};
    UiNode window = makeUiNode(UiNodeType::Panel, "fenetre", {0.5f, 0.5f}, {0.5f, 0.5f}, {-440, -360}, {440, 360});
    window.color = {0.07f, 0.08f, 0.1f, 0.97f};
    window.radius = 20;
    window.shadow = 30;
    window.anim = UiTransition::Zoom;

    UiNode title = text("titre", {0, 0}, {1, 0}, {0, 20}, {0, 90}, "Inventaire", 52);
    title.font = "titre";
    // Inset in the 880 by 720 window, this leaves 800 by 570. Six cells of 120 with five gaps of
    // 14 take 790 across, and 18 slots make three rows, 388 high.
    UiNode slots = makeUiNode(UiNodeType::Panel, "cases", {0, 0}, {1, 1}, {40, 110}, {-40, -40});
    slots.layoutMode = UiLayout::Grid;
    slots.columns = 6;
    slots.cell = {120, 120};
    slots.spacing = 14;
    for (int i = 1; i <= 18; ++i) {
        // The slots share one action string; their ids, "case1" to "case18", are what tells them
        // apart.
        UiNode slot = makeUiButton("case" + std::to_string(i), "", "lua:on_case");
        slot.color = {1, 1, 1, 0.06f};
        slot.hoverColor = {1, 1, 1, 0.18f};
        slot.radius = 12;
        slots.children.push_back(std::move(slot));
    }
    window.children = {title, slots};
    doc.root.children = {window};
}

}  // namespace

// Fields not listed here keep the defaults of UiNode.
UiNode makeUiNode(UiNodeType type, const std::string& id, UiVec2 anchorMin, UiVec2 anchorMax, UiVec2 offsetMin,
                  UiVec2 offsetMax) {
    UiNode n;
    n.type = type;
    n.id = id;
    n.anchorMin = anchorMin;
    n.anchorMax = anchorMax;
    n.offsetMin = offsetMin;
    n.offsetMax = offsetMax;
    return n;
}

UiNode makeUiButton(const std::string& id, const std::string& text, const std::string& action) {
    // The anchors span the parent's width, while the height comes from the offsets alone. Callers
    // restyle the returned node, as the inventory slots do with their colours and radius.
    UiNode n = makeUiNode(UiNodeType::Button, id, {0, 0}, {1, 0}, {0, 0}, {0, 72});
    n.text = text;
    n.action = action;
    n.color = {0.1f, 0.12f, 0.16f, 0.85f};
    n.hoverColor = {0.2f, 0.45f, 0.95f, 0.95f};
    n.radius = 12;
    n.border = 1.5f;
    n.borderColor = {1, 1, 1, 0.15f};
    n.hoverScale = 1.04f;
    n.fontSize = 32;
    return n;
}

UiDocument makeUiTemplate(const std::string& kind) {
    UiDocument doc;
    // The offsets and font sizes in the fillers are written for this reference size.
    doc.reference = {1920, 1080};
    doc.match = 1;
    // Has to come before the fillers: they write the root's children, and some its colour, which a
    // later assignment would erase.
    doc.root = makeUiNode(UiNodeType::Panel, "racine", {0, 0}, {1, 1}, {0, 0}, {0, 0});
    if (kind == "hud") hud(doc);
    else if (kind == "menu") menu(doc);
    else if (kind == "dialogue") dialogue(doc);
    else if (kind == "inventaire") inventory(doc);
    return doc;
}

const std::string& uiNodeTypeName(UiNodeType type) {
    // Entries follow the order of the enumerators. A new enumerator shows as "?" until its name is
    // added, and raising the array size without adding a name would show an empty string.
    static const std::array<std::string, 7> names = {"Panneau", "Texte", "Image", "Bouton", "Curseur",
                                                      "Case à cocher", "Barre de progression"};
    return nameOf(names, static_cast<size_t>(type));
}

const std::string& uiLayoutName(UiLayout layout) {
    static const std::array<std::string, 4> names = {"Libre", "Colonne", "Ligne", "Grille"};
    return nameOf(names, static_cast<size_t>(layout));
}

const std::string& uiImageFitName(UiImageFit fit) {
    static const std::array<std::string, 4> names = {"Étirée", "Contenue", "Couvrante", "Bords conservés (9 parts)"};
    return nameOf(names, static_cast<size_t>(fit));
}

const std::string& uiTransitionName(UiTransition transition) {
    static const std::array<std::string, 8> names = {"Aucune", "Fondu", "Glisse vers le haut", "Glisse vers le bas",
                                                      "Glisse vers la gauche", "Glisse vers la droite", "Zoom",
                                                      "Rebond"};
    return nameOf(names, static_cast<size_t>(transition));
}

}  // namespace zv
