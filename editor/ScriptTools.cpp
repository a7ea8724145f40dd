// The "Console Lua" and "Débogueur de scripts" windows, and the loop that
// holds a script stop while the editor keeps drawing frames.
#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include "editor/Editor.h"
#include "editor/ScriptTools.h"
#include "runtime/Engine.h"
#include "script/ScriptSystem.h"

namespace zv {
namespace {

constexpr size_t kHistoryCap = 400;
// Dropping a block rather than one line keeps the erasing rare: a command adds two lines, so 400
// becomes 402, is cut to 302, and 50 more commands pass before the next cut.
constexpr size_t kHistoryDrop = 100;

// Commands of a stop, in the order the script system numbers them.
constexpr const char* kResumeLabels[] = {"Continuer", "Pas à pas : entrer", "Pas à pas : passer", "Sortir",
                                         "Arrêter la partie"};

}  // namespace

// Needs both a GUI and a script system. The first call that has them installs the pause callback,
// which captures this editor and runs holdScriptStop; the two windows are then drawn, each
// returning early while its open flag is false.
void Editor::drawFeatureOverlays() {
    if (!hasGui() || !m_engine.scripts) return;
    ScriptSystem& scripts = *m_engine.scripts;
    if (!m_tools->pauseInstalled) {
        scripts.pauseCallback = [this] { holdScriptStop(); };
        m_tools->pauseInstalled = true;
    }
    drawLuaConsole();
    drawScriptDebugger();
}

void Editor::drawLuaConsole() {
    ScriptTools& t = *m_tools;
    if (!t.consoleOpen) return;
    ScriptSystem& scripts = *m_engine.scripts;
    const ImGuiIO& io = ImGui::GetIO();
    // The pivot {0, 1} makes this the place of the window's bottom left corner. The first-use
    // condition leaves a position already saved or chosen by the user alone.
    ImGui::SetNextWindowPos({8, io.DisplaySize.y - 8}, ImGuiCond_FirstUseEver, {0, 1});
    ImGui::SetNextWindowSize({520, 300}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowCollapsed(true, ImGuiCond_FirstUseEver);
    // Begin returns false for a folded window, yet End must still be called to balance it.
    if (!ImGui::Begin("Console Lua", &t.consoleOpen)) {
        ImGui::End();
        return;
    }
    if (ImGui::Button("Effacer")) {
        scripts.consoleLines.clear();
        t.history.clear();
    }
    // Kept free below the list for the input row: a negative child height means that much less
    // than the space left.
    const float inputHeight = ImGui::GetFrameHeightWithSpacing();
    if (ImGui::BeginChild("lignes", {0, -inputHeight}, true)) {
        for (const std::string& line : scripts.consoleLines) ImGui::TextUnformatted(line.c_str());
        for (const std::string& line : t.history) {
            // Errors are told apart by this prefix alone. A typed command is stored behind "> ",
            // so it cannot turn red whatever its text.
            const bool error = line.starts_with("Erreur : ");
            if (error) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.45f, 0.4f, 1.0f));
            ImGui::TextUnformatted(line.c_str());
            if (error) ImGui::PopStyleColor();
        }
        // After the last line, so the view lands at the bottom. The flag is set further down, once
        // the list is drawn, and so acts on a later frame.
        if (t.scrollToEnd) ImGui::SetScrollHereY(1.0f);
        t.scrollToEnd = false;
    }
    ImGui::EndChild();
    ImGui::SetNextItemWidth(-1);
    if (ImGui::InputText("##ligne", t.input, sizeof t.input, ImGuiInputTextFlags_EnterReturnsTrue)) {
        const std::string line = t.input;
        if (!line.empty()) {
            t.history.push_back("> " + line);
            t.history.push_back(scripts.evaluate(line));
            if (t.history.size() > kHistoryCap)
                t.history.erase(t.history.begin(), t.history.begin() + static_cast<std::ptrdiff_t>(kHistoryDrop));
        }
        t.input[0] = '\0';
        t.scrollToEnd = true;
        // Offset -1 is the input field just submitted: it takes the focus back, so commands can be
        // typed one after another.
        ImGui::SetKeyboardFocusHere(-1);
    }
    ImGui::End();
}

