// Undo and redo by whole-scene snapshots.
#include "editor/Editor.h"
#include "runtime/Engine.h"

namespace zv {

// Not recorded yet: the history stays empty.
void Editor::pushUndo() {}
void Editor::trackUndo() { pendingEdit = false; }
bool Editor::undo() { return false; }
bool Editor::redo() { return false; }
bool Editor::restoreSnapshot(const EditorUndoSnapshot&) { return false; }
EditorUndoSnapshot Editor::takeSnapshot() { return {}; }

void Editor::clearHistory() {
    undoStack.clear();
    redoStack.clear();
    pendingEdit = false;
    selected = Entity::kNone;
}

}  // namespace zv
