// "Langues et traductions": edits the game's translation table in place, one
// row per key and one column per language, and writes it back as CSV.
#include "editor/panels/TranslationsWindow.h"

#include <cstddef>
#include <filesystem>
#include <system_error>
#include <vector>

#include <imgui.h>

#include "assets/AssetManager.h"
#include "editor/Editor.h"
#include "editor/inspector/PropertyRows.h"
#include "editor/panels/WindowLayout.h"
#include "game/GameFlow.h"
#include "runtime/Engine.h"

namespace zv {
namespace {

// Edits the game flow's live translation table directly, so a change is in memory at once and
// reaches the CSV file only on saving. The window's commands come first: save, reload, preview
// language, new language, new key. The grid then draws the rows that pass the filter and reports
// whether something changed, which marks the window's shared state as modified.
bool rowShown(const TranslationRow& row, const std::string& filter) {
    // Matching is by substring and keeps letter case: "play" finds "menu.play" but not "Play". An
    // empty filter keeps the row.
    if (filter.empty() || row.key.find(filter) != std::string::npos) return true;
    for (const std::string& text : row.cells)
        if (text.find(filter) != std::string::npos) return true;
    return false;
}

// The table "loc"; true when an edit changed the table.
bool drawTable(Localization& table, const std::string& filter) {
    // Besides the languages there is a key column and a delete column: with 2 languages the key is
    // column 0, the texts are 1 and 2, and the button is 3.
    const int languages = static_cast<int>(table.codes.size());
    constexpr ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg |
                                      ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_ScrollY;
    // When BeginTable returns false, EndTable must not be called, hence the early return.
    if (!ImGui::BeginTable("loc", languages + 2, flags)) return false;
    ImGui::TableSetupScrollFreeze(1, 1);
    ImGui::TableSetupColumn("Clé", ImGuiTableColumnFlags_WidthFixed, 150);
    for (const std::string& code : table.codes)
        ImGui::TableSetupColumn(languageDisplayName(code).c_str(), ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 24);
    ImGui::TableHeadersRow();

    // The rows the filter keeps, so the clipper lays out only those in view.
    std::vector<int> shown;
    shown.reserve(table.rows.size());
    // Holds indices into table.rows: if only rows 1 and 4 match, shown is {1, 4} and the clipper
    // counts 2 lines. An edit that stops a row matching hides it on the next frame, not during
    // this one.
    for (size_t r = 0; r < table.rows.size(); ++r)
        if (rowShown(table.rows[r], filter)) shown.push_back(static_cast<int>(r));

    bool changed = false;
    // Removal waits until the loop is over, since erasing a row here would shift the indices in
    // shown and end the reference row.
    int removed = -1;
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(shown.size()));
    while (clipper.Step()) {
        for (int s = clipper.DisplayStart; s < clipper.DisplayEnd; ++s) {
            const int r = shown[static_cast<size_t>(s)];
            TranslationRow& row = table.rows[static_cast<size_t>(r)];
            // The id comes from the table index, not the position on screen, so a row keeps its
            // widget ids when the filter changes.
            ImGui::PushID(r);
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::SetNextItemWidth(-FLT_MIN);
            if (shortStringField("##k", row.key)) {
                table.rebuild();
                changed = true;
            }
            // Gives the row one cell per language, so the indexing below stays in range. Missing
            // cells become empty texts, and cells past the last language are dropped.
            row.cells.resize(static_cast<size_t>(languages));
            for (int c = 0; c < languages; ++c) {
                ImGui::TableSetColumnIndex(c + 1);
                ImGui::PushID(c);
                std::string& text = table.rows[static_cast<size_t>(r)].cells[static_cast<size_t>(c)];
                // A missing translation stands out.
                const bool missing = text.empty();
                if (missing) ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(90, 40, 40, 255));
                ImGui::SetNextItemWidth(-FLT_MIN);
                if (shortStringField("##v", text)) {
                    table.rebuild();
                    changed = true;
                }
                // Uses the value taken before the field was drawn: typing the first letter fills
                // text in between, and testing it again would leave a colour on the stack.
                if (missing) ImGui::PopStyleColor();
                ImGui::PopID();
            }
            ImGui::TableSetColumnIndex(languages + 1);
            if (ImGui::SmallButton("×")) removed = r;
            ImGui::PopID();
        }
    }
    ImGui::EndTable();
    if (removed >= 0) {
        table.rows.erase(table.rows.begin() + removed);
        table.rebuild();
        changed = true;
    }
    return changed;
}

}  // namespace

