#pragma once
// The UI document editor's model: paths into the element tree, new
// elements, the tree's edits, the history of whole-document texts and the
// names "Créer" accepts. The window over it is Editor::drawUiEditor.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/Editor.h"
#include "ui/UiDocument.h"

namespace zv {

using UiPath = std::vector<size_t>;

// The undo stack keeps the newest texts only.
inline constexpr size_t kUiHistoryDepth = 80;
inline constexpr float kUiStatusSeconds = 3.0f;

// Depth-first from `from`; the path holds the child indices down to target
// (empty when from is it).
bool findUiNodePath(UiNode& from, const UiNode* target, UiPath& path);
// Null as soon as an index is out of range; the parent is null for the root.
UiNode* uiNodeAtPath(UiNode& root, const UiPath& path);
UiNode* uiParentAtPath(UiNode& root, const UiPath& path);
// A default node of that kind centred in its parent, with the kind's name and look.
UiNode newUiElement(UiNodeType kind);

// One tree edit, applied after the tree pane drew (at most one a frame).
enum class UiEditKind : uint8_t { None, Add, Duplicate, Delete, Up, Down };
struct UiPendingEdit {
    UiEditKind kind = UiEditKind::None;
    UiPath target;
    UiNodeType addType = UiNodeType::Panel;
};
void applyUiEdit(UiEditorState& state, const UiPendingEdit& edit);

// The document's compact text, as the history stores it.
std::string uiDocumentText(const UiDocument& doc);
// One frame of the history: a change made while no edit was going on, or the
// start of a continuous one, records the text from before it.
void recordUiHistory(UiEditorState& state, bool active);
// False when the stack it takes from is empty.
bool undoUiEdit(UiEditorState& state);
bool redoUiEdit(UiEditorState& state);
// The edited document becomes doc under path with no history, no selection
// and its appear animations replayed.
void openUiDocument(UiEditorState& state, const std::string& path, const UiDocument& doc);
// The selected node, or null (and the selection cleared) when the path no longer leads anywhere.
UiNode* selectedUiNode(UiEditorState& state);

// The asset path "Créer" writes for a typed name: "ui/<name>.zvui" with the
// name made a file name and its leading dots dropped; empty for an empty name.
std::string uiScreenPathForName(const std::string& name);
// A path the editor may write a document to: relative, ending in ".zvui".
bool isWritableUiPath(const std::string& path);

// The template keys and labels of "Nouvel écran", the preview resolutions.
struct UiTemplateChoice {
    const char* label;
    const char* key;
};
inline constexpr UiTemplateChoice kUiTemplates[] = {{"Vide", "vide"},
                                                    {"HUD (vie, score, munitions, viseur)", "hud"},
                                                    {"Menu (fenêtre avec boutons)", "menu"},
                                                    {"Boîte de dialogue", "dialogue"},
                                                    {"Inventaire (grille)", "inventaire"}};
struct UiResolutionChoice {
    const char* label;
    float width, height;
};
inline constexpr UiResolutionChoice kUiResolutions[] = {{"1920 × 1080 (16:9)", 1920, 1080},
                                                        {"1920 × 1200 (16:10)", 1920, 1200},
                                                        {"2560 × 1080 (21:9)", 2560, 1080},
                                                        {"1440 × 1080 (4:3)", 1440, 1080},
                                                        {"1080 × 1920 (portrait)", 1080, 1920}};

// With a selected element that has a parent: both anchors set, both offsets
// recomputed so that its laid-out rectangle stays where it is.
void setAnchorsKeepingRect(UiEditorState& state, UiVec2 anchorMin, UiVec2 anchorMax);

// The preview pane "apercu" (editor/panels/UiDocumentPreview.cpp): the
// canvas fitted and centred, picking, moving and the corner resize.
void drawUiPreviewPane(Engine& engine, UiEditorState& state);
// A property row with an unbounded two-float drag "##v".
bool propertyVec2(const char* label, float value[2], float speed, const char* format);
// The properties pane "props" (editor/panels/UiPropertiesPane.cpp).
void drawUiPropertiesPane(Engine& engine, UiEditorState& state);

}  // namespace zv
