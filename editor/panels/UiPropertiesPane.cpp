// The UI document editor's properties pane: the screen's settings and every
// property of the selected element, grouped by what its kind uses.
#include <algorithm>
#include <cfloat>
#include <string>

#include <imgui.h>

#include "core/Utf8.h"
#include "editor/inspector/PropertyRows.h"
#include "editor/panels/UiDocumentEditor.h"
#include "runtime/Engine.h"
#include "ui/UiTemplates.h"

namespace zv {

// propertyLabel leaves an ID pushed that the PopID here closes, which is why rows can all reuse
// "##v". ImGui takes the equal bounds 0 and 0 as no limit. value must point to two floats; the
// result is true on frames where the user changes one.
bool propertyVec2(const char* label, float value[2], float speed, const char* format) {
    propertyLabel(label);
    const bool changed = ImGui::DragFloat2("##v", value, speed, 0.0f, 0.0f, format);
    ImGui::PopID();
    return changed;
}

namespace {

// Counted in bytes with the terminator, so an edited text holds at most 8191 bytes, fewer
// characters when they are accented.
constexpr size_t kTextBuffer = 8192;
constexpr float kAnchorButtonWidth = 28, kAnchorButtonHeight = 24;
// The order is tied to the indices textRows works out from the stored name: 0 "jeu", 1 "titre", 2
// "texte".
constexpr const char* kFonts[] = {"jeu", "titre", "texte"};
constexpr const char* kAlignH[] = {"Gauche", "Centre", "Droite"};
constexpr const char* kAlignV[] = {"Haut", "Milieu", "Bas"};
// Row by row from the top left, read as r * 3 + c by the anchor grid in positionRows.
constexpr const char* kAnchorArrows[] = {"↖", "↑", "↗", "←", "•", "→", "↙", "↓", "↘"};

bool intDrag(const char* label, int32_t* value, float speed, int min, int max) {
    propertyLabel(label);
    const bool changed = ImGui::DragInt("##v", value, speed, min, max, "%d");
    ImGui::PopID();
    return changed;
}

// Hands over the address of x as the start of four floats, so Vec4 must keep its components
// contiguous and in order.
bool colour(const char* label, Vec4& c) { return propertyColor4(label, &c.x); }
bool vec2(const char* label, UiVec2& v, float speed, const char* format) {
    return propertyVec2(label, &v.x, speed, format);
}

// A combo over an 8-bit enumeration named by a function of the value.
template <typename E>
void enumCombo(const char* label, E& value, int count, const std::string& (*name)(E)) {
    // The template relies on enumerators running from 0 to count - 1 without gaps. The count is
    // written by hand at each call, so a new enumerator stays out of the list until that number is
    // raised.
    propertyLabel(label);
    if (ImGui::BeginCombo("##c", name(value).c_str())) {
        for (int i = 0; i < count; ++i)
            if (ImGui::Selectable(name(E(i)).c_str(), int(value) == i)) value = E(i);
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

// A stored value past the end shows as the last item (9 of 3 items shows index 2) but is written
// back only when propertyCombo reports a choice, so merely displaying an element does not alter
// it.
void byteCombo(const char* label, uint8_t& value, const char* const* items, int count) {
    int index = std::min<int>(value, count - 1);
    if (propertyCombo(label, &index, items, count)) value = uint8_t(index);
}

// One buffer for the multi-line text: the text is cut on a character
// boundary and replaced only when the user edits it.
void textBox(std::string& text) {
    static char buffer[kTextBuffer];
    // Refilled from the node on each call, so the shared static buffer does not carry one
    // element's text over to the next selection.
    copyUtf8ToBuffer(text, buffer, sizeof buffer);
    if (ImGui::InputTextMultiline("##m", buffer, sizeof buffer, {-FLT_MIN, 52})) text = buffer;
}

void documentRows(UiDocument& doc) {
    // The order of the tests matters: a closed header stops before featureTable, and a table that
    // did not open must not reach EndTable.
    if (!ImGui::CollapsingHeader("Écran", ImGuiTreeNodeFlags_DefaultOpen) || !featureTable("doc")) return;
    vec2("Résolution de travail", doc.reference, 1, "%.0f");
    // The format holds a word and no number, so the slider shows which side dominates: 0.3 reads
    // "largeur", 0.5 and above "hauteur".
    propertySlider("Adapter selon", &doc.match, 0, 1, doc.match < 0.5f ? "largeur" : "hauteur");
    propertyCheckbox("Modal (menu)", &doc.modal);
    propertyCheckbox("Met le jeu en pause", &doc.pause);
    propertyCheckbox("Échap le ferme", &doc.closeOnEscape);
    intDrag("Couche", &doc.layer, 0.1f, -10, 10);
    ImGui::EndTable();
}

// Called for elements below the root only, because keeping the rectangle while anchors change
// needs a parent to measure against.
void positionRows(UiEditorState& s, UiNode& n) {
    if (!ImGui::CollapsingHeader("Position", ImGuiTreeNodeFlags_DefaultOpen)) return;
    ImGui::TextDisabled("Attacher à :");
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Column and row become fractions of the parent: r = 0, c = 2 gives (1, 0), the top
            // right corner, drawn with arrow 2.
            const UiVec2 point{c * 0.5f, r * 0.5f};
            // Lit only when both anchors sit on this point, so a stretched element lights none.
            // The result is kept in a local because a click changes the anchors between the style
            // push and its pop, which must agree.
            const bool current = n.anchorMin == point && n.anchorMax == point;
            if (c > 0) ImGui::SameLine();
            if (current) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
            ImGui::PushID(r * 3 + c);
            if (ImGui::Button(kAnchorArrows[r * 3 + c], {kAnchorButtonWidth, kAnchorButtonHeight}))
                setAnchorsKeepingRect(s, point, point);
            ImGui::PopID();
            if (current) ImGui::PopStyleColor();
        }
    // The buttons act on copies: the node's anchors change under them.
    const UiVec2 amin = n.anchorMin, amax = n.anchorMax;
    WrapRow row;
    if (row.button("Étirer partout")) setAnchorsKeepingRect(s, {0, 0}, {1, 1});
    // Stretches one axis and keeps the other: anchors at (0.5, 0) for both corners become (0, 0)
    // and (1, 0).
    if (row.button("Largeur")) setAnchorsKeepingRect(s, {0, amin.y}, {1, amax.y});
    if (row.button("Hauteur")) setAnchorsKeepingRect(s, {amin.x, 0}, {amax.x, 1});
    if (!featureTable("pos")) return;
    // Unlike the buttons above, these rows write the anchors directly and leave the offsets alone,
    // so the element moves or changes size with them.
    vec2("Ancre min", n.anchorMin, 0.01f, "%.2f");
    vec2("Ancre max", n.anchorMax, 0.01f, "%.2f");
    vec2("Coin haut-gauche", n.offsetMin, 1, "%.0f");
    vec2("Coin bas-droit", n.offsetMax, 1, "%.0f");
    ImGui::EndTable();
}

void lookRows(Engine& engine, UiNode& n) {
    if (!ImGui::CollapsingHeader("Apparence", ImGuiTreeNodeFlags_DefaultOpen) || !featureTable("look")) return;
    colour("Fond", n.color);
    colour("Dégradé vers", n.color2);
    propertyDrag("Coins arrondis", &n.radius, 0.2f, 0, 200, "%.0f px");
    propertyDrag("Bordure", &n.border, 0.1f, 0, 20, "%.1f px");
    // Dependent rows such as this one test the value just edited, so they appear or vanish in the
    // same frame; the hidden setting stays stored.
    if (n.border > 0) colour("Couleur bordure", n.borderColor);
    propertyDrag("Ombre", &n.shadow, 0.2f, 0, 100, "%.0f px");
    propertyAssetFile(engine, "Image", n.image, {".png", ".jpg", ".jpeg", ".tga", ".bmp"});
    if (!n.image.empty()) {
        // The file row above has the same "Image" label, so the combo gets its own ID scope to
        // keep the two apart.
        ImGui::PushID("mode");
        enumCombo("Image", n.imageMode, 4, uiImageFitName);
        ImGui::PopID();
        if (n.imageMode == UiImageFit::NineSlice) propertyDrag("Bord conservé", &n.slice, 0.5f, 1, 512, "%.0f px");
        colour("Teinte", n.tint);
    }
    ImGui::EndTable();
}

void textRows(UiNode& n) {
    if (!ImGui::CollapsingHeader("Texte", ImGuiTreeNodeFlags_DefaultOpen)) return;
    if (featureTable("txt")) {
        propertyLabel("Texte");
        textBox(n.text);
        ImGui::PopID();
        // Any other stored name shows as the game font and is kept until one is chosen.
        int font = n.font == "titre" ? 1 : n.font == "texte" ? 2 : 0;
        if (propertyCombo("Police", &font, kFonts, 3)) n.font = kFonts[font];
        propertyDrag("Taille", &n.fontSize, 0.2f, 6, 300, "%.0f px");
        colour("Couleur", n.textColor);
        byteCombo("Alignement", n.alignH, kAlignH, 3);
        byteCombo("Vertical", n.alignV, kAlignV, 3);
        propertyCheckbox("Retour à la ligne", &n.wrap);
        propertyCheckbox("Ombre du texte", &n.textShadow);
        propertyDrag("Contour", &n.outline, 0.1f, 0, 10, "%.1f px");
        if (n.outline > 0) colour("Couleur contour", n.outlineColor);
        ImGui::EndTable();
    }
    // Drawn after the table is closed, so the hint spans the pane instead of landing in a cell.
    helpText("{nom} : variable (zv.ui_set). @cle : texte traduit.");
}

void buttonRows(Engine& engine, UiNode& n) {
    if (!ImGui::CollapsingHeader("Bouton", ImGuiTreeNodeFlags_DefaultOpen)) return;
    if (featureTable("btn")) {
        propertyLongText("Action", n.action);
        colour("Survol", n.hoverColor);
        colour("Appui", n.pressColor);
        propertyDrag("Grossit au survol", &n.hoverScale, 0.005f, 0.8f, 1.5f, "%.2f");
        propertyAssetFile(engine, "Son du clic", n.sound, {".wav", ".ogg", ".mp3", ".flac"});
        ImGui::EndTable();
    }
    helpText("Actions : close · open:ui/x.zvui · close:ui/x.zvui · scene:niveaux/n2.zvscene · lua:ma_fonction · resume · "
             "pause · settings · menu · quit · var:nom=valeur. Toujours : on_ui(écran, élément, \"click\").");
}

void valueRows(UiNode& n) {
    if (!ImGui::CollapsingHeader("Valeur", ImGuiTreeNodeFlags_DefaultOpen) || !featureTable("val")) return;
    propertyLongText("Liée à la variable", n.bind);
    propertyDrag("Valeur", &n.value, 0.01f, 0, 0, "%.2f");
    // A checkbox has no range to set, while sliders and progress bars both do.
    if (n.type != UiNodeType::Checkbox) {
        propertyDrag("Minimum", &n.min, 0.1f, 0, 0, "%.2f");
        propertyDrag("Maximum", &n.max, 0.1f, 0, 0, "%.2f");
    }
    if (n.type == UiNodeType::Slider) propertyDrag("Pas", &n.step, 0.01f, 0, 100, "%.2f");
    colour("Remplissage", n.fillColor);
    if (n.type == UiNodeType::ProgressBar) propertyCheckbox("Verticale", &n.vertical);
    ImGui::EndTable();
}

void childrenRows(UiNode& n) {
    // The one header here besides "Apparition" that starts closed; it is offered for every kind of
    // element, since any node may hold children.
    if (!ImGui::CollapsingHeader("Enfants") || !featureTable("lay")) return;
    enumCombo("Disposition", n.layoutMode, 4, uiLayoutName);
    propertyDrag("Espacement", &n.spacing, 0.2f, 0, 200, "%.0f px");
    propertyLabel("Marges");
    // The four margins are edited as consecutive floats starting at padding.x.
    ImGui::DragFloat4("##v", &n.padding.x, 0.5f, 0, 500, "%.0f");
    ImGui::PopID();
    if (n.layoutMode == UiLayout::Grid) {
        // The drag stops at 1, but a number typed with Ctrl+click can go below it; 0 or -3 is
        // brought back to 1.
        if (intDrag("Colonnes", &n.columns, 0.1f, 1, 32) && n.columns < 2) n.columns = 1;
        vec2("Taille des cases", n.cell, 1, "%.0f");
    }
    ImGui::EndTable();
}

void appearRows(UiEditorState& s, UiNode& n) {
    if (!ImGui::CollapsingHeader("Apparition")) return;
    if (featureTable("anim")) {
        enumCombo("Animation", n.anim, 8, uiTransitionName);
        propertyDrag("Durée", &n.animDuration, 0.01f, 0.01f, 5, "%.2f s");
        propertyDrag("Délai", &n.animDelay, 0.01f, 0, 5, "%.2f s");
        ImGui::EndTable();
    }
    // animationTime is the clock the preview passes to its draw call for the whole document, so
    // this restarts the other elements' animations too. The button sits outside the table and
    // works even when that did not open.
    if (ImGui::Button("Rejouer")) s.animationTime = 0;
}

}  // namespace

// The screen's settings come first and need no selection. The node is looked up again by path on
// each call, and the reference holds for the rest of the pane because these rows edit fields, not
// the tree's structure.
void drawUiPropertiesPane(Engine& engine, UiEditorState& s) {
    documentRows(s.document);
    UiNode* node = selectedUiNode(s);
    if (!node) {
        helpText("Choisissez un élément dans l'arbre ou dans l'aperçu.");
        return;
    }
    UiNode& n = *node;
    // The scope is the same for whichever element is selected, so headers keep their open or
    // closed state when the selection changes.
    ImGui::PushID("sel");
    if (ImGui::CollapsingHeader("Élément", ImGuiTreeNodeFlags_DefaultOpen) && featureTable("gen")) {
        propertyLongText("Nom", n.id);
        // The tests further down read n.type after this combo, so a new kind brings its own groups
        // of rows at once. Fields of the former kind are left as they were.
        enumCombo("Type", n.type, 7, uiNodeTypeName);
        propertyCheckbox("Visible", &n.visible);
        propertySlider("Opacité", &n.alpha, 0, 1, "%.2f");
        ImGui::EndTable();
    }
    // An empty path means the root, which has no parent to be attached to.
    if (!s.selection.empty()) positionRows(s, n);
    lookRows(engine, n);
    if (n.type != UiNodeType::Image) textRows(n);
    if (n.type == UiNodeType::Button) buttonRows(engine, n);
    if (n.type == UiNodeType::Slider || n.type == UiNodeType::Checkbox || n.type == UiNodeType::ProgressBar) valueRows(n);
    childrenRows(n);
    appearRows(s, n);
    ImGui::PopID();
}

}  // namespace zv
