// The transform gizmo over the selection, drawn and driven by the editor
// itself (editor/tools/GizmoCore.h holds its geometry and drags).
#include <algorithm>
#include <iterator>

#include <imgui.h>

#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/tools/GizmoDraw.h"
#include "platform/Window.h"
#include "render/CameraView.h"
#include "rhi/vulkan/Device.h"
#include "runtime/Engine.h"
#include "ui/GuiColor.h"

namespace zv {
namespace {

// sRGB bytes of the X, Y and Z handles and the view ring.
constexpr uint8_t kHandleColours[4][3] = {{226, 62, 62}, {104, 200, 58}, {60, 118, 236}, {208, 208, 208}};
// A grabbed or hovered handle keeps its hue, lightened: never the selection outline's orange.
constexpr float kLightening = 0.4f;

ImU32 handleColour(int8_t handle, bool highlighted) {
    const uint8_t* c = kHandleColours[std::clamp<int>(handle, 0, 3)];
    const float towardWhite = highlighted ? kLightening : 0.0f;
    auto channel = [&](int i) { return (c[i] + (255.0f - c[i]) * towardWhite) / 255.0f; };
    return guiColorU32(channel(0), channel(1), channel(2), 1.0f);
}

}  // namespace

void drawGizmoLayout(ImDrawList& list, const gizmo::Layout& layout, int8_t highlighted) {
    ImVec2 points[gizmo::kRingSegments + 1];  // the longest shape: a whole ring
    for (const gizmo::Shape& s : layout.shapes) {
        const uint32_t count = std::min<uint32_t>(s.count, std::size(points));
        for (uint32_t i = 0; i < count; ++i) points[i] = {layout.points[s.first + i].x, layout.points[s.first + i].y};
        const bool lit = s.handle == highlighted;
        const ImU32 colour = handleColour(s.handle, lit);
        if (s.filled) list.AddConvexPolyFilled(points, int(count), colour);
        else list.AddPolyline(points, int(count), colour, s.closed ? ImDrawFlags_Closed : ImDrawFlags_None,
                              lit ? s.thickness + 1.0f : s.thickness);
    }
}

bool Editor::gizmoView(gizmo::Camera& camera, Mat4& world) const {
    World& w = m_engine.world;
    if (!hasGui() || !m_engine.device || selected == Entity::kNone || !w.alive(selected)) return false;
    if (m_engine.cursorLocked) return false;
    // The terrain brushes own the mouse over a selected terrain.
    if (terrainTool != 0 && w.has<TerrainComponent>(selected)) return false;
    if (!w.has<TransformComponent>(selected)) return false;
    const float width = float(m_engine.device->width()), height = float(std::max(m_engine.device->height(), 1u));
    const CameraView view = m_engine.cameraView(width / height);
    camera.view = view.view;
    camera.projection = gizmo::projection(view.fov, width / height, view.nearPlane);
    camera.width = width;
    camera.height = height;
    world = w.worldMatrix(selected);
    return true;
}

gizmo::Options Editor::gizmoOptions() const {
    gizmo::Options o;
    o.mode = gizmoMode == gizmo::kRotate || gizmoMode == gizmo::kScale ? gizmoMode : gizmo::kTranslate;
    o.local = gizmoLocal;
    o.snap = gizmoSnap;
    o.dpiScale = dpiScale;
    return o;
}

void Editor::drawGizmo() {
    gizmo::Camera camera;
    Mat4 world;
    if (!m_engine.window || !gizmoView(camera, world)) {
        m_gizmoDrag = {};
        return;
    }
    const InputState& in = m_engine.window->input;
    gizmo::Mouse mouse;
    mouse.position = {in.mousePosition.x, in.mousePosition.y};
    mouse.down = in.mouseButtons[0] != 0;
    mouse.pressed = mouse.down && !in.prevMouseButtons[0];
    gizmo::Layout layout;
    const gizmo::Frame f =
        gizmo::update(m_gizmoDrag, camera, world, selected, gizmoOptions(), mouse, !wantsMouse(), layout);
    if (f.changed) {
        World& w = m_engine.world;
        TransformComponent& t = w.get<TransformComponent>(selected);
        // A flattened parent has no inverse: nothing the child could store would place it there.
        const Mat4 toParent = w.alive(t.parent) ? inverse(w.worldMatrix(t.parent)) : Mat4{};
        if (!(toParent == Mat4::zero())) {
            decompose(toParent * f.world, t.position, t.rotation, t.scale);
            // The physics glue makes the body again where the entity now is.
            if (m_engine.playing)
                if (RigidBodyComponent* body = w.tryGet<RigidBodyComponent>(selected)) body->body = kNoHandle;
        }
    }
    drawGizmoLayout(*ImGui::GetBackgroundDrawList(), layout, f.highlighted);
}

bool Editor::gizmoHovered() const {
    if (!editorMode || !uiVisible || !m_engine.window || wantsMouse()) return false;
    gizmo::Camera camera;
    Mat4 world;
    if (!gizmoView(camera, world)) return false;
    const gizmo::Options options = gizmoOptions();
    gizmo::Layout layout;
    gizmo::layOut(camera, world, options, layout);
    const InputVector mouse = m_engine.window->input.mousePosition;
    return gizmo::hit(layout, {mouse.x, mouse.y}, gizmo::kGrabPixels * options.dpiScale) != gizmo::kNone;
}

bool Editor::gizmoInUse() const { return editorMode && uiVisible && m_gizmoDrag.active(); }

}  // namespace zv
