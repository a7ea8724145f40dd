// "Interface du jeu": the UI document editor's window, its menu bar, the
// element tree, the tree's edits and the history of whole-document texts.
#include "editor/panels/UiDocumentEditor.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <filesystem>
#include <system_error>
#include <utility>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "assets/AssetManager.h"
#include "core/Files.h"
#include "ecs/UiComponents.h"
#include "editor/inspector/PropertyRows.h"
#include "editor/panels/WindowLayout.h"
#include "runtime/Engine.h"
#include "ui/UiSystem.h"
#include "ui/UiTemplates.h"
#include "ui/UiText.h"

namespace zv {

// Edits a tree of UI elements held in one UiEditorState, which the panes share. Elements are named
// by a path of child indices from the root, because a pointer into a children vector dies when
// that vector grows. With a document open, a frame first records the history, then draws the tree,
// applies the one edit it asked for, and draws the preview and properties. History is kept as
// whole-document texts, so a pane changes the document freely and the next frame's comparison
// finds it. The search here expects an empty path and leaves it unchanged on failure.
bool findUiNodePath(UiNode& from, const UiNode* target, UiPath& path) {
    if (&from == target) return true;
    for (size_t i = 0; i < from.children.size(); ++i) {
        path.push_back(i);
        if (findUiNodePath(from.children[i], target, path)) return true;
        path.pop_back();
    }
    return false;
}

// Follows one child index per level: {1, 0} is the first child of the root's second child, and an
// empty path is the root itself. An index past the end gives null, which happens when the tree
// changed after the path was stored. Use the pointer before the next insertion or removal, which
// may move nodes.
UiNode* uiNodeAtPath(UiNode& root, const UiPath& path) {
    UiNode* node = &root;
    for (const size_t i : path) {
        if (i >= node->children.size()) return nullptr;
        node = &node->children[i];
    }
    return node;
}

// Drops the last index of the path. The root has no parent and gives null, which is what keeps
// applyUiEdit from duplicating, moving or deleting it.
UiNode* uiParentAtPath(UiNode& root, const UiPath& path) {
    if (path.empty()) return nullptr;
    return uiNodeAtPath(root, UiPath(path.begin(), path.end() - 1));
}

// Both anchors sit at the parent's centre, so the offsets count from there: -150 to 150 by -30 to
// 30 is a centred box of 300 by 60. The cases below change only what differs for their kind.
UiNode newUiElement(UiNodeType kind) {
    UiNode n;
    n.type = kind;
    n.anchorMin = n.anchorMax = {0.5f, 0.5f};
    n.offsetMin = {-150, -30};
    n.offsetMax = {150, 30};
    switch (kind) {
        case UiNodeType::Panel:
            n.id = "panneau";
            n.color = {0.08f, 0.09f, 0.12f, 0.9f};
            n.radius = 12;
            n.offsetMin = {-250, -150};
            n.offsetMax = {250, 150};
            break;
        case UiNodeType::Text:
            n.id = "texte";
            n.text = "Texte";
            break;
        case UiNodeType::Image:
            n.id = "image";
            n.offsetMin = {-64, -64};
            n.offsetMax = {64, 64};
            n.color = {1, 1, 1, 0.1f};
            break;
        case UiNodeType::Button:
            n.id = "bouton";
            n.text = "Bouton";
            n.color = {0.12f, 0.14f, 0.18f, 0.9f};
            n.hoverColor = {0.2f, 0.45f, 0.95f, 1};
            n.radius = 10;
            n.hoverScale = 1.04f;
            n.action = "close";
            break;
        case UiNodeType::Slider:
            n.id = "curseur";
            n.offsetMin = {-200, -20};
            n.offsetMax = {200, 20};
            n.bind = "reglage";
            break;
        case UiNodeType::Checkbox:
            n.id = "case";
            n.text = "Option";
            n.offsetMin = {-150, -20};
            n.offsetMax = {150, 20};
            n.bind = "option";
            break;
        case UiNodeType::ProgressBar:
            n.id = "barre";
            n.offsetMin = {-200, -16};
            n.offsetMax = {200, 16};
            n.color = {0, 0, 0, 0.5f};
            n.radius = 8;
            n.value = 0.7f;
            break;
    }
    return n;
}

// Looks the path up again on each call instead of keeping a pointer. A path that no longer leads
// to a node, after an undo or a deletion for instance, clears hasSelection, so callers need only
// test for null.
UiNode* selectedUiNode(UiEditorState& state) {
    UiNode* node = state.hasSelection ? uiNodeAtPath(state.document.root, state.selection) : nullptr;
    if (!node) state.hasSelection = false;
    return node;
}

// For Add the target is the future parent; for the other kinds it is the element itself. An
// outdated path changes nothing. On success the selection follows the element added, copied or
// moved. The history is not touched here: recordUiHistory sees the new text on the next frame.
void applyUiEdit(UiEditorState& state, const UiPendingEdit& edit) {
    UiNode& root = state.document.root;
    const UiPath& t = edit.target;
    if (edit.kind == UiEditKind::Add) {
        UiNode* node = uiNodeAtPath(root, t);
        if (!node) return;
        node->children.push_back(newUiElement(edit.addType));
        state.selection = t;
        // Read after the push: a parent that had 2 children now has 3, and the new one is at index
        // 2.
        state.selection.push_back(node->children.size() - 1);
        state.hasSelection = true;
        return;
    }
    UiNode* parent = uiParentAtPath(root, t);
    // Must come before t.back(), which is undefined on the empty path of the root.
    if (!parent || edit.kind == UiEditKind::None) return;
    const size_t i = t.back();
    std::vector<UiNode>& kids = parent->children;
    if (i >= kids.size()) return;
    UiPath moved = t;
    switch (edit.kind) {
        case UiEditKind::Duplicate: {
            // Copied out first, because insert may move the elements of kids. The copy brings its
            // whole subtree, and only its top element gets a new id. Shifting both corners by 20
            // keeps its size while it no longer covers the original exactly.
            UiNode copy = kids[i];
            copy.id += "_copie";
            copy.offsetMin.x += 20;
            copy.offsetMin.y += 20;
            copy.offsetMax.x += 20;
            copy.offsetMax.y += 20;
            kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(copy));
            // The copy goes just after its source: duplicating index 1 puts it at 2, and the
            // former 2 becomes 3.
            moved.back() = i + 1;
            break;
        }
        case UiEditKind::Delete:
            kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(i));
            // The old path would now name the next sibling, or nothing, so the selection is
            // dropped.
            state.hasSelection = false;
            return;
        case UiEditKind::Up:
            if (i == 0) return;
            std::swap(kids[i], kids[i - 1]);
            // The path follows the element: moving index 2 up swaps it with 1 and selects 1. At
            // either end of the list the edit is ignored.
            moved.back() = i - 1;
            break;
        case UiEditKind::Down:
            if (i + 1 >= kids.size()) return;
            std::swap(kids[i], kids[i + 1]);
            moved.back() = i + 1;
            break;
        default:
            return;
    }
    state.selection = moved;
    state.hasSelection = true;
}

