// Viewport picking, the selection outline and framing.
#include "editor/Editor.h"
#include "runtime/Engine.h"

namespace zv {

Entity Editor::pickEntity(float, float, bool) { return Entity::kNone; }
void Editor::drawSelectionOverlay() {}
void Editor::frameSelection() {}
Vec3 Editor::viewportPointToWorld() { return {}; }

}  // namespace zv
