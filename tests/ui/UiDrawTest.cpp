/*
 * Draws interface nodes into ImGui draw lists without a renderer and judges them by the vertices
 * left there. The fixture opens an ImGui frame around each test; bounds then reduces a list to its
 * bounding box and strongest alpha, which the tests compare with positions worked out by hand.
 * Covered are an entrance animation over time, a document placed on a world entity, and the node
 * found under the mouse.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>

#include <imgui.h>

#include "core/Files.h"
#include "ecs/UiComponents.h"
#include "ecs/World.h"
#include "support/TempDir.h"
#include "ui/UiSystem.h"

namespace zv {
namespace {

using json = nlohmann::json;

// A GUI frame without a renderer: draw lists are filled and inspected.
class UiDrawing : public testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.Fonts->AddFontDefault();
        // With no renderer backend the font atlas must be built here, before NewFrame, which needs
        // it and a display size.
        io.Fonts->Build();
        io.DisplaySize = {1920, 1080};
        io.DeltaTime = 1.0f / 60;
        io.IniFilename = nullptr;
        ImGui::NewFrame();
        services.resolvePath = [this](const std::string& p) { return tmp / p; };
        services.playing = [] { return true; };
    }
    void TearDown() override {
        ImGui::EndFrame();
        ImGui::DestroyContext();
    }
    struct Box {
        // Starts inside out, so that the first vertex sets all four sides; with no vertex it stays
        // so.
        float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
        unsigned alpha = 0;
    };
    static Box bounds(const ImDrawList& dl, int from = 0) {
        Box b;
        for (int i = from; i < dl.VtxBuffer.Size; ++i) {
            const ImDrawVert& v = dl.VtxBuffer[i];
            b.x0 = std::min(b.x0, v.pos.x);
            b.y0 = std::min(b.y0, v.pos.y);
            b.x1 = std::max(b.x1, v.pos.x);
            b.y1 = std::max(b.y1, v.pos.y);
            b.alpha = std::max(b.alpha, unsigned(v.col >> IM_COL32_A_SHIFT));
        }
        return b;
    }
    zv::test::TempDir tmp{"zv_uidraw"};
    World world;
    UiServices services;
};

TEST_F(UiDrawing, SlideUpStartsTransparentBelowAndEndsInPlace) {
    UiSystem ui(world, services);
    UiNode n = parseUiNode(json::parse(R"({"offsetMin": [100, 100], "offsetMax": [300, 160],
        "color": [1, 1, 1, 1], "anim": 2, "animDuration": 0.3})"));
    n.layout({0, 0, 1920, 1080}, 2);
    ImDrawList dl(ImGui::GetDrawListSharedData());
    auto draw = [&](float time) {
        dl._ResetForNewFrame();
        dl.PushClipRectFullScreen();
        ui.drawNode(&dl, n, 2, 1, time, nullptr);
        return bounds(dl);
    };
    draw(0);
    EXPECT_EQ(dl.VtxBuffer.Size, 0) << "fully transparent at the start";
    // Ease-out cubic: at a tenth of the way e = 0.271, 80 x scale x (1 - e) pixels below.
    const float e = 1 - 0.9f * 0.9f * 0.9f;
    Box b = draw(0.03f);
    // At 0.03 of 0.3 seconds the node is 160 x 0.729 = 116.64 pixels low, so its top is near
    // 316.64 and its alpha near 69.
    EXPECT_NEAR(b.y0, 200 + 160 * (1 - e), 1e-3);
    EXPECT_NEAR(b.alpha, e * 255, 1.0);
    for (float t : {0.3f, 5.0f}) {
        b = draw(t);
        EXPECT_FLOAT_EQ(b.y0, 200) << t;
        EXPECT_FLOAT_EQ(b.x0, 200) << t;
        EXPECT_EQ(b.alpha, 255u) << t;
    }
}

TEST_F(UiDrawing, WorldUiStandsOnItsEntityAndPreviewFindsTheNode) {
    ASSERT_TRUE(writeTextFile(tmp / "etiquette.zvui", R"({"root": {"offsetMax": [200, 60], "color": [1, 0, 0, 1]}})"));
    const Entity e = world.create("pnj", {0.5f, 0, 0});
    UiWorldComponent& c = world.add<UiWorldComponent>(e);
    c.path = "etiquette.zvui";
    c.offset = {0, 0, 0};
    c.constantSize = true;
    world.updateTransforms();
    // An identity view-projection: clip space is world space.
    services.camera = [](float, Vec3& eye, Mat4& viewProjection) {
        eye = {0, 0, 0};
        viewProjection = Mat4{};
        return true;
    };
    UiSystem ui(world, services);
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    // Vertices already in the background list are skipped, so only the document drawn next is
    // measured.
    const int first = dl->VtxBuffer.Size;
    ui.drawWorldUi();
    const Box b = bounds(*dl, first);
    // Screen point (0.75 W, 0.5 H); a 200 x 60 document at canvas scale 1.
    EXPECT_FLOAT_EQ((b.x0 + b.x1) / 2, 1440);
    // The document stands on its point: it spans 480 to 540 in height and 1340 to 1540 in width.
    EXPECT_FLOAT_EQ(b.y1, 540);
    EXPECT_FLOAT_EQ(b.x1 - b.x0, 200);
    EXPECT_FLOAT_EQ(b.y1 - b.y0, 60);

    // Both children cover the same square; the hidden one comes later and would lie on top if it
    // counted.
    UiDocument doc = parseUiDocument(json::parse(R"({"root": {"anchorMax": [1, 1], "offsetMax": [0, 0], "children": [
        {"id": "a", "offsetMin": [10, 10], "offsetMax": [110, 110]},
        {"id": "cache", "visible": false, "offsetMin": [10, 10], "offsetMax": [110, 110]}]}})"));
    ImGui::GetIO().MousePos = {50, 50};
    const UiNode* hit = ui.drawPreview(dl, doc, {0, 0, 1920, 1080}, 0, nullptr);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->id, "a") << "hidden nodes are never hit";
    // Outside the child but still on the root, which its anchors stretch over the whole canvas.
    // The result points into doc and is not a copy.
    ImGui::GetIO().MousePos = {1900, 1070};
    EXPECT_EQ(ui.drawPreview(dl, doc, {0, 0, 1920, 1080}, 0, nullptr), &doc.root);
}

}  // namespace
}  // namespace zv
