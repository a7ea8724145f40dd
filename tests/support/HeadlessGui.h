#pragma once
// A GUI context with no window and no renderer, for benchmarks: the built-in
// font, a display of the given size, and one frame open so that draw lists
// have the shared data their shapes need.

#include <imgui.h>

namespace zv::test {

struct HeadlessGui {
    HeadlessGui(float width, float height) {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.Fonts->AddFontDefault();
        io.Fonts->Build();
        io.DisplaySize = {width, height};
        io.IniFilename = nullptr;
        io.DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
    }
    ~HeadlessGui() {
        ImGui::EndFrame();
        ImGui::DestroyContext();
    }
    HeadlessGui(const HeadlessGui&) = delete;
    HeadlessGui& operator=(const HeadlessGui&) = delete;
};

}  // namespace zv::test
