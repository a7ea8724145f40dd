// The editor's overlays over the 3D view, all on the background draw list so
// that every window stays above them: the debugger's pause hook, the
// navigation mesh, the selected probe's box and the terrain brush.
#include "editor/tools/FeatureOverlays.h"

#include <algorithm>
#include <array>

#include <imgui.h>

#include "ecs/RenderComponents.h"
#include "editor/Editor.h"
#include "navigation/Navigation.h"
#include "render/CameraView.h"
#include "rhi/vulkan/Device.h"
#include "runtime/Engine.h"
#include "script/ScriptSystem.h"
#include "ui/GuiColor.h"

namespace zv {
namespace {

uint32_t bytesColour(int r, int g, int b, int a) {
    return guiColorU32(float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, float(a) / 255.0f);
}

}  // namespace

bool OverlayProjector::project(Vec3 p, ImVec2& out) const {
    const Vec4 c = toClip * makeVec4(p, 1.0f);
    if (c.w <= 0.01f) return false;
    out = {(c.x / c.w * 0.5f + 0.5f) * width, (0.5f - c.y / c.w * 0.5f) * height};
    return true;
}

void drawNavMeshOverlay(const OverlayProjector& view, const std::vector<Vec3>& corners, ImDrawList& list) {
    const uint32_t fill = bytesColour(40, 170, 255, 50), outline = bytesColour(40, 170, 255, 110);
    const size_t triangles = std::min(corners.size() / 3, kNavOverlayTriangleCap);
    const Vec3 lift{0.0f, 0.05f, 0.0f};
    // Tens of thousands of faint triangles: their edges need no smoothing, and
    // without it each costs a third of the vertices.
    const ImDrawListFlags flags = list.Flags;
    list.Flags &= ~(ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AntiAliasedLines);
    for (size_t t = 0; t < triangles; ++t) {
        ImVec2 a, b, c;
        if (!view.project(corners[t * 3] + lift, a) || !view.project(corners[t * 3 + 1] + lift, b) ||
            !view.project(corners[t * 3 + 2] + lift, c))
            continue;
        list.AddTriangleFilled(a, b, c, fill);
        list.AddTriangle(a, b, c, outline, 1.0f);
    }
    list.Flags = flags;
}

void drawProbeBox(const OverlayProjector& view, Vec3 centre, Vec3 halfExtents, ImDrawList& list) {
    std::array<ImVec2, 8> screen;
    for (int k = 0; k < 8; ++k) {
        const Vec3 corner{centre.x + (k & 1 ? halfExtents.x : -halfExtents.x),
                          centre.y + (k & 2 ? halfExtents.y : -halfExtents.y),
                          centre.z + (k & 4 ? halfExtents.z : -halfExtents.z)};
        // One corner behind the camera would fold the whole box through infinity.
        if (!view.project(corner, screen[size_t(k)])) return;
    }
    static constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                          {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    const uint32_t colour = bytesColour(120, 230, 255, 180);
    for (const auto& edge : kEdges) list.AddLine(screen[size_t(edge[0])], screen[size_t(edge[1])], colour, 1.5f);
}

void Editor::drawFeatureOverlays() {
    // An empty slot takes the debugger; a callback someone else installed stays.
    if (m_engine.scripts && !m_engine.scripts->pauseCallback) {
        m_engine.scripts->pauseCallback = [this] { runDebuggerPause(); };
        m_pauseInstalled = true;
    }
    if (!m_engine.device) return;
    const float width = float(m_engine.device->width()), height = float(m_engine.device->height());
    const CameraView camera = m_engine.cameraView(width / std::max(height, 1.0f));
    const OverlayProjector view{camera.projection * camera.view, width, height, camera.position};
    ImDrawList& list = *ImGui::GetBackgroundDrawList();

    if (showNavMesh && m_engine.navigation) drawNavMeshOverlay(view, m_engine.navigation->debugTriangles, list);

    World& world = m_engine.world;
    if (selected != Entity::kNone && world.alive(selected))
        if (const auto* probe = world.tryGet<ReflectionProbeComponent>(selected))
            drawProbeBox(view, world.worldMatrix(selected).translation(), probe->extents, list);

    applyTerrainBrush(m_engine, *this, view, list);
}

}  // namespace zv