// The one-line form used for comparison and history; saveUiDocument writes an indented one. Bytes
// that are not valid UTF-8 are replaced, since dump would otherwise throw in the middle of a
// frame.
std::string uiDocumentText(const UiDocument& doc) {
    return writeUiDocument(doc).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// Compares bits because == would treat 0.0 and -0.0 as equal, though their texts can differ, and a
// NaN as different from itself, which would force a serialisation on each frame.
bool sameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
bool sameBits(UiVec2 a, UiVec2 b) { return sameBits(a.x, b.x) && sameBits(a.y, b.y); }
bool sameBits(const Vec4& a, const Vec4& b) {
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z) && sameBits(a.w, b.w);
}

// Every stored field equal to the bit: the written texts are then equal too.
// (Stricter than the text, which is what decides: a false "different" only
// costs a serialisation.)
bool sameStoredNode(const UiNode& a, const UiNode& b) {
    if (a.id != b.id || a.type != b.type || a.visible != b.visible || !sameBits(a.alpha, b.alpha) ||
        !sameBits(a.anchorMin, b.anchorMin) || !sameBits(a.anchorMax, b.anchorMax) ||
        !sameBits(a.offsetMin, b.offsetMin) || !sameBits(a.offsetMax, b.offsetMax) || !sameBits(a.color, b.color) ||
        !sameBits(a.color2, b.color2) || !sameBits(a.radius, b.radius) || !sameBits(a.border, b.border) ||
        !sameBits(a.borderColor, b.borderColor) || !sameBits(a.shadow, b.shadow) ||
        !sameBits(a.hoverColor, b.hoverColor) || !sameBits(a.pressColor, b.pressColor) ||
        !sameBits(a.hoverScale, b.hoverScale) || a.text != b.text || a.font != b.font ||
        !sameBits(a.fontSize, b.fontSize) || !sameBits(a.textColor, b.textColor) || a.alignH != b.alignH ||
        a.alignV != b.alignV || a.wrap != b.wrap || a.textShadow != b.textShadow || !sameBits(a.outline, b.outline) ||
        !sameBits(a.outlineColor, b.outlineColor) || a.image != b.image || a.imageMode != b.imageMode ||
        !sameBits(a.slice, b.slice) || !sameBits(a.tint, b.tint) || a.action != b.action || a.sound != b.sound ||
        a.tooltip != b.tooltip || !sameBits(a.value, b.value) || !sameBits(a.min, b.min) || !sameBits(a.max, b.max) ||
        !sameBits(a.step, b.step) || a.bind != b.bind || !sameBits(a.fillColor, b.fillColor) ||
        a.vertical != b.vertical || a.layoutMode != b.layoutMode || !sameBits(a.spacing, b.spacing) ||
        !sameBits(a.padding, b.padding) || a.columns != b.columns || !sameBits(a.cell, b.cell) || a.anim != b.anim ||
        !sameBits(a.animDuration, b.animDuration) || !sameBits(a.animDelay, b.animDelay) ||
        a.children.size() != b.children.size())
        return false;
    // The child counts were found equal above, so b has a child at each index used here.
    for (size_t i = 0; i < a.children.size(); ++i)
        if (!sameStoredNode(a.children[i], b.children[i])) return false;
    return true;
}
// A field added to the node must be compared above.
static_assert(sizeof(UiNode) == 600, "sameStoredNode compares every stored field of UiNode");

