#include <imgui.h>
#include <imgui_impl_sdl2.h>
#include <imgui_impl_vulkan.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {
void unusedVulkanEntry() {}
}  // namespace

TEST(Deps, ImGuiBuildsAFrameAndVulkanBackendLoadsThroughCallback) {
    IMGUI_CHECKVERSION();
    ImGuiContext* context = ImGui::CreateContext();
    ASSERT_NE(context, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // write no imgui.ini into the working folder
    io.DisplaySize = ImVec2(800, 600);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    ASSERT_NE(pixels, nullptr);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);

    // A new window stays hidden on its first frame while it measures itself.
    bool clicked = true;
    for (int frame = 0; frame < 2; ++frame) {
        ImGui::NewFrame();
        ImGui::Begin("Scène");
        clicked = ImGui::Button("Valider");
        ImGui::End();
        ImGui::Render();
    }
    EXPECT_FALSE(clicked);
    const ImDrawData* drawData = ImGui::GetDrawData();
    ASSERT_NE(drawData, nullptr);
    EXPECT_GT(drawData->CmdListsCount, 0);
    EXPECT_GT(drawData->TotalVtxCount, 0);
    ImGui::DestroyContext(context);

    // Built without prototypes, the backend asks for every entry point,
    // including the dynamic rendering ones.
    std::set<std::string> requested;
    const bool loaded = ImGui_ImplVulkan_LoadFunctions(
        [](const char* name, void* user) -> PFN_vkVoidFunction {
            static_cast<std::set<std::string>*>(user)->insert(name);
            return &unusedVulkanEntry;
        },
        &requested);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(requested.count("vkCreateGraphicsPipelines"), 1u);
    EXPECT_EQ(requested.count("vkCmdBeginRenderingKHR"), 1u);
    EXPECT_EQ(requested.count("vkCmdEndRenderingKHR"), 1u);

    const volatile auto initForVulkan = &ImGui_ImplSDL2_InitForVulkan;
    EXPECT_NE(initForVulkan, nullptr);
}
