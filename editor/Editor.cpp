/*
 * Rebuilds the GUI's global style from its defaults: sizes are written for a scale of 1 and
 * colours as plain values, then one pass converts the whole palette and a last call scales the
 * sizes. A GUI context has to be current. Since nothing of the previous style is kept, the
 * function can run again with another scale.
 */
#include "editor/Editor.h"

#include <algorithm>

#include <imgui.h>

#include "runtime/Engine.h"
#include "ui/GuiColor.h"

namespace zv {

void applyEditorStyle(float scale) {
    ImGuiStyle& style = ImGui::GetStyle();
    // Without this reset a second call would scale sizes left over from the first: 1.5 twice would
    // give 2.25.
    style = ImGuiStyle();
    // Fills the whole palette, so the entries not set below still have a dark value.
    ImGui::StyleColorsDark(&style);
    style.WindowPadding = {10, 8};
    style.WindowRounding = 6;
    style.WindowBorderSize = 1;
    style.WindowTitleAlign = {0, 0.5f};
    style.ChildRounding = 4;
    style.PopupRounding = 4;
    style.FramePadding = {7, 4};
    style.FrameRounding = 4;
    style.FrameBorderSize = 0;
    style.ItemSpacing = {8, 5};
    style.IndentSpacing = 14;
    style.ScrollbarRounding = 6;
    style.GrabRounding = 3;
    style.TabRounding = 4;

    ImVec4* c = style.Colors;
    const ImVec4 accent{0.27f, 0.62f, 0.95f, 1}, grab{0.2f, 0.45f, 0.72f, 1};
    const ImVec4 frame{0.16f, 0.17f, 0.19f, 1}, hovered{0.21f, 0.23f, 0.26f, 1}, title{0.12f, 0.125f, 0.14f, 1};
    // Opaque: what lies under a window, the scene or another window, never shows through its text.
    c[ImGuiCol_WindowBg] = {0.085f, 0.09f, 0.1f, 1};
    c[ImGuiCol_ChildBg] = {0, 0, 0, 0};
    c[ImGuiCol_PopupBg] = {0.1f, 0.105f, 0.12f, 0.98f};
    c[ImGuiCol_Border] = {1, 1, 1, 0.06f};
    c[ImGuiCol_FrameBg] = frame;
    c[ImGuiCol_FrameBgHovered] = hovered;
    c[ImGuiCol_FrameBgActive] = {0.24f, 0.27f, 0.31f, 1};
    c[ImGuiCol_TitleBg] = c[ImGuiCol_TitleBgActive] = c[ImGuiCol_TitleBgCollapsed] = title;
    c[ImGuiCol_MenuBarBg] = {0.07f, 0.075f, 0.085f, 1};
    c[ImGuiCol_CheckMark] = accent;
    c[ImGuiCol_SliderGrab] = grab;
    c[ImGuiCol_SliderGrabActive] = accent;
    c[ImGuiCol_Button] = frame;
    c[ImGuiCol_ButtonHovered] = hovered;
    c[ImGuiCol_ButtonActive] = grab;
    // The header colours repeat the grab and accent tints at partial opacity, so the row's
    // background shows through.
    c[ImGuiCol_Header] = {0.2f, 0.45f, 0.72f, 0.28f};
    c[ImGuiCol_HeaderHovered] = {0.27f, 0.62f, 0.95f, 0.35f};
    c[ImGuiCol_HeaderActive] = {0.27f, 0.62f, 0.95f, 0.5f};
    c[ImGuiCol_Separator] = {1, 1, 1, 0.07f};
    c[ImGuiCol_TabHovered] = hovered;
    c[ImGuiCol_Tab] = title;
    // This GUI has no tab overline and no docking: its active tab is the
    // selected one, the unfocused tabs the dimmed ones.
    c[ImGuiCol_TabActive] = {0.17f, 0.19f, 0.22f, 1};
    c[ImGuiCol_TabUnfocused] = title;
    c[ImGuiCol_TabUnfocusedActive] = frame;
    c[ImGuiCol_PlotLines] = accent;
    c[ImGuiCol_PlotHistogram] = accent;
    c[ImGuiCol_TableBorderLight] = {1, 1, 1, 0.04f};
    c[ImGuiCol_TableRowBgAlt] = {1, 1, 1, 0.02f};
    c[ImGuiCol_TextSelectedBg] = {0.27f, 0.62f, 0.95f, 0.35f};
    // Runs after the last assignment and once per entry: a colour set below this loop would stay
    // unconverted, and the dark defaults kept from above are converted too.
    for (int i = 0; i < ImGuiCol_COUNT; ++i) c[i] = guiColor(c[i]);
    // The GUI rounds scaled sizes down to whole pixels: at 1.5 the frame padding {7, 4} becomes
    // {10, 6}.
    style.ScaleAllSizes(scale);
}

}  // namespace zv
