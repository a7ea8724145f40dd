#pragma once
// Where a row's value column starts, read from the GUI's own table layout:
// label columns widen to their longest label, so no fixed offset holds.

#include <imgui.h>
#include <imgui_internal.h>

namespace zv::test {

// The left edge of the value column of the innermost two-column table
// laid out around `at` in the last frame; -1 when there is none.
inline float valueColumnLeft(ImVec2 at) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiTable* best = nullptr;
    for (int i = 0; i < g.Tables.GetMapSize(); ++i) {
        const ImGuiTable* t = g.Tables.TryGetMapData(i);
        if (!t || t->ColumnsCount != 2 || t->LastFrameActive < g.FrameCount - 1 || !t->OuterRect.Contains(at)) continue;
        if (!best || t->OuterRect.GetArea() < best->OuterRect.GetArea()) best = t;
    }
    return best ? best->Columns[1].MinX : -1.0f;
}

}  // namespace zv::test
