// Layout and drawing of a screen per frame, as the UI does it every frame.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include "ecs/World.h"
#include "support/HeadlessGui.h"
#include "ui/UiSystem.h"

namespace {

using namespace zv;

struct Gui : test::HeadlessGui {
    Gui() : HeadlessGui(1920, 1080) {}
};

// The index picks the type in turn: 0 a button, 1 a text, 2 a progress bar, 3 a button again. Only
// texts carry a string, whose {n} names the variable layoutAndDraw sets.
UiNode leaf(int i) {
    UiNode n;
    n.type = i % 3 == 0 ? UiNodeType::Button : i % 3 == 1 ? UiNodeType::Text : UiNodeType::ProgressBar;
    n.offsetMax = {160, 24};
    n.color = {0.2f, 0.3f, 0.5f, 1};
    n.radius = 4;
    n.text = i % 3 == 1 ? "Texte {n}" : "";
    return n;
}

// 0 column, 1 grid, 2 rows nested ten deep per branch.
UiDocument document(int shape, int count) {
    UiDocument doc;
    doc.root.anchorMax = {1, 1};
    doc.root.offsetMax = {0, 0};
    if (shape == 2) {
        doc.root.layoutMode = UiLayout::Column;
        // No increment here: the inner loop advances the count. 25 leaves make rows of 10, 10 and
        // 5, and the row nodes come on top of the 25.
        for (int made = 0; made < count;) {
            UiNode row;
            row.layoutMode = UiLayout::Row;
            row.offsetMax = {1900, 24};
            for (int i = 0; i < 10 && made < count; ++i, ++made) row.children.push_back(leaf(made));
            doc.root.children.push_back(std::move(row));
        }
        return doc;
    }
    doc.root.layoutMode = shape == 0 ? UiLayout::Column : UiLayout::Grid;
    doc.root.columns = 40;
    doc.root.cell = {40, 20};
    for (int i = 0; i < count; ++i) doc.root.children.push_back(leaf(i));
    return doc;
}

void layoutAndDraw(benchmark::State& state) {
    // Shared by all runs and made first, since the draw list below takes its shared data from the
    // GUI's context.
    static Gui gui;
    World world;
    UiSystem ui(world, UiServices{});
    ui.setVar("n", 42);
    UiDocument doc = document(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    ImDrawList dl(ImGui::GetDrawListSharedData());
    for (auto _ : state) {
        // Empties the list but keeps its memory, so vertices don't pile up over the iterations. It
        // also clears the clip and texture stacks, hence the two pushes that follow.
        dl._ResetForNewFrame();
        dl.PushClipRectFullScreen();
        dl.PushTextureID(ImGui::GetIO().Fonts->TexID);
        const float s = doc.scale(1920, 1080);
        doc.root.layout({0, 0, 1920, 1080}, s);
        ui.drawNode(&dl, doc.root, s, 1, 10, nullptr);
        benchmark::DoNotOptimize(dl.VtxBuffer.Size);
    }
    // Counts leaves only: in shape 2, 10000 leaves also bring 1000 rows that are laid out but not
    // counted.
    state.SetItemsProcessed(state.iterations() * state.range(1));
}

BENCHMARK(layoutAndDraw)
    ->ArgNames({"forme", "noeuds"})
    ->ArgsProduct({{0, 1, 2}, {100, 1000, 10000}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
