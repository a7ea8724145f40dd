// The UI document editor's preview: the document drawn by the UI system on a
// canvas of the chosen resolution, where elements are picked, moved and
// resized with the mouse.
#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "editor/panels/UiDocumentEditor.h"
#include "runtime/Engine.h"
#include "ui/UiSystem.h"

namespace zv {
namespace {
// The checker size, corner reach and pane width are screen pixels, so they look the same at any
// canvas scale; kSnap is in document units, because it is applied to offsets.
constexpr float kChecker = 24;
constexpr float kCornerReach = 8;
constexpr float kSnap = 10;
constexpr float kPropertiesWidth = 360;

// Halves round away from zero: 14 gives 10, 15 gives 20 and -15 gives -20.
float snapped(float v) { return std::round(v / kSnap) * kSnap; }
}  // namespace

void drawUiPreviewPane(Engine& engine, UiEditorState& s) {
    // ImGui reads a child width of zero or less as "use the space left", so a narrow window must
    // still yield a positive width.
    const float width = std::max(ImGui::GetContentRegionAvail().x - kPropertiesWidth, 1.0f);
    ImGui::BeginChild("apercu", {width, 0}, ImGuiChildFlags_Border,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 region = ImGui::GetContentRegionAvail();
    const int r = std::clamp(s.previewResolution, 0, int(std::size(kUiResolutions)) - 1);
    const float rw = kUiResolutions[r].width, rh = kUiResolutions[r].height;
    // The smaller ratio fits both sides: a 960 × 600 region showing 1920 × 1080 gives min(0.5,
    // 0.56) = 0.5, so a 960 × 540 canvas starting 30 px down.
    const float f = std::max(std::min(region.x / rw, region.y / rh), 0.0f);
    const float cw = rw * f, ch = rh * f;
    const ImVec2 c0{origin.x + (region.x - cw) / 2, origin.y + (region.y - ch) / 2};
    const ImVec2 c1{c0.x + cw, c0.y + ch};
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(c0, c1, true);
    dl->AddRectFilled(c0, c1, IM_COL32(32, 36, 44, 255));
    for (int row = 0; c0.y + row * kChecker < c1.y; ++row)
        for (int col = row % 2; c0.x + col * kChecker < c1.x; col += 2) {
            const ImVec2 a{c0.x + col * kChecker, c0.y + row * kChecker};
            dl->AddRectFilled(a, {std::min(a.x + kChecker, c1.x), std::min(a.y + kChecker, c1.y)},
                              IM_COL32(38, 42, 52, 255));
        }
    ImGui::SetCursorScreenPos(c0);
    // ImGui refuses a zero-sized invisible button, hence the floor of 1. The button also takes the
    // click, which would otherwise drag the window.
    ImGui::InvisibleButton("toile", {std::max(cw, 1.0f), std::max(ch, 1.0f)});
    const bool hovered = ImGui::IsItemHovered();

    UiNode* selected = selectedUiNode(s);
    UiNode* hit = nullptr;
    // The hit element comes out of the draw call, so picking has to follow it, and an offset
    // changed below shows on the next frame.
    if (engine.ui)
        hit = engine.ui->drawPreview(dl, s.document, {c0.x, c0.y, c1.x, c1.y}, s.animationTime, selected);
    s.canvasScale = s.document.scale(cw, ch);

    const ImGuiIO& io = ImGui::GetIO();
    const bool nearCorner = selected && std::abs(io.MousePos.x - selected->rect.right) < kCornerReach &&
                            std::abs(io.MousePos.y - selected->rect.bottom) < kCornerReach;
    // The corner is tested first, so a press on it resizes the selected element even when another
    // one lies under the mouse.
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        UiPath path;
        if (nearCorner) {
            s.resizing = true;
        } else if (hit && findUiNodePath(s.document.root, hit, path)) {
            s.selection = path;
            s.hasSelection = true;
            s.dragging = !path.empty();  // the root is picked but never moved
            selected = hit;
        }
    }
    // Releasing ends the gesture wherever the mouse is; until then it goes on outside the canvas,
    // since the move below does not test hovered.
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) s.dragging = s.resizing = false;
    if ((s.dragging || s.resizing) && selected && (io.MouseDelta.x != 0 || io.MouseDelta.y != 0)) {
        // Mouse pixels become document units: at scale 0.5 a 10 px move adds 20. The floor avoids
        // dividing by zero on a collapsed canvas.
        const float scale = std::max(s.canvasScale, 0.001f);
        const UiVec2 d{io.MouseDelta.x / scale, io.MouseDelta.y / scale};
        // Moving shifts both corners by the same amount and keeps the size; resizing leaves the
        // top-left offset out.
        if (!s.resizing) {
            selected->offsetMin.x += d.x;
            selected->offsetMin.y += d.y;
        }
        selected->offsetMax.x += d.x;
        selected->offsetMax.y += d.y;
        if (io.KeyShift)
            for (float* v : {&selected->offsetMin.x, &selected->offsetMin.y, &selected->offsetMax.x, &selected->offsetMax.y})
                *v = snapped(*v);
    }
    if (nearCorner || s.resizing)
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNWSE);
    else if (hovered && hit && hit != &s.document.root)
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
    dl->PopClipRect();

    dl->AddRect(c0, c1, IM_COL32(90, 100, 120, 255));
    const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
    ImGui::SetCursorScreenPos({wp.x + 6, wp.y + ws.y - ImGui::GetFontSize() - 4});
    ImGui::TextDisabled("Clic : choisir · glisser : déplacer · coin bleu : taille · Maj : aimanter · %d éléments",
                        engine.ui ? engine.ui->drawnElements : 0);
    ImGui::EndChild();
}

}  // namespace zv