bool sameStoredDocument(const UiDocument& a, const UiDocument& b) {
    return sameBits(a.reference, b.reference) && sameBits(a.match, b.match) && a.modal == b.modal &&
           a.pause == b.pause && a.layer == b.layer && a.closeOnEscape == b.closeOnEscape &&
           sameStoredNode(a.root, b.root);
}

// The document's compact text. Once it has stayed the same over two frames
// the document is kept beside it, and later frames compare instead of
// serialising; a frame of a held drag serialises only.
const std::string& currentUiText(UiEditorState& state) {
    // Example: an edit changes the text in frame 1, which stores it; frame 2 gets the same text
    // and keeps a copy of the document; from frame 3 on the comparison alone answers, until the
    // next change.
    if (state.checkedValid && sameStoredDocument(state.document, state.checkedDocument)) return state.checkedText;
    std::string text = uiDocumentText(state.document);
    if (text == state.checkedText) {
        state.checkedDocument = state.document;
        state.checkedValid = true;
    } else {
        state.checkedText = std::move(text);
        // checkedDocument belongs to an older text now and must not be matched until the new text
        // has been seen twice.
        state.checkedValid = false;
    }
    return state.checkedText;
}

}  // namespace

// Called once per frame, with active telling whether a widget or a drag is being held. snapshot is
// the text an undo would return to; it moves forward only when nothing is held, so a long gesture
// is measured against its starting point.
void recordUiHistory(UiEditorState& state, bool active) {
    const std::string& current = currentUiText(state);
    // Empty only after opening a document or before the first call: the current text becomes the
    // starting point and no undo step is made.
    if (state.snapshot.empty()) state.snapshot = current;
    if (current == state.snapshot) {
        if (!active) state.snapshot = current;
    } else {
        // For an item already held before its value first changes, the frames in between push
        // nothing and the release pushes the old snapshot: dragging from 10 to 50 gives one step
        // back to 10. A change with nothing held, such as a tree edit, is pushed at once.
        if (!state.editWasActive || !active) {
            state.undoStack.push_back(state.snapshot);
            // Over the limit the oldest step goes, so the most recent ones can still be undone.
            if (state.undoStack.size() > kUiHistoryDepth) state.undoStack.erase(state.undoStack.begin());
            // A new edit starts another branch, and the undone texts no longer follow from it.
            state.redoStack.clear();
        }
        state.modified = true;
        if (!active) state.snapshot = current;
    }
    state.editWasActive = active;
}

