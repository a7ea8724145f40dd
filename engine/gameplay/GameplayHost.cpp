/*
 * Supplies fallbacks for the GUI services of GameplayHost when a hook is empty or declines.
 */
#include "gameplay/GameplayHost.h"

#include <imgui.h>

namespace zv {

// Tests run left to right, so ImGui is not touched without a drawing GUI.
bool GameplayHost::guiShown() const { return hasGui && hasGui() && ImGui::GetCurrentContext(); }

void GameplayHost::area(float& x, float& y, float& w, float& h) const {
    if (viewportRect && viewportRect(x, y, w, h)) return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    x = vp->Pos.x;
    y = vp->Pos.y;
    w = vp->Size.x;
    h = vp->Size.y;
}

void GameplayHost::fontPair(ImFont*& menu, ImFont*& title) const {
    menu = title = nullptr;
    if (fonts) fonts(menu, title);
    if (!menu) menu = ImGui::GetFont();
    if (!title) title = menu;
}

}  // namespace zv
