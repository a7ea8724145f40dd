// One whole editor frame with the UI document editor open on a document of
// 1 000 elements: idle, and while an element is dragged on the preview;
// against the same frame with the window closed.
#include <benchmark/benchmark.h>

#include <string>

#include <imgui.h>

#include "editor/Editor.h"
#include "editor/panels/UiDocumentEditor.h"
#include "platform/Window.h"
#include "runtime/Engine.h"
#include "ui/UiTemplates.h"
#include "HeadlessEditor.h"

namespace {

using namespace zv;

// Both benchmarks in the process draw through this one engine, so whatever one leaves in the
// editor or the input is what the next one starts from.
Engine& engine() { return bench::headlessEditor("zv_ui_editor_bench", 1600, 900); }

void frame() { bench::editorFrame(engine()); }

// 100 panels of 9 texts under the root: 1 000 elements with it.
void openLargeDocument() {
    // The setup runs for the first caller only. A later call returns with the document, window
    // size and open flag as the previous benchmark left them.
    static bool made = false;
    if (made) return;
    made = true;
    Editor& editor = *engine().editor;
    editor.showHierarchy = editor.showAssets = editor.showInspector = false;
    if (!editor.uiEditor) editor.uiEditor = std::make_unique<UiEditorState>();
    UiDocument doc = makeUiTemplate("vide");
    for (int p = 0; p < 100; ++p) {
        UiNode panel = newUiElement(UiNodeType::Panel);
        panel.id = "panneau" + std::to_string(p);
        // Each panel sits 17 to the right of and 9 below the one before: panel 50 spans offsets
        // (-50, -50) to (70, 30).
        panel.offsetMin = {-900.0f + 17 * p, -500.0f + 9 * p};
        panel.offsetMax = {panel.offsetMin.x + 120, panel.offsetMin.y + 80};
        for (int t = 0; t < 9; ++t) {
            UiNode text = newUiElement(UiNodeType::Text);
            text.id = "texte" + std::to_string(t);
            text.text = "Score : {score}";
            panel.children.push_back(text);
        }
        // The panel is copied here with its children, so its texts have to be in it already.
        doc.root.children.push_back(panel);
    }
    openUiDocument(*editor.uiEditor, "ui/grand.zvui", doc);
    editor.uiEditor->open = true;
    // ImGui finds a window by name only once it has been drawn, so one frame comes before the move
    // and resize.
    frame();
    ImGui::SetWindowPos("Interface du jeu", {0, 30});
    ImGui::SetWindowSize("Interface du jeu", {1600, 860});
    for (int i = 0; i < 3; ++i) frame();
}

void BM_UiEditorFrameIdle(benchmark::State& state) {
    openLargeDocument();
    engine().editor->uiEditor->open = state.range(0) != 0;
    for (auto _ : state) frame();
    // The drag benchmark needs the window open, and openLargeDocument will not open it again.
    engine().editor->uiEditor->open = true;
}
BENCHMARK(BM_UiEditorFrameIdle)->Arg(0)->Arg(1)->ArgName("ouverte")->Unit(benchmark::kMicrosecond);

void BM_UiEditorFrameDragging(benchmark::State& state) {
    openLargeDocument();
    UiEditorState& s = *engine().editor->uiEditor;
    const UiRect r = s.document.root.children[50].rect;
    InputState& in = engine().window->input;
    in.mousePosition = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // The pointer rests on the panel for a frame before the button goes down, so the press arrives
    // as a change at that spot.
    frame();
    in.mouseButtons[0] = 1;
    frame();
    if (!s.dragging) {
        state.SkipWithError("the drag did not start");
        return;
    }
    // The pointer steps +1, -1, +1 and so on: it moves in every timed frame yet stays within a
    // pixel of its start however many iterations run.
    float dx = 1;
    for (auto _ : state) {
        in.mousePosition.x += dx;
        dx = -dx;
        frame();
    }
    in.mouseButtons[0] = 0;
    // This frame lets the editor see the release before another benchmark uses it.
    frame();
}
BENCHMARK(BM_UiEditorFrameDragging)->Unit(benchmark::kMicrosecond);

}  // namespace

