#include "editor/Editor.h"

#include "runtime/Engine.h"

namespace zv {

void Editor::draw() {
    if (enabled) drawFeatureOverlays();
}

void Editor::clearHistory() { selection = Entity::kNone; }

}  // namespace zv