namespace {
// Serves both directions: takes the last text of from, and puts the present document on to, so
// that the opposite step can come back. Returns false when the document was left as it is.
bool stepUiHistory(UiEditorState& state, std::vector<std::string>& from, std::vector<std::string>& to) {
    if (from.empty()) return false;
    // Texts the history wrote itself; one that no longer reads leaves the document as it is.
    UiDocument doc;
    try {
        doc = parseUiDocumentText(from.back());
    } catch (const std::exception&) {
        // Dropped so that the next attempt reaches the entry below instead of failing on this one
        // again.
        from.pop_back();
        return false;
    }
    // Has to run before the document is replaced, and only once parsing has succeeded, or a failed
    // step would leave an extra entry in the other stack.
    to.push_back(uiDocumentText(state.document));
    state.document = std::move(doc);
    from.pop_back();
    // Makes the restored text the new reference. Otherwise recordUiHistory would take the undo for
    // an edit, push a step and clear the redo stack.
    state.snapshot = uiDocumentText(state.document);
    state.modified = true;
    return true;
}
}  // namespace

// With undo holding A, B and the document at C, an undo shows B, leaves A in undo and puts C in
// redo; a redo then brings C back.
bool undoUiEdit(UiEditorState& state) { return stepUiHistory(state, state.undoStack, state.redoStack); }
bool redoUiEdit(UiEditorState& state) { return stepUiHistory(state, state.redoStack, state.undoStack); }

// Replaces the document and all that refers to the former one: selection, both history stacks and
// gestures in progress. The cached text may stay, because currentUiText compares contents before
// using it.
void openUiDocument(UiEditorState& state, const std::string& path, const UiDocument& doc) {
    state.path = path;
    state.document = doc;
    state.documentOpen = true;
    state.modified = false;
    state.hasSelection = false;
    state.selection.clear();
    state.undoStack.clear();
    state.redoStack.clear();
    // Empty means "take the next text as the start", so the former document cannot become an undo
    // step of this one.
    state.snapshot.clear();
    state.editWasActive = state.dragging = state.resizing = false;
    state.animationTime = 0;
}

// Turns a typed name into an asset path: "hud" becomes "ui/hud.zvui" if sanitizeFileName leaves it
// unchanged. An empty name gives an empty path, on which createUiScreen does nothing.
std::string uiScreenPathForName(const std::string& name) {
    if (name.empty()) return {};
    std::string file = sanitizeFileName(name);
    // A dot file would be left out of an export.
    file.erase(0, file.find_first_not_of('.'));
    // A name made only of dots is erased whole, as find_first_not_of then returns npos; the
    // fallback for an empty name takes its place.
    if (file.empty()) file = sanitizeFileName("");
    return "ui/" + file + ".zvui";
}

// Accepts only a relative path ending in .zvui. The root name is tested separately because on
// Windows "C:hud.zvui" has a drive and still counts as relative.
bool isWritableUiPath(const std::string& path) {
    const std::filesystem::path p = pathFromUtf8(path);
    return !path.empty() && p.is_relative() && !p.has_root_name() && hasExtension(p, {".zvui"});
}

