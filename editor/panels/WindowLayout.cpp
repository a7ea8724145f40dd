#include "editor/panels/WindowLayout.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

namespace zv {
namespace {

constexpr float kMargin = 10;  // between a window and the display's edge
constexpr float kGap = 10;     // between two windows of a column
// The full-size layout: columns 420 + 460 (left) and 560 + 320 (right) high,
// 330 and 320 wide, the assets window 220 high in between.
constexpr float kColumnHeight = 880;
constexpr float kSideWidths = 330 + 320;
constexpr float kAssetsSideGap = 20;  // the assets window stands a little off the right column
constexpr float kAssetsMinWidth = 200;
constexpr float kCascadeStep = 30;

// The display, or an empty rectangle while there is none (a minimised window).
WindowRect displayRect() {
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    return {0, 0, std::max(0.0f, size.x), std::max(0.0f, size.y)};
}

}  // namespace

std::array<WindowRect, kDefaultWindowCount> defaultWindowRects(float width, float height, float menuBarHeight) {
    const float top = std::max(40.0f, std::floor(menuBarHeight) + kMargin);
    const float columnHeight = std::max(0.0f, height - top - kGap - kMargin);
    const float tall = std::min(1.0f, columnHeight / kColumnHeight);
    // The side columns narrow only when the assets window would get too narrow between them.
    const float assetsMin = std::min(kAssetsMinWidth, width * 0.3f);
    const float sides = width - 2 * kMargin - kGap - kAssetsSideGap - assetsMin;
    const float wide = std::clamp(sides / kSideWidths, 0.0f, 1.0f);

    std::array<WindowRect, kDefaultWindowCount> r{};
    WindowRect& hierarchy = r[size_t(DefaultWindow::Hierarchy)];
    WindowRect& inspector = r[size_t(DefaultWindow::Inspector)];
    WindowRect& assets = r[size_t(DefaultWindow::Assets)];
    WindowRect& render = r[size_t(DefaultWindow::RenderSettings)];
    WindowRect& statistics = r[size_t(DefaultWindow::Statistics)];

    hierarchy = {kMargin, top, std::floor(300 * wide), std::floor(420 * tall)};
    inspector.x = kMargin;
    inspector.y = top + hierarchy.height + kGap;
    inspector.width = std::floor(330 * wide);
    inspector.height = std::max(0.0f, std::min(460.0f, height - kMargin - inspector.y));

    const float rightWidth = std::floor(320 * wide);
    render = {width - kMargin - rightWidth, top, rightWidth, std::floor(560 * tall)};
    statistics.width = rightWidth;
    statistics.height = std::max(0.0f, std::min(320.0f, columnHeight - render.height));
    statistics.x = render.x;
    statistics.y = height - kMargin - statistics.height;

    assets.x = inspector.x + inspector.width + kGap;
    assets.width = std::max(0.0f, render.x - kAssetsSideGap - assets.x);
    assets.height = std::max(0.0f, std::min(220.0f, height - top - kMargin));
    assets.y = height - kMargin - assets.height;
    return r;
}

WindowRect fitInside(WindowRect r, const WindowRect& area) {
    r.width = std::min(r.width, area.width);
    r.height = std::min(r.height, area.height);
    r.x = std::clamp(r.x, area.x, area.x + area.width - r.width);
    r.y = std::clamp(r.y, area.y, area.y + area.height - r.height);
    return r;
}

void keepWindowOnScreen(const char* title) {
    const WindowRect display = displayRect();
    // Without a display nothing is judged, so the places survive a minimised window.
    if (display.width <= 0 || display.height <= 0) return;
    ImGui::SetNextWindowSizeConstraints({0, 0}, {display.width, display.height});
    const ImGuiID id = ImHashStr(title);
    WindowRect now;
    if (const ImGuiWindow* window = ImGui::FindWindowByID(id)) {
        now = {window->Pos.x, window->Pos.y, window->SizeFull.x, window->SizeFull.y};
    } else if (const ImGuiWindowSettings* saved = ImGui::FindWindowSettingsByID(id)) {
        now = {float(saved->Pos.x), float(saved->Pos.y), float(saved->Size.x), float(saved->Size.y)};
    } else {
        return;  // first use: the caller's rectangle applies
    }
    const WindowRect fitted = fitInside(now, display);
    if (fitted.x != now.x || fitted.y != now.y) ImGui::SetNextWindowPos({fitted.x, fitted.y}, ImGuiCond_Always);
    if (fitted.width != now.width || fitted.height != now.height)
        ImGui::SetNextWindowSize({fitted.width, fitted.height}, ImGuiCond_Always);
}

void placeDefaultWindow(const char* title, DefaultWindow which) {
    const WindowRect display = displayRect();
    const WindowRect r = defaultWindowRects(display.width, display.height, ImGui::GetFrameHeight())[size_t(which)];
    ImGui::SetNextWindowPos({r.x, r.y}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize({r.width, r.height}, ImGuiCond_FirstUseEver);
    keepWindowOnScreen(title);
}

void placeToolWindow(const char* title, float width, float height, int slot) {
    const WindowRect display = displayRect();
    const float bar = ImGui::GetFrameHeight();
    const WindowRect area{kMargin, bar + kMargin, std::max(0.0f, display.width - 2 * kMargin),
                          std::max(0.0f, display.height - bar - 2 * kMargin)};
    const float w = std::min(width, area.width);
    const float h = height > 0 ? std::min(height, area.height) : 0.0f;
    // The cascade step stays within the room the window leaves, so the window stays inside.
    const float step = float(slot % 5 - 2) * kCascadeStep;
    const float roomX = std::max(0.0f, area.width - w) * 0.5f;
    const float roomY = h > 0 ? std::max(0.0f, area.height - h) * 0.5f : 0.0f;
    const ImVec2 centre{std::floor(area.x + area.width * 0.5f + std::clamp(step, -roomX, roomX)),
                        std::floor(area.y + area.height * 0.5f + std::clamp(step, -roomY, roomY))};
    ImGui::SetNextWindowPos(centre, ImGuiCond_FirstUseEver, {0.5f, 0.5f});
    ImGui::SetNextWindowSize({w, h}, ImGuiCond_FirstUseEver);
    keepWindowOnScreen(title);
}

}  // namespace zv
