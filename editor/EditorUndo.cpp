// Undo and redo by whole-scene snapshots.
#include <exception>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "core/JobSystem.h"
#include "core/Log.h"
#include "editor/Editor.h"
#include "editor/UndoSnapshot.h"
#include "runtime/Engine.h"
#include "runtime/EngineContexts.h"
#include "scene/SceneFile.h"

namespace zv {
namespace {

constexpr size_t kMaxUndoSteps = 64;

void pushStep(std::vector<EditorUndoSnapshot>& stack, EditorUndoSnapshot snapshot) {
    stack.push_back(std::move(snapshot));
    if (stack.size() > kMaxUndoSteps) stack.erase(stack.begin());
}

constexpr float kUndoStatusSeconds = 1.5f;

bool sameState(const EditorUndoState& a, const EditorUndoState& b) {
    return a.keyed && b.keyed && a.key == b.key && sameTerrainState(a.terrains, b.terrains);
}

}  // namespace

EditorUndoSnapshot Editor::takeSnapshot() {
    serial::SceneContext context = sceneContext(m_engine);
    // Undo keeps to memory: a snapshot writes no terrain file, it holds the grids.
    nlohmann::json document = serial::saveSceneInMemory(context);
    document.erase("camera");  // undo never moves the editor's view
    EditorUndoSnapshot snapshot;
    // Names come from files, scripts and imports: invalid bytes are replaced, as the scene save does.
    snapshot.scene = dumpSceneText(document, m_engine.jobs.get(), &snapshot.split);
    snapshot.terrains = captureTerrainGrids(m_engine.world, knownGrids());
    return snapshot;
}

std::vector<std::shared_ptr<const UndoTerrainGrid>> Editor::knownGrids() const {
    std::vector<std::shared_ptr<const UndoTerrainGrid>> known;
    auto gather = [&known](const std::vector<EditorUndoTerrain>& terrains) {
        for (const EditorUndoTerrain& t : terrains) known.push_back(t.grid);
    };
    // Newest first: an unchanged grid is found at once.
    gather(knownState.terrains);
    gather(pendingState.terrains);
    gather(knownSnapshot.terrains);
    gather(pendingSnapshot.terrains);
    for (auto it = undoStack.rbegin(); it != undoStack.rend(); ++it) gather(it->terrains);
    for (auto it = redoStack.rbegin(); it != redoStack.rend(); ++it) gather(it->terrains);
    return known;
}

EditorUndoState Editor::undoState() {
    EditorUndoState state;
    serial::SceneContext context = sceneContext(m_engine);
    state.keyed = undoSceneKey(context, state.key);
    if (state.keyed) state.terrains = captureTerrainGrids(m_engine.world, knownGrids());
    return state;
}

EditorUndoSnapshot Editor::currentSnapshot(const EditorUndoState* now) {
    // Without a known snapshot no state is worth computing.
    const bool same = !knownSnapshot.empty() && sameState(now ? *now : undoState(), knownState);
    EditorUndoSnapshot snapshot = same ? std::move(knownSnapshot) : takeSnapshot();
    knownSnapshot = {};
    knownState = {};
    return snapshot;
}

void Editor::beginUndoEdit() {
    pendingEdit = true;
    pendingState = undoState();
    pendingSnapshot = currentSnapshot(&pendingState);
}

void Editor::pushUndo() {
    if (m_engine.playing) return;
    pushStep(undoStack, currentSnapshot());
    redoStack.clear();
    // A widget or the gizmo running this command would record the same
    // change again at its release: the command's step stands for both.
    pendingSnapshot = {};
    pendingState = {};
}

void Editor::trackUndo() {
    if (m_engine.playing) {
        pendingEdit = false;
        return;
    }
    const bool active = (hasGui() && ImGui::IsAnyItemActive()) || gizmoInUse();
    if (active) {
        if (!pendingEdit) beginUndoEdit();
        return;
    }
    if (pendingEdit && !pendingSnapshot.empty()) {
        EditorUndoState now = undoState();
        if (sameState(now, pendingState)) {
            // Nothing changed: the press's snapshot still stands for the scene.
            knownSnapshot = std::move(pendingSnapshot);
            knownState = std::move(now);
        } else {
            // Held before the snapshot is taken, so that the snapshot shares its grids.
            knownState = std::move(now);
            EditorUndoSnapshot after = takeSnapshot();
            if (after.scene != pendingSnapshot.scene || !sameTerrainGrids(after.terrains, pendingSnapshot.terrains)) {
                pushStep(undoStack, std::move(pendingSnapshot));
                redoStack.clear();
            }
            if (knownState.keyed) knownSnapshot = std::move(after);
            else knownState = {};
        }
        pendingSnapshot = {};
        pendingState = {};
    } else if (!pendingEdit && knownSnapshot.empty()) {
        // After a command, an undo or a load the text is made here, in the
        // frame of that change, rather than at the next press.
        knownState = undoState();
        if (knownState.keyed) knownSnapshot = takeSnapshot();
        else knownState = {};
    }
    pendingEdit = false;
}

bool Editor::undo() {
    if (undoStack.empty() || m_engine.playing) return false;
    EditorUndoSnapshot now = currentSnapshot();
    if (!restoreSnapshot(undoStack.back())) return false;
    undoStack.pop_back();
    redoStack.push_back(std::move(now));
    showStatus("Annulé", kUndoStatusSeconds);
    return true;
}

bool Editor::redo() {
    if (redoStack.empty() || m_engine.playing) return false;
    EditorUndoSnapshot now = currentSnapshot();
    if (!restoreSnapshot(redoStack.back())) return false;
    redoStack.pop_back();
    undoStack.push_back(std::move(now));
    showStatus("Rétabli", kUndoStatusSeconds);
    return true;
}

bool Editor::restoreSnapshot(const EditorUndoSnapshot& snapshot) {
    World& world = m_engine.world;
    const uint64_t uid = selected != Entity::kNone && world.alive(selected) ? world.uid(selected) : 0;
    nlohmann::json document = parseSceneText(snapshot.scene, m_engine.jobs.get(), &snapshot.split);
    if (document.is_discarded()) {
        log(LogLevel::Error, "Éditeur : état enregistré de la scène illisible, scène gardée telle quelle");
        return false;
    }
    const FlyCamera camera = m_engine.camera;
    std::vector<HeldTerrainGrid> before = holdTerrainGrids(world);
    bool loaded = false;
    try {
        // A document it refuses leaves the world untouched (and says why).
        loaded = serial::loadScene(m_engine, document);
    } catch (const std::exception& e) {
        log(LogLevel::Error, "Éditeur : état de la scène non rechargé : {}", e.what());
    }
    m_engine.camera = camera;
    releaseSceneDocument(std::move(document), m_engine.jobs.get());
    if (!loaded) {
        returnTerrainGrids(world, before);
        return false;
    }
    restoreTerrainGrids(world, snapshot.terrains, before);
    selected = uid != 0 ? world.findByUid(uid) : Entity::kNone;
    return true;
}

void Editor::clearHistory() {
    undoStack.clear();
    redoStack.clear();
    pendingSnapshot = {};
    pendingState = {};
    knownSnapshot = {};
    knownState = {};
    pendingEdit = false;
    selected = Entity::kNone;
}

}  // namespace zv