// Changes the anchors and works out new offsets so that the element stays where it was on screen.
// It relies on the rectangles of the last layout. The root has no parent to anchor to and is left
// alone.
void setAnchorsKeepingRect(UiEditorState& state, UiVec2 anchorMin, UiVec2 anchorMax) {
    if (!state.hasSelection) return;
    UiNode* node = uiNodeAtPath(state.document.root, state.selection);
    UiNode* parent = uiParentAtPath(state.document.root, state.selection);
    if (!node || !parent) return;
    // Offsets are in document units and rectangles in canvas pixels, so the scale converts between
    // them; the lower bound avoids a division by zero.
    const float s = std::max(state.canvasScale, 0.001f);
    const UiRect& pr = parent->rect;
    // Anchors are fractions of the parent's area inside its padding, where x, y, z and w are left,
    // top, right and bottom.
    const float left = pr.left + s * parent->padding.x, top = pr.top + s * parent->padding.y;
    const float right = pr.right - s * parent->padding.z, bottom = pr.bottom - s * parent->padding.w;
    const auto offset = [&](UiVec2 anchor, float x, float y) {
        // Example: an inner area from 0 to 1000, scale 0.5, anchor 0.5 and a left edge at 400 give
        // (400 - 500) / 0.5 = -200.
        return UiVec2{(x - (left + (right - left) * anchor.x)) / s, (y - (top + (bottom - top) * anchor.y)) / s};
    };
    node->offsetMin = offset(anchorMin, node->rect.left, node->rect.top);
    node->offsetMax = offset(anchorMax, node->rect.right, node->rect.bottom);
    node->anchorMin = anchorMin;
    node->anchorMax = anchorMax;
}

// --- the window ---

namespace {

constexpr const char* kHelp =
    "Écrans d'interface du joueur : HUD (vie, score, munitions), menus, inventaire, boîtes de dialogue. Menu « Écran » : "
    "créez-en un à partir d'un modèle ou ouvrez un fichier .zvui du dossier ui/.\n\nEn jeu : zv.ui_open(\"ui/hud.zvui\"), "
    "zv.ui_set(\"vie\", 0.8) ; un texte « Score : {score} » affiche la variable score ; une barre ou un curseur « lié à » "
    "vie suit la variable. Les boutons lancent une action (fermer, ouvrir un autre écran, scène, fonction Lua…) et "
    "appellent on_ui(écran, élément, évènement).";

// Draws one element and, when it is open, its children. Changes to the tree are only noted in
// pending: applying them here could move the vector being walked and end the node references of
// the callers.
void drawUiTreeNode(UiEditorState& state, UiNode& node, UiPath& path, UiPendingEdit& pending) {
    ImGui::PushID(&node);
    ImGuiTreeNodeFlags flags =
        ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_DefaultOpen | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (node.children.empty()) flags |= ImGuiTreeNodeFlags_Leaf;
    if (state.hasSelection && state.selection == path) flags |= ImGuiTreeNodeFlags_Selected;
    // The row's id is the node's address and "n": renaming keeps it open.
    const std::string label = std::string(node.visible ? "" : "◌ ") + (node.id.empty() ? "?" : node.id) + "  (" +
                              uiNodeTypeName(node.type) + ")###n";
    const bool open = ImGui::TreeNodeEx(label.c_str(), flags);
    // A click on the arrow only folds or unfolds the row and leaves the selection.
    if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) {
        state.selection = path;
        state.hasSelection = true;
    }
    if (ImGui::BeginPopupContextItem("menu")) {
        // Opening the menu selects the row too, so the highlighted element is the one the commands
        // act on.
        state.selection = path;
        state.hasSelection = true;
        const auto request = [&](UiEditKind kind, UiNodeType type = UiNodeType::Panel) {
            pending = {kind, path, type};
        };
        if (ImGui::BeginMenu("Ajouter dedans")) {
            // Covers type values 0 to 6, as does the combo under the tree; a type with a higher
            // value needs both bounds raised.
            for (uint8_t k = 0; k <= 6; ++k)
                if (ImGui::MenuItem(uiNodeTypeName(UiNodeType(k)).c_str())) request(UiEditKind::Add, UiNodeType(k));
            ImGui::EndMenu();
        }
        // An empty path is the root, which can receive children but cannot be copied, moved or
        // deleted.
        if (!path.empty()) {
            if (ImGui::MenuItem("Dupliquer")) request(UiEditKind::Duplicate);
            if (ImGui::MenuItem("Monter")) request(UiEditKind::Up);
            if (ImGui::MenuItem("Descendre")) request(UiEditKind::Down);
            if (ImGui::MenuItem("Supprimer")) request(UiEditKind::Delete);
        }
        ImGui::EndPopup();
    }
    if (open) {
        for (size_t i = 0; i < node.children.size(); ++i) {
            // path is shared by the whole walk, so each push needs its pop; request copies it into
            // pending while it still names this element.
            path.push_back(i);
            drawUiTreeNode(state, node.children[i], path, pending);
            path.pop_back();
        }
        ImGui::TreePop();
    }
    ImGui::PopID();
}

}  // namespace