// One instance, built on the first call and shared by later callers until the program ends.
TranslationsWindowState& translationsWindowState() {
    static TranslationsWindowState state;
    return state;
}

void Editor::drawTranslations() {
    placeToolWindow("Langues et traductions", 760, 440, 1);
    // End is needed even when Begin returns false, so each early return below calls it too.
    if (!ImGui::Begin("Langues et traductions", &showTranslations)) {
        ImGui::End();
        return;
    }
    if (!m_engine.gameFlow) {
        ImGui::End();
        return;
    }
    GameFlow& flow = *m_engine.gameFlow;
    Localization& table = flow.translations;
    TranslationsWindowState& state = translationsWindowState();
    const std::filesystem::path file = m_engine.assets->resolvePath(kTranslationsFile);

    WrapRow actions;
    if (actions.button("Enregistrer")) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        if (table.saveCsv(file)) {
            state.modified = false;
            showStatus("Traductions enregistrées", 3.0f);
            // Reads the file back after writing it, so the grid goes on from what was saved; table
            // still refers to the same member of flow.
            flow.loadTranslations();
        } else {
            showFailure(std::string("Impossible d'enregistrer les traductions : ") + kTranslationsFile, 3.0f);
        }
    }
    if (actions.button("Recharger")) {
        flow.loadTranslations();
        state.modified = false;
    }
    const std::string shownFile = m_engine.assets->relativePath(file) + (state.modified ? "  (modifié)" : "");
    actions.place(ImGui::CalcTextSize(shownFile.c_str()).x);
    ImGui::TextDisabled("%s", shownFile.c_str());
    wrappedText("Dans les menus, cinématiques et scripts, un texte qui est une clé du tableau est traduit : "
                "zv.tr(\"cle\") dans un script. Le fichier s'ouvre aussi dans Excel ou LibreOffice.");

    // Without a language there is no grid to show. This branch returns even after the button is
    // pressed, so the grid appears on the next frame.
    if (table.codes.empty()) {
        ImGui::Spacing();
        if (ImGui::Button("Commencer : français + anglais")) {
            table.addLanguage("fr");
            table.addLanguage("en");
            state.modified = true;
        }
        ImGui::End();
        return;
    }

    const ImGuiStyle& style = ImGui::GetStyle();
    WrapRow row;
    row.place(160 + style.ItemInnerSpacing.x + ImGui::CalcTextSize("Aperçu").x);
    ImGui::SetNextItemWidth(160);
    if (ImGui::BeginCombo("Aperçu", languageDisplayName(table.current).c_str())) {
        for (size_t i = 0; i < table.codes.size(); ++i) {
            const std::string code = table.codes[i];
            ImGui::PushID(static_cast<int>(i));
            // Choosing the preview language is not an edit of the table, so modified stays as it
            // was.
            if (ImGui::Selectable(languageDisplayName(code).c_str(), code == table.current)) flow.setLanguage(code);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    row.place(60);
    textField("##lang", state.newCode, 60);
    // Refuses codes under two bytes and ones already present: "f" is ignored, "fr" is added once.
    if (row.button("+ Langue") && state.newCode.size() > 1 && !table.hasLanguage(state.newCode)) {
        table.addLanguage(state.newCode);
        state.modified = true;
    }
    row.place(160);
    textField("##key", state.newKey, 160);
    if (row.button("+ Texte") && !state.newKey.empty()) {
        table.addKey(state.newKey);
        state.newKey.clear();
        state.modified = true;
    }
    row.place(8.0f * ImGui::GetFontSize());  // the filter then takes the rest of its line
    textField("##filter", state.filter, -FLT_MIN);

    // Drawn after the buttons, so a language or key added above already shows in this frame.
    if (drawTable(table, state.filter)) state.modified = true;
    ImGui::End();
}

}  // namespace zv
