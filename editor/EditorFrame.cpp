// The editor's per-frame work: selection upkeep, shortcuts, click picking,
// the main menu bar with the play toolbar, the windows, and undo tracking.
#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

#include <imgui.h>

#include "assets/AssetManager.h"
#include "core/Files.h"
#include "core/Log.h"
#include "ecs/TerrainComponent.h"
#include "editor/Editor.h"
#include "platform/FileDialog.h"
#include "platform/Window.h"
#include "runtime/Engine.h"
#include "ui/GuiColor.h"

namespace zv {
namespace {

// Runs one editor frame through draw(), which needs its order kept. Shortcuts and picking settle
// the selection first, then the windows edit the scene, and the undo tracking compares the result
// last. The visibility flags decide how far a frame goes: with the GUI hidden it stops after
// picking, and in play the menu bar can stay while the windows are folded. Status messages share
// one text, timer and failure flag, set by showStatus() and showFailure(), shown by the toolbar
// and counted down at the end of draw().
constexpr const char* kSceneFilter = "Scènes Zorvan|*.zvscene";

// True only in the frame the key goes down, so a held key does not repeat its command.
bool pressed(const InputState& in, uint16_t key) { return in.keys[key] && !in.prevKeys[key]; }
bool ctrlHeld(const InputState& in) { return in.keys[Key::LeftCtrl] || in.keys[Key::RightCtrl]; }
bool shiftHeld(const InputState& in) { return in.keys[Key::LeftShift] || in.keys[Key::RightShift]; }

// One bit per window's open flag, so that a window opened in play is noticed.
uint32_t openWindows(const Editor& e) {
    const UiEditorState* tools = e.uiEditor.get();
    // A window's place in this array is its bit number, so the list must stay within 32 entries.
    // The last four read false while there is no uiEditor.
    const bool open[] = {e.showHierarchy,      e.showInspector,      e.showAssets,        e.showRenderSettings,
                         e.showStatistics,     e.showProfiler,       e.showProject,       e.showStartup,
                         e.showExportWindow,   e.showScriptDebugger, e.showLuaConsole,    e.showTranslations,
                         e.showNavigation,     e.showMultiplayer,    e.showImGuiDemo,
                         tools && tools->open, tools && tools->showCollisionLayers,
                         tools && tools->showDialogues,             tools && tools->showAchievements};
    uint32_t bits = 0;
    // With only the inspector (index 1) and the profiler (index 5) open, bits is 2 + 32 = 34.
    for (size_t i = 0; i < std::size(open); ++i) bits |= static_cast<uint32_t>(open[i]) << i;
    return bits;
}

}  // namespace

bool Editor::windowsShown() const { return editorMode && (m_engine.playing ? windowsInPlay : uiVisible); }

// Unlike windowsShown(), this is true outside editor mode, and in play uiVisible alone is enough,
// which keeps the menu bar up over folded windows.
bool Editor::guiShown() const { return !editorMode || uiVisible || (m_engine.playing && windowsInPlay); }

void Editor::showStatus(std::string text, float seconds) {
    statusText = std::move(text);
    statusTime = seconds;
    statusFailed = false;
}

void Editor::showFailure(std::string text, float seconds, bool warningOnly) {
    // Logged before the move below empties text. A warning differs only in its log level: the
    // toolbar shows it as a failure too.
    log(warningOnly ? LogLevel::Warn : LogLevel::Error, "{}", text);
    statusText = std::move(text);
    statusTime = seconds;
    statusFailed = true;
}

bool Editor::saveScene(const std::filesystem::path& path) {
    if (!m_engine.saveSceneAs(path)) {
        showFailure("Impossible d'enregistrer la scène : " + pathToUtf8(path.filename()));
        return false;
    }
    showStatus("Scène enregistrée", 2.0f);
    return true;
}

void Editor::draw() {
    // A ring of frame times in milliseconds: once it has filled, frameTimeIndex points at the
    // oldest entry, the next to be overwritten.
    frameTimes[frameTimeIndex] = m_engine.frameDt * 1000.0f;
    frameTimeIndex = (frameTimeIndex + 1) % static_cast<uint32_t>(frameTimes.size());
    // An entity destroyed since the last frame is dropped before the shortcuts and panels can use
    // its handle.
    if (selected != Entity::kNone && !m_engine.world.alive(selected)) selected = Entity::kNone;
    if (!editorMode) return;
    // A fault in one editor command must not take the frame loop down: it is
    // logged and the frame goes on without it.
    try {
        handleShortcuts();
        handleDroppedFiles();

        const InputState* in = m_engine.window ? &m_engine.window->input : nullptr;
        const bool terrainBrushOwnsMouse =
            terrainTool != 0 && selected != Entity::kNone && m_engine.world.has<TerrainComponent>(selected);
        // Picks only on the frame the button goes down, and only when neither the GUI, the gizmo
        // nor the terrain brush has a claim to the click.
        if (in && !m_engine.cursorLocked && !m_engine.playing && in->mouseButtons[0] && !in->prevMouseButtons[0] &&
            !wantsMouse() && !gizmoHovered() && !gizmoInUse() && !terrainBrushOwnsMouse) {
            selected = pickEntity(in->mousePosition.x, in->mousePosition.y, in->keys[Key::LeftAlt] != 0);
        }

        viewportValid = false;
        // In play the windows fold aside, leaving the game's screens to be seen
        // and clicked under the menu bar; opening one brings them all back over the game.
        const uint32_t open = openWindows(*this);
        // Only newly set bits count: going from 0011 to 0110 leaves 0100 and unfolds the windows,
        // while closing one leaves 0. The mask is also stored outside play, so windows already
        // open when play starts do not trigger this.
        if (m_engine.playing && (open & ~m_openWindows) != 0) windowsInPlay = true;
        m_openWindows = open;
        if (!guiShown() || !hasGui()) return;
        // Taken once before the menu is drawn, so a menu command that changes visibility takes
        // effect on the panels in the next frame.
        const bool windows = windowsShown();

        // A slider takes its value in the frame it is pressed, before the
        // frame's end sees it active: a press over an item keeps the scene first.
        if (!m_engine.playing && !pendingEdit && ImGui::IsMouseClicked(0) && ImGui::IsAnyItemHovered())
            beginUndoEdit();
        drawMainMenu();
        if (windows) {
            if (showHierarchy) drawHierarchy();
            if (showInspector) drawInspector();
            if (showAssets) drawAssetBrowser();
            if (showRenderSettings) drawRenderSettings();
            if (showStatistics) drawStatistics();
            if (showProfiler) drawProfiler();
            if (showProject) drawProjectWindow();
            if (showStartup) drawStartupEditor();
            if (showExportWindow) drawExportWindow();
            if (showLuaConsole) drawLuaConsole();
            if (showTranslations) drawTranslations();
            if (showNavigation) drawNavigationPanel();
            if (showMultiplayer) drawMultiplayerPanel();
        }
        // The script debugger is a tool of play: once opened it stays over the game.
        if (showScriptDebugger && (windows || m_engine.playing)) drawScriptDebugger();
        drawFeatureOverlays();
        drawToolWindows(windows);
        if (windows) {
            if (showImGuiDemo) ImGui::ShowDemoWindow(&showImGuiDemo);
            drawSelectionOverlay();
            drawGizmo();
            // Must follow the panels and the gizmo, whose active state tells it whether an edit is
            // still under way.
            trackUndo();
        }
        // Not reached while the GUI is hidden, so a message raised then keeps its full time until
        // it can be seen.
        statusTime -= m_engine.frameDt;
    } catch (const std::exception& e) {
        log(LogLevel::Error, "Éditeur : {}", e.what());
    }
}

void Editor::handleShortcuts() {
    if (!m_engine.window) return;
    const InputState& in = m_engine.window->input;
    const bool ctrl = ctrlHeld(in), shift = shiftHeld(in);
    // Handled before the guards below, so play can be stopped even while the game holds the cursor
    // or a text field has the keyboard.
    if (ctrl && pressed(in, 'P')) {
        if (shift) {
            showProfiler = !showProfiler;
        } else if (m_engine.playing) {
            m_engine.stopPlay();
        } else {
            m_engine.startPlay(false);
        }
    }
    if (hasGui() && ImGui::GetIO().WantTextInput) return;
    if (m_engine.camera.looking || m_engine.cursorLocked) return;

    const std::string initialFolder = m_engine.assets ? pathToUtf8(m_engine.assets->root()) : std::string();
    if (ctrl) {
        if (pressed(in, 'Z')) shift ? redo() : undo();
        if (pressed(in, 'Y')) redo();
        if (pressed(in, 'D')) duplicateSelection(selected);
        if (shift && pressed(in, 'E') && canExport()) startExport();
        if (pressed(in, 'S')) {
            std::filesystem::path path = m_engine.scenePath;
            // Ctrl+S asks for a name only when the scene has none; Shift always asks. An empty
            // path from the dialog saves nothing.
            if (path.empty() || shift) path = saveFileDialog(kSceneFilter, "zvscene", initialFolder.c_str());
            if (!path.empty()) saveScene(path);
        }
        if (pressed(in, 'O')) {
            const std::filesystem::path path = openFileDialog(kSceneFilter, initialFolder.c_str());
            if (!path.empty()) m_engine.openScene(path);
        }
    }
    if (pressed(in, Key::Delete)) deleteSelection();
    // Without this test Ctrl+Shift+E would start an export and also switch the gizmo to rotation.
    if (!ctrl) {
        if (pressed(in, 'W')) gizmoMode = 0;
        if (pressed(in, 'E')) gizmoMode = 1;
        if (pressed(in, 'R')) gizmoMode = 2;
        if (pressed(in, 'F')) frameSelection();
    }
}

void Editor::drawPlayToolbar() {
    const float width = ImGui::GetWindowWidth();
    // Near the middle, but never over the menus: a 1600-pixel bar gives 650, unless the cursor
    // already stands at 700, which gives 712.
    ImGui::SetCursorPosX(std::max(width * 0.5f - 150.0f, ImGui::GetCursorPosX() + 12.0f));
    if (!m_engine.playing) {
        ImGui::PushStyleColor(ImGuiCol_Button, guiColor({0.2f, 0.45f, 0.3f, 1}));
        if (ImGui::Button("▶ Jouer")) m_engine.startPlay(false);
    } else {
        ImGui::PushStyleColor(ImGuiCol_Button, guiColor({0.75f, 0.25f, 0.2f, 1}));
        if (ImGui::Button("■ Arrêter")) m_engine.stopPlay();
    }
    // Each branch pushes exactly one colour, so one pop balances them even when the click has just
    // changed m_engine.playing. It adds no item, so the hover test below still refers to the
    // button.
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Ctrl+P : la scène ouverte");
    if (!m_engine.playing && m_engine.project.startup.enabled) {
        if (ImGui::Button("▶ Tout le jeu")) m_engine.startPlay(true);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Comme le jeu exporté : logos, introduction, menu principal (Démarrage et menus)");
    }
    ImGui::Separator();
    ImGui::RadioButton("Déplacer", &gizmoMode, 0);
    ImGui::RadioButton("Tourner", &gizmoMode, 1);
    ImGui::RadioButton("Échelle", &gizmoMode, 2);
    ImGui::Checkbox("Local", &gizmoLocal);
    if (statusTime > 0) {
        ImGui::Separator();
        // Passed through "%s" because a file name in the message may contain a percent sign.
        ImGui::TextColored(guiColor(statusFailed ? kFailureColor : kSuccessColor), "%s", statusText.c_str());
    }
    const std::string name =
        m_engine.scenePath.empty() ? std::string("Scène sans titre") : pathToUtf8(m_engine.scenePath.filename());
    const float textWidth = ImGui::CalcTextSize(name.c_str()).x;
    // Right-aligned with a 16-pixel margin: a 120-pixel name in a 1600-pixel bar starts at 1464,
    // or further right if the toolbar already reaches there.
    ImGui::SetCursorPosX(std::max(width - textWidth - 16.0f, ImGui::GetCursorPosX() + 12.0f));
    ImGui::TextDisabled("%s", name.c_str());
}

}  // namespace zv