// Returns true only when the file was written. An unsuitable path, missing assets and a failed
// write all end in the same message and leave modified as it was.
bool Editor::saveUiDocument() {
    UiEditorState& s = *uiEditor;
    if (s.path.empty()) return false;
    std::filesystem::path file;
    if (isWritableUiPath(s.path) && m_engine.assets) file = m_engine.assets->resolvePath(s.path);
    bool ok = !file.empty();
    if (ok) {
        std::error_code ec;
        // The error is not read here: if the folder could not be made, the write below fails and
        // reports it.
        std::filesystem::create_directories(file.parent_path(), ec);
        const std::string text =
            writeUiDocument(s.document).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
        ok = writeFileAtomically(file, text.data(), text.size());
    }
    if (!ok) {
        showFailure("Impossible d'enregistrer " + s.path, kUiStatusSeconds);
        return false;
    }
    s.modified = false;
    // Done after the write, so the UI system reloads this screen from the new file.
    if (m_engine.ui) m_engine.ui->reload(s.path);
    showStatus("Interface enregistrée : " + s.path, kUiStatusSeconds);
    return true;
}

namespace {

// Never overwrites: a name whose file exists is refused with a message, and the document being
// edited stays open. Without assets the existence test is skipped, and saveUiDocument reports the
// failure.
void createUiScreen(Editor& editor, Engine& engine, UiEditorState& s) {
    const std::string path = uiScreenPathForName(s.newScreenName);
    if (path.empty()) return;
    const std::filesystem::path file = engine.assets ? engine.assets->resolvePath(path) : std::filesystem::path{};
    std::error_code ec;
    if (!file.empty() && std::filesystem::exists(file, ec)) {
        editor.showFailure("Écran déjà existant : " + path, kUiStatusSeconds, true);
        return;
    }
    const int t = std::clamp(s.templateIndex, 0, int(std::size(kUiTemplates)) - 1);
    openUiDocument(s, path, makeUiTemplate(kUiTemplates[t].key));
    // Cleared by a successful save; if the save fails, the new screen stays open and marked as
    // unsaved.
    s.modified = true;  // until the file holds it
    editor.saveUiDocument();
}

}  // namespace

