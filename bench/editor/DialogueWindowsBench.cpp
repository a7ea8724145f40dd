// Editor frames with the translations window over a large table, with and
// without a filter, and with the dialogue editor over a long document.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "HeadlessEditor.h"
#include "editor/Editor.h"
#include "game/DrawnTexts.h"
#include "editor/panels/DialogueEditor.h"
#include "editor/panels/TranslationsWindow.h"
#include "game/GameFlow.h"
#include "platform/Window.h"

namespace zv {
namespace {

constexpr int kKeys = 5000;
constexpr int kDialogueLines = 2000;

Engine& engine() {
    static Engine* instance = [] {
        static const std::filesystem::path root = bench::benchFolder("zv_dialogue_windows_bench");
        std::filesystem::remove_all(root);
        std::atexit([] { std::filesystem::remove_all(root); });
        Engine* e = bench::newHeadlessEditor(root, 1600, 900);
        e->frameDt = 1.0f / 60;
        return e;
    }();
    return *instance;
}

// Whether the window drew that text in a frame of its own.
template <typename Draw>
bool draws(Engine& e, Draw&& draw, const std::string& text) {
    e.editor->beginFrame();
    draw();
    const bool drawn = drawnTexts().contains(text);
    e.editor->endFrame();
    return drawn;
}

// Only the window under test in the GUI frame.
template <typename Draw>
void frame(Engine& e, Draw&& draw) {
    e.editor->beginFrame();
    draw();
    e.editor->endFrame();
    e.window->input.roll();
}

void fillTable(Localization& table) {
    table = Localization{};
    for (const char* code : {"fr", "en", "de", "es"}) table.addLanguage(code);
    for (int i = 0; i < kKeys; ++i) {
        const std::string n = std::to_string(i);
        // One row in ten lacks its German text.
        table.rows.push_back({"texte_" + n, {"Texte " + n, "Text " + n, i % 10 ? "Wort " + n : "", "Texto " + n}});
    }
    table.rebuild();
}

void BM_TranslationsWindow(benchmark::State& state) {
    Engine& e = engine();
    fillTable(e.gameFlow->translations);
    // "7" is in about a third of the rows, "4999" in one.
    translationsWindowState().filter = state.range(0) == 0 ? "" : state.range(0) == 1 ? "7" : "4999";
    e.editor->showTranslations = true;
    const auto draw = [&] { e.editor->drawTranslations(); };
    for (int i = 0; i < 4; ++i) frame(e, draw);
    const std::string shown = state.range(0) == 2 ? "texte_4999" : state.range(0) == 1 ? "texte_7" : "texte_0";
    if (!draws(e, draw, shown)) state.SkipWithError("the table shows no row");
    for (auto _ : state) frame(e, draw);
    state.SetLabel(translationsWindowState().filter.empty() ? "sans filtre" : "filtre " + translationsWindowState().filter);
}
BENCHMARK(BM_TranslationsWindow)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_DialogueEditor(benchmark::State& state) {
    Engine& e = engine();
    e.editor->dialogueEditor = std::make_shared<DialogueEditorState>();
    DialogueEditorState& dialogue = *e.editor->dialogueEditor;
    dialogue.path = "dialogues/long.zvdialog";
    for (int i = 0; i < kDialogueLines; ++i) {
        DialogueLine line;
        line.id = "ligne_" + std::to_string(i);
        line.speaker = i % 2 ? "Garde" : "Voyageur";
        line.text = "Réplique numéro " + std::to_string(i);
        line.next = "ligne_" + std::to_string(i + 1);
        if (i % 50 == 0) line.choices = {{"Oui", "ligne_0", "", ""}, {"Non", "", "or >= 10", ""}};
        dialogue.doc.lines.push_back(std::move(line));
    }
    // The selected line's combos look its links up over the whole document.
    e.editor->uiEditor->dialogueLine = kDialogueLines - 1;
    e.editor->uiEditor->showDialogues = true;
    const auto draw = [&] { e.editor->drawDialogueEditor(); };
    for (int i = 0; i < 4; ++i) frame(e, draw);
    if (!draws(e, draw, "▶ ligne_0  Voyageur")) state.SkipWithError("the line list is empty");
    for (auto _ : state) frame(e, draw);
}
BENCHMARK(BM_DialogueEditor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv
