// The transform gizmo, drawn and driven by the editor itself.
#include "editor/Editor.h"

namespace zv {

void Editor::drawGizmo() {}
bool Editor::gizmoHovered() const { return false; }
bool Editor::gizmoInUse() const { return false; }

}  // namespace zv