// The state is created on the first call and survives closing the window, so the document and its
// history are still there when it opens again.
void Editor::drawUiEditor() {
    if (!uiEditor) uiEditor = std::make_unique<UiEditorState>();
    UiEditorState& s = *uiEditor;
    if (!s.open) return;
    placeToolWindow("Interface du jeu", 1280, 760, 3);
    if (!ImGui::Begin("Interface du jeu", &s.open, ImGuiWindowFlags_MenuBar)) {
        ImGui::End();
        return;
    }
    // Drawn before the test for an open document, since this menu is where a first screen is
    // created or opened.
    if (ImGui::BeginMenuBar()) {
        if (ImGui::BeginMenu("Écran")) {
            ImGui::TextDisabled("Nouvel écran");
            ImGui::SetNextItemWidth(220);
            stringField("Nom##nouveau", s.newScreenName);
            ImGui::SetNextItemWidth(220);
            const int t = std::clamp(s.templateIndex, 0, int(std::size(kUiTemplates)) - 1);
            if (ImGui::BeginCombo("Modèle", kUiTemplates[t].label)) {
                for (int i = 0; i < int(std::size(kUiTemplates)); ++i)
                    if (ImGui::Selectable(kUiTemplates[i].label, i == t)) s.templateIndex = i;
                ImGui::EndCombo();
            }
            if (ImGui::Button("Créer", {220, 0})) createUiScreen(*this, m_engine, s);
            ImGui::Separator();
            for (const std::string& file : listAssetFiles(m_engine, {".zvui"})) {
                if (!ImGui::MenuItem(file.c_str(), nullptr, file == s.path)) continue;
                // If the UI system has no document for the file, the current one stays open.
                if (const UiDocument* doc = m_engine.ui ? m_engine.ui->document(file) : nullptr)
                    openUiDocument(s, file, *doc);
            }
            ImGui::EndMenu();
        }
        if (ImGui::MenuItem("Enregistrer", "Ctrl+S", false, s.documentOpen)) saveUiDocument();
        if (ImGui::MenuItem("Annuler", "Ctrl+Z", false, !s.undoStack.empty())) undoUiEdit(s);
        if (ImGui::MenuItem("Rétablir", "Ctrl+Y", false, !s.redoStack.empty())) redoUiEdit(s);
        if (ImGui::MenuItem("▶ Animations", nullptr, false, s.documentOpen)) s.animationTime = 0;
        ImGui::SetNextItemWidth(200);
        const int r = std::clamp(s.previewResolution, 0, int(std::size(kUiResolutions)) - 1);
        if (ImGui::BeginCombo("##res", kUiResolutions[r].label)) {
            for (int i = 0; i < int(std::size(kUiResolutions)); ++i)
                if (ImGui::Selectable(kUiResolutions[i].label, i == r)) s.previewResolution = i;
            ImGui::EndCombo();
        }
        if (m_engine.playing && s.documentOpen && m_engine.ui) {
            if (m_engine.ui->isOpen(s.path)) {
                if (ImGui::MenuItem("Fermer en jeu")) m_engine.ui->close(s.path);
            } else if (ImGui::MenuItem("Ouvrir en jeu")) {
                // Saves first, so the game opens the version on screen; if the save fails, nothing
                // is opened.
                if (saveUiDocument()) m_engine.ui->open(s.path);
            }
        }
        if (s.modified) ImGui::TextColored({1, 0.75f, 0.3f, 1}, "● modifié");
        ImGui::EndMenuBar();
    }
    if (!s.documentOpen) {
        wrappedText(kHelp);
        ImGui::End();
        return;
    }
    const ImGuiIO& io = ImGui::GetIO();
    // MenuItem only displays its shortcut text, so the key is read here, while the mouse is over
    // this window or its panes.
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && io.KeyCtrl && ImGui::IsKeyPressed(ImGuiKey_S, true))
        saveUiDocument();
    // Runs before the panes, so what they change in this frame is recorded in the next one.
    recordUiHistory(s, ImGui::IsAnyItemActive() || s.dragging || s.resizing);
    // An undo from the menu above may have removed the selected element, and the tree reads the
    // selection next.
    selectedUiNode(s);
    s.animationTime += io.DeltaTime;

    UiPendingEdit pending;
    ImGui::BeginChild("arbre", {260, 0}, ImGuiChildFlags_Border | ImGuiChildFlags_ResizeX);
    UiPath path;
    drawUiTreeNode(s, s.document.root, path, pending);
    ImGui::Separator();
    // The new element goes inside the selected one, or inside the root when nothing is selected.
    if (ImGui::BeginCombo("##ajout", "+ Ajouter un élément", ImGuiComboFlags_NoArrowButton)) {
        for (uint8_t k = 0; k <= 6; ++k)
            if (ImGui::Selectable(uiNodeTypeName(UiNodeType(k)).c_str()))
                pending = {UiEditKind::Add, s.hasSelection ? s.selection : UiPath{}, UiNodeType(k)};
        ImGui::EndCombo();
    }
    // Tested before EndChild, so the hover check concerns the tree pane. The root, with its empty
    // path, is excluded.
    if (s.hasSelection && !s.selection.empty() && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) &&
        ImGui::IsKeyPressed(ImGuiKey_Delete))
        pending = {UiEditKind::Delete, s.selection};
    ImGui::EndChild();
    // The walk is over and no node reference is held any more, so the children vectors may change
    // now.
    applyUiEdit(s, pending);
    // A deletion or an outdated path is settled here, before the preview and properties panes use
    // the selection.
    selectedUiNode(s);

    ImGui::SameLine();
    drawUiPreviewPane(m_engine, s);
    ImGui::SameLine();
    ImGui::BeginChild("props", {0, 0}, ImGuiChildFlags_Border);
    drawUiPropertiesPane(m_engine, s);
    ImGui::EndChild();
    ImGui::End();
}

