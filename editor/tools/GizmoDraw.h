#pragma once
// The gizmo's shapes onto a GUI draw list, in the handles' colours; the
// highlighted handle is drawn lit and one pixel thicker.

#include "editor/tools/GizmoCore.h"

struct ImDrawList;

namespace zv {

void drawGizmoLayout(ImDrawList& list, const gizmo::Layout& layout, int8_t highlighted);

}  // namespace zv