// Drawn both in normal frames and from the loop in holdScriptStop. It never resumes a script
// itself: it stores a command and raises resume, which that loop tests after the frame is
// rendered.
void Editor::drawScriptDebugger() {
    ScriptTools& t = *m_tools;
    ScriptSystem& scripts = *m_engine.scripts;
    if (!t.debuggerOpen) return;
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos({io.DisplaySize.x - 8, io.DisplaySize.y - 8}, ImGuiCond_FirstUseEver, {1, 1});
    ImGui::SetNextWindowSize({460, 420}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowCollapsed(true, ImGuiCond_FirstUseEver);
    const bool visible = ImGui::Begin("Débogueur de scripts", &t.debuggerOpen);
    // Closing the window during a stop lets the game go on.
    if (!t.debuggerOpen && scripts.paused) {
        scripts.resumeCommand = 0;
        scripts.resume = true;
    }
    if (!visible) {
        ImGui::End();
        return;
    }
    if (scripts.paused) {
        ImGui::TextWrapped("Arrêt : %s", scripts.pauseReason.c_str());
        // The button's index is the command number: "Pas à pas : passer" sends 2, "Arrêter la
        // partie" sends 4.
        for (uint8_t command = 0; command < 5; ++command) {
            if (command > 0) ImGui::SameLine();
            if (ImGui::Button(kResumeLabels[command])) {
                scripts.resumeCommand = command;
                scripts.resume = true;
            }
        }
        ImGui::SeparatorText("Pile d'appels");
        for (size_t i = 0; i < scripts.stack.size(); ++i) {
            const ScriptStackFrame& f = scripts.stack[i];
            // The GUI hides what follows ## but makes the item's identity from the whole label.
            // The index keeps two frames of a recursive function at the same line apart.
            const std::string label = fmt::format("{} — {}:{}##{}", f.function, f.file, f.line, i);
            // A closed node returns false and must not reach TreePop, hence the continue.
            if (!ImGui::TreeNodeEx(label.c_str(), i == 0 ? ImGuiTreeNodeFlags_DefaultOpen : 0)) continue;
            for (const auto& [name, value] : f.locals) ImGui::BulletText("%s = %s", name.c_str(), value.c_str());
            ImGui::TreePop();
        }
    } else {
        ImGui::TextUnformatted(scripts.pauseRequested ? "Pause demandée…" : "Les scripts tournent.");
        if (ImGui::Button("Pause")) scripts.requestPause();
    }

    ImGui::SeparatorText("Points d'arrêt");
    ImGui::SetNextItemWidth(240);
    ImGui::InputText("Fichier", t.breakpointFile, sizeof t.breakpointFile);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90);
    ImGui::InputInt("Ligne", &t.breakpointLine);
    // The field accepts 0 and negative numbers; they become 1, the first line.
    t.breakpointLine = std::max(t.breakpointLine, 1);
    if (ImGui::Button("Ajouter ou retirer")) scripts.toggleBreakpoint(t.breakpointFile, t.breakpointLine);
    ImGui::SameLine();
    if (ImGui::Button("Tout retirer")) scripts.clearBreakpoints();
    // Copied: a click changes the set.
    const auto breakpoints = scripts.breakpoints;
    for (const auto& [file, line] : breakpoints) {
        // All these buttons show the same ×; the file and line after ## give each its own
        // identity.
        const std::string label = fmt::format("×##{}:{}", file, line);
        if (ImGui::SmallButton(label.c_str())) scripts.toggleBreakpoint(file, line);
        ImGui::SameLine();
        ImGui::Text("%s:%d", file.c_str(), line);
    }
    ImGui::End();
}

// Runs as the script system's pause callback and does not return until the stop is over, so the
// script stays where it halted. paused must already be set: drawScriptDebugger offers the resume
// buttons only then.
void Editor::holdScriptStop() {
    ScriptSystem& scripts = *m_engine.scripts;
    // A stop inside a window being built (a script called from a GUI
    // callback) cannot open windows of its own: it goes on at once.
    const ImGuiContext* gui = ImGui::GetCurrentContext();
    // The GUI's own fallback window counts for one on the stack during a frame, so more than one
    // means a Begin still awaits its End. A line evaluated from the console is such a case.
    const bool building = !gui || !gui->WithinFrameScope || gui->CurrentWindowStack.Size > 1;
    // With the debugger closed or no GUI there would be no button to end the loop, so command 0,
    // plain continuation, is chosen instead.
    if (!m_tools->debuggerOpen || building || !hasGui()) {
        scripts.resumeCommand = 0;
        return;
    }
    const bool wasLocked = m_engine.cursorLocked;
    // The pointer has to be free to click the debugger's buttons.
    if (wasLocked) m_engine.setCursorLocked(false);
    while (!scripts.resume) {
        drawScriptDebugger();
        drawLuaConsole();
        const char* notice = "Jeu en pause : débogueur de scripts";
        const ImGuiIO& io = ImGui::GetIO();
        ImGui::GetForegroundDrawList()->AddText({16, io.DisplaySize.y - 40}, IM_COL32(255, 220, 120, 255), notice);
        if (!m_engine.renderPausedFrame()) {
            // The program window closed: stop the game and end the program.
            scripts.resumeCommand = 4;
            scripts.resume = true;
            m_engine.quitRequested = true;
        }
    }
    // The stop may have ended the game, in which case the cursor stays free.
    if (wasLocked && m_engine.playing) m_engine.setCursorLocked(true);
}

}  // namespace zv