// Shows a section for each of the two UI components the entity has. The cross in a header sets
// keep to false, and the removal waits until the section is drawn, because its widgets still write
// through c.
void Editor::drawUiComponentInspector(Entity e) {
    World& world = m_engine.world;
    if (UiScreenComponent* c = world.tryGet<UiScreenComponent>(e)) {
        bool keep = true;
        if (ImGui::CollapsingHeader("Écran d'interface", &keep, ImGuiTreeNodeFlags_DefaultOpen)) {
            if (featureTable("uiscreen")) {
                propertyAssetFile(m_engine, "Écran", c->path, {".zvui"});
                ImGui::EndTable();
            }
            helpText("Ouvert au début de la partie (HUD de la scène).");
            if (!c->path.empty() && ImGui::SmallButton("Modifier l'écran")) {
                if (!uiEditor) uiEditor = std::make_unique<UiEditorState>();
                uiEditor->open = true;
                // As from the "Écran" menu: the history of another document must not come back under this path.
                if (const UiDocument* doc = m_engine.ui ? m_engine.ui->document(c->path) : nullptr)
                    openUiDocument(*uiEditor, c->path, *doc);
            }
        }
        if (!keep) {
            // The undo state is taken before the removal, so that it still contains the component.
            pushUndo();
            world.remove<UiScreenComponent>(e);
        }
    }
    if (UiWorldComponent* c = world.tryGet<UiWorldComponent>(e)) {
        bool keep = true;
        if (ImGui::CollapsingHeader("Interface au-dessus de l'objet", &keep, ImGuiTreeNodeFlags_DefaultOpen)) {
            if (featureTable("uiworld")) {
                propertyAssetFile(m_engine, "Écran", c->path, {".zvui"});
                propertyLabel("Décalage");
                // Edits three floats starting at x, so x, y and z must stay next to each other in
                // that order.
                ImGui::DragFloat3("##v", &c->offset.x, 0.02f, 0, 0, "%.2f");
                ImGui::PopID();
                propertyDrag("Taille", &c->scale, 0.01f, 0.05f, 10, "%.2f");
                propertyDrag("Distance max", &c->maxDistance, 0.2f, 1, 500, "%.0f m");
                propertyCheckbox("Taille constante", &c->constantSize);
                ImGui::EndTable();
            }
            helpText("Barre de vie, nom… Ses variables : self:ui_set(\"vie\", 0.5) dans le script de l'objet.");
        }
        if (!keep) {
            pushUndo();
            world.remove<UiWorldComponent>(e);
        }
    }
}

}  // namespace zv
