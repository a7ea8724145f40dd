// The tool windows that keep their open flags in UiEditorState, and the
// physics overlay under every window.
#include <algorithm>

#include <imgui.h>

#include "editor/Editor.h"
#include "editor/tools/PhysicsOverlay.h"
#include "render/CameraView.h"
#include "rhi/vulkan/Device.h"
#include "runtime/Engine.h"

namespace zv {

void Editor::drawToolWindows(bool windows) {
    if (windows && uiEditor) {
        if (uiEditor->open) drawUiEditor();
        if (uiEditor->showCollisionLayers) drawCollisionLayers();
        if (uiEditor->showDialogues) drawDialogueEditor();
        if (uiEditor->showAchievements) drawAchievements();
    }
    if (!uiEditor || !uiEditor->showPhysicsBodies) return;
    if (!m_engine.device) return;
    const float width = float(m_engine.device->width()), height = float(m_engine.device->height());
    const CameraView camera = m_engine.cameraView(width / std::max(height, 1.0f));
    const OverlayView view{camera.projection * camera.view, width, height};
    static thread_local PhysicsOverlay overlay;  // keeps its capacity between frames
    Physics* physics = m_engine.physics.get();
    const auto engineQuery = [physics](std::vector<DebugLine>& out) {
        if (physics) physics->debugBounds(out);
    };
    buildPhysicsOverlay(view, physicsBoundsQuery ? physicsBoundsQuery : engineQuery, m_engine.world, overlay);
    // Under every window, over the 3D image.
    drawPhysicsOverlay(overlay, *ImGui::GetBackgroundDrawList());
}

}  // namespace zv
