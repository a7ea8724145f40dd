// The "Console Lua" window: what scripts print, and one line of Lua at a
// time run in the game's script state.
#include <cstddef>
#include <string>

#include <imgui.h>

#include "core/Utf8.h"
#include "editor/Editor.h"
#include "editor/panels/WindowLayout.h"
#include "runtime/Engine.h"
#include "script/ScriptSystem.h"
#include "ui/GuiColor.h"

namespace zv {
namespace {

// The trim runs after a command and its answer were added: 400 entries become 402, and dropping
// 100 leaves 302, so the next trim comes 50 commands later. kHistoryDrop has to stay at or below
// kHistoryCap, or the erase could run past the end.
constexpr size_t kHistoryCap = 400;
constexpr size_t kHistoryDrop = 100;
constexpr size_t kCommandBytes = 512;
// Within this many pixels of its end the list keeps following new lines.
constexpr float kFollowSlack = 4.0f;

constexpr const char* kExamples =
    "Exemples : zv.time()   zv.find(\"Joueur\"):position()   zv.load_scene(\"scenes/niveau2.zvscene\")";

// The text goes in by its two ends and not as a format string, so a percent sign in a script's
// output prints as it is.
void lineText(const std::string& text) { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }

}  // namespace

void Editor::drawLuaConsole() {
    if (!m_engine.scripts) return;
    ScriptSystem& scripts = *m_engine.scripts;
    placeToolWindow("Console Lua", 560, 320, 7);
    if (!ImGui::Begin("Console Lua", &showLuaConsole)) {
        ImGui::End();
        return;
    }
    if (ImGui::SmallButton("Effacer")) {
        consoleHistory.clear();
        scripts.consoleLines.clear();
    }
    ImGui::SameLine();
    ImGui::TextDisabled("%s", kExamples);

    // The negative height leaves room for the input row below. EndChild is due whatever BeginChild
    // returned.
    if (ImGui::BeginChild("log", {0, -ImGui::GetFrameHeightWithSpacing()}, true)) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        // The two lists are not merged by time: the script output stands above all commands and
        // answers.
        for (const std::string& line : scripts.consoleLines) lineText(line);
        ImGui::PopStyleColor();
        const ImVec4 command = guiColor({0.55f, 0.8f, 1.0f, 1.0f});
        const ImVec4 error = guiColor({1.0f, 0.5f, 0.4f, 1.0f});
        for (const std::string& entry : consoleHistory) {
            const bool isCommand = entry.starts_with("> ");
            const bool isError = !isCommand && entry.starts_with("Erreur");
            if (isCommand || isError) ImGui::PushStyleColor(ImGuiCol_Text, isCommand ? command : error);
            lineText(entry);
            if (isCommand || isError) ImGui::PopStyleColor();
        }
        // With a scroll maximum of 200, a list at 196 or beyond is pinned to its end, while one
        // scrolled up to 195 stays where the user put it.
        if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - kFollowSlack) ImGui::SetScrollHereY(1.0f);
    }
    ImGui::EndChild();

    char buffer[kCommandBytes];
    copyUtf8ToBuffer(consoleInput, buffer, sizeof buffer);
    ImGui::SetNextItemWidth(-1);
    const bool entered = ImGui::InputText("##cmd", buffer, sizeof buffer, ImGuiInputTextFlags_EnterReturnsTrue);
    // Stored each frame and not just on Enter, so a half-typed line is still there after the
    // window was closed and opened again.
    consoleInput = buffer;
    if (entered) {
        if (!consoleInput.empty()) {
            consoleHistory.push_back("> " + consoleInput);
            consoleHistory.push_back(scripts.evaluate(consoleInput));
            if (consoleHistory.size() > kHistoryCap)
                consoleHistory.erase(consoleHistory.begin(),
                                     consoleHistory.begin() + static_cast<std::ptrdiff_t>(kHistoryDrop));
        }
        consoleInput.clear();
        // The -1 names the field just drawn: Enter takes the focus from it, and this gives it back
        // for the next command.
        ImGui::SetKeyboardFocusHere(-1);
    }
    ImGui::End();
}

}  // namespace zv
