// The "Débogueur de scripts" window (breakpoints in the margin of a script's
// source, where a stopped script stands, its stack and locals, the resume
// commands) and the pause that holds the game inside the script system's line
// hook while the editor goes on drawing.
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "assets/AssetManager.h"
#include "core/Files.h"
#include "editor/Editor.h"
#include "editor/inspector/PropertyRows.h"
#include "editor/panels/ScriptDebuggerWindow.h"
#include "editor/panels/WindowLayout.h"
#include "runtime/Engine.h"
#include "script/ScriptSystem.h"
#include "ui/GuiColor.h"

namespace zv {
namespace {

// Draws the script debugger and keeps the editor running while a script is stopped.
// runDebuggerPause repeats drawScriptDebugger and a paused frame until scripts.resume is set; the
// buttons, their keys, closing the window and quitting the program all end the pause through
// resumeWith. Outside a pause the same window offers to request one and to clear breakpoints. The
// editor's debugFile, debugFrame and debugFollow say what is shown and whether to scroll to it,
// while ScriptDebuggerState caches the script list and the source lines between frames.
constexpr float kScriptListSeconds = 3.0f;
constexpr float kFileComboWidth = 260.0f;
constexpr float kSidePanelWidth = 260.0f;
constexpr float kGutterWidth = 18.0f;
constexpr float kDotRadius = 5.0f;
constexpr int kFollowLinesAbove = 8;

// The resume modes the script system applies when the pause ends.
enum ResumeMode : uint8_t { kContinue = 0, kStepInto = 1, kStepOver = 2, kStepOut = 3, kStopGame = 4 };

struct ResumeButton {
    const char* label;
    ImGuiKey key;
    ResumeMode mode;
};
// Stopping the game is left out of this table because it has no key; its button is drawn after
// these.
constexpr ResumeButton kResumeButtons[] = {
    {"▶ Continuer (F6)", ImGuiKey_F6, kContinue},
    {"Pas à pas (F10)", ImGuiKey_F10, kStepOver},
    {"Entrer (F7)", ImGuiKey_F7, kStepInto},
    {"Sortir (F8)", ImGuiKey_F8, kStepOut},
};

// Ends the loop in runDebuggerPause at its next test. A second call in the same frame replaces the
// mode, so the last one wins.
void resumeWith(ScriptSystem& scripts, uint8_t mode) {
    scripts.resumeCommand = mode;
    scripts.resume = true;
}

// "scripts/ai/guard.lua" gives "guard.lua"; a path without a separator comes back whole. The
// result points into the argument and must not outlive it.
std::string_view fileNameOf(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Takes channels from 0 to 255 and scales them to the 0 to 1 range that guiColorU32 is given: 220
// becomes about 0.86.
uint32_t rgbaBytes(int r, int g, int b, int a) {
    return guiColorU32(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
                       static_cast<float>(a) / 255.0f);
}

}  // namespace

// "a\r\nb\n" gives "a", "b" and "". Even an empty text gives one empty line, which keeps an empty
// file distinct from an unreadable one, whose list has no lines at all.
std::vector<std::string> splitSourceLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) return lines;
        start = end + 1;
    }
}

void ScriptDebuggerState::refreshSource(const std::filesystem::path& file, const std::string& assetPath) {
    // With the error code, a missing file yields an error here instead of an exception in the
    // middle of a frame.
    std::error_code ec;
    const std::filesystem::file_time_type time = std::filesystem::last_write_time(file, ec);
    const std::optional<std::filesystem::file_time_type> stamp = ec ? std::nullopt : std::optional(time);
    // Two absent times compare equal, so a file whose time can't be read is tried once and not on
    // every frame; when its time becomes readable the stamps differ and it is read again. The
    // loaded flag makes the first call read even if the path and time match their initial values.
    if (loaded && assetPath == sourcePath && stamp == sourceTime) return;
    loaded = true;
    sourcePath = assetPath;
    sourceTime = stamp;
    // The time was taken before this read. A write that lands between the two leaves the older
    // stamp stored, so the next call sees a difference and reads again.
    const std::optional<std::string> text = readTextFile(file);
    // Unreadable: nothing to show, and no margin to click.
    sourceLines = text ? splitSourceLines(*text) : std::vector<std::string>{};
}

void Editor::drawScriptDebugger() {
    if (!m_engine.scripts || !m_engine.assets) return;
    ScriptSystem& scripts = *m_engine.scripts;
    if (!m_scriptDebugger) m_scriptDebugger = std::make_shared<ScriptDebuggerState>();
    ScriptDebuggerState& state = *m_scriptDebugger;
    placeToolWindow("Débogueur de scripts", 720, 520, 9);
    if (!ImGui::Begin("Débogueur de scripts", &showScriptDebugger)) {
        ImGui::End();
        return;
    }

    // Read once so that the toolbar, the width of the source view and the side panel agree for the
    // whole frame.
    const bool paused = scripts.paused;
    if (paused) {
        ImGui::TextColored(guiColor({1.0f, 0.8f, 0.3f, 1.0f}), "⏸ %s", scripts.pauseReason.c_str());
        WrapRow row;
        for (const ResumeButton& b : kResumeButtons) {
            // Either way in one frame: a click and its key are one command.
            const bool clicked = row.button(b.label);
            // The repeat argument is true, so holding a key such as F10 goes on sending its
            // command.
            if (clicked || ImGui::IsKeyPressed(b.key, true)) resumeWith(scripts, b.mode);
        }
        if (row.button("■ Arrêter la partie")) resumeWith(scripts, kStopGame);
        if (!scripts.stack.empty()) {
            // The selected index may come from a longer stack: 5 with three frames left becomes 2.
            // The stack isn't empty here, so the upper bound is at least 0, and the lookups of the
            // current line below rely on this clamp.
            debugFrame = std::clamp(debugFrame, 0, static_cast<int32_t>(scripts.stack.size()) - 1);
            const std::string& source = scripts.stack[static_cast<size_t>(debugFrame)].file;
            if (debugFile != source || debugFollow) debugFile = source;
        }
    } else {
        WrapRow row;
        // The button is tested first so that it is drawn even when no game is playing; a click
        // then does nothing.
        if (row.button("⏸ Pause dans les scripts") && m_engine.playing) scripts.requestPause();
        if (row.button("Effacer les points d'arrêt")) scripts.clearBreakpoints();
        ImGui::SameLine();
        ImGui::TextDisabled("%zu point(s) d'arrêt · clic dans la marge pour en poser", scripts.breakpoints.size());
    }

    state.listCountdown -= m_engine.frameDt;
    // The countdown starts at 0, so the first draw fills the list at once.
    if (state.listCountdown <= 0) {
        state.scriptFiles = listAssetFiles(*m_engine.assets, {".lua"});
        state.listCountdown = kScriptListSeconds;
    }
    ImGui::SetNextItemWidth(kFileComboWidth);
    if (ImGui::BeginCombo("Fichier", debugFile.empty() ? "(choisir un script)" : debugFile.c_str())) {
        for (const std::string& file : state.scriptFiles)
            if (ImGui::Selectable(file.c_str(), file == debugFile)) debugFile = file;
        ImGui::EndCombo();
    }
    if (!debugFile.empty()) state.refreshSource(m_engine.assets->resolvePath(debugFile), debugFile);
    // Gives the reference below something to bind to when no file is chosen, without copying the
    // source lines. It is static so that it outlives the statement.
    static const std::vector<std::string> kNoLines;
    const std::vector<std::string>& shown = debugFile.empty() ? kNoLines : state.sourceLines;

    // Lines count from 1, so 0 means that no line is to be marked: nothing is paused, the stack is
    // empty, or another file is shown.
    int32_t current = 0;
    if (paused && !scripts.stack.empty() && scripts.stack[static_cast<size_t>(debugFrame)].file == debugFile)
        current = scripts.stack[static_cast<size_t>(debugFrame)].line;

    // A negative width stops that far from the right edge, leaving room for the side panel during
    // a pause; 0 takes the full width.
    if (ImGui::BeginChild("source", {paused ? -kSidePanelWidth : 0.0f, 0.0f}, true,
                          ImGuiWindowFlags_HorizontalScrollbar)) {
        const float lineHeight = ImGui::GetTextLineHeightWithSpacing();
        if (debugFollow && current > 0) {
            ImGui::SetScrollY(std::max(0.0f, static_cast<float>(current - kFollowLinesAbove) * lineHeight));
            // Cleared after one scroll, otherwise the view would jump back each frame and the user
            // could not scroll away. While there is no current line the request stays pending.
            debugFollow = false;
        }
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const float right = ImGui::GetWindowPos().x + ImGui::GetWindowWidth();
        const uint32_t dot = rgbaBytes(220, 60, 60, 255), band = rgbaBytes(120, 100, 20, 120);
        // Rows touch: each is one line high, as the clipper and the follow scroll count them.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
        ImGuiListClipper clipper;
        // Only the rows in view are submitted, so a long script costs little per frame. This needs
        // every row to have exactly the height given here.
        clipper.Begin(static_cast<int>(shown.size()), lineHeight);
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const int32_t n = i + 1;
                // Taken before the button moves the cursor, since the dot and the band are placed
                // from the row's origin.
                const ImVec2 at = ImGui::GetCursorScreenPos();
                ImGui::PushID(i);
                if (ImGui::InvisibleButton("gutter", {kGutterWidth, lineHeight})) scripts.toggleBreakpoint(debugFile, n);
                ImGui::PopID();
                if (scripts.hasBreakpoint(debugFile, n))
                    draw->AddCircleFilled({at.x + kGutterWidth * 0.5f, at.y + lineHeight * 0.5f}, kDotRadius, dot);
                // Drawn before the text so that the number and the source line appear on top of
                // the band.
                if (n == current) draw->AddRectFilled({at.x + kGutterWidth, at.y}, {right, at.y + lineHeight}, band);
                ImGui::SameLine(0, 0);
                ImGui::Text("%4d", n);
                ImGui::SameLine();
                const std::string& text = shown[static_cast<size_t>(i)];
                // Unformatted, because source text may contain % signs that Text would read as a
                // format.
                ImGui::TextUnformatted(text.data(), text.data() + text.size());
            }
        }
        ImGui::PopStyleVar();
    }
    // EndChild is due whatever BeginChild returned, so it stays outside the if.
    ImGui::EndChild();

    if (paused) {
        ImGui::SameLine();
        if (ImGui::BeginChild("side", {0.0f, 0.0f}, true)) {
            ImGui::SeparatorText("Pile d'appels");
            for (size_t i = 0; i < scripts.stack.size(); ++i) {
                const ScriptStackFrame& f = scripts.stack[i];
                // ImGui hides what follows "##" but uses it in the ID. The index keeps recursive
                // calls apart: two entries reading "walk  npc.lua:12" end in ##1 and ##2.
                const std::string label = fmt::format("{}  {}:{}##{}", f.function, fileNameOf(f.file), f.line, i);
                if (ImGui::Selectable(label.c_str(), static_cast<int32_t>(i) == debugFrame)) {
                    debugFrame = static_cast<int32_t>(i);
                    // Asks the source view to scroll to the chosen frame's line; the file switch
                    // and the scroll take place on the next draw.
                    debugFollow = true;
                }
            }
            ImGui::SeparatorText("Variables locales");
            // Checked again because the clamp above is skipped for an empty stack, and a pause can
            // have one.
            const bool valid = debugFrame >= 0 && static_cast<size_t>(debugFrame) < scripts.stack.size();
            if (valid && ImGui::BeginTable("locals", 2, ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg)) {
                for (const auto& [name, value] : scripts.stack[static_cast<size_t>(debugFrame)].locals) {
                    ImGui::TableNextRow();
                    ImGui::TableNextColumn();
                    ImGui::TextUnformatted(name.c_str());
                    ImGui::TableNextColumn();
                    // A wrap position of 0 wraps long values at the right edge of the column
                    // instead of cutting them off.
                    ImGui::PushTextWrapPos(0.0f);
                    ImGui::TextUnformatted(value.c_str());
                    ImGui::PopTextWrapPos();
                }
                ImGui::EndTable();
            }
        }
        ImGui::EndChild();
    }
    ImGui::End();
}

void Editor::runDebuggerPause() {
    ScriptSystem& scripts = *m_engine.scripts;
    // A stop inside a window being built (a script called from an interface
    // callback) cannot hold the frame; nor one outside any GUI frame.
    const ImGuiContext* gui = hasGui() ? ImGui::GetCurrentContext() : nullptr;
    // ImGui keeps a fallback window of its own on the stack during a frame, so a size of 1 means
    // that no other window is open.
    if (!editorMode || !gui || !gui->WithinFrameScope || gui->CurrentWindowStack.Size > 1) {
        resumeWith(scripts, kContinue);
        return;
    }
    debugFrame = 0;
    showScriptDebugger = true;
    debugFollow = true;
    // Remembers whether this pause released the cursor, so that a cursor that was free before the
    // stop is not locked afterwards.
    const bool cursorFreed = m_engine.cursorLocked;
    if (cursorFreed) m_engine.setCursorLocked(false);
    while (!scripts.resume) {
        drawScriptDebugger();
        // Closing the window counts as continuing: with it hidden, the loop would have no resume
        // buttons left. The flag is raised again so that the window stays available once play goes
        // on.
        if (!showScriptDebugger) {
            showScriptDebugger = true;
            resumeWith(scripts, kContinue);
        }
        const ImGuiIO& io = ImGui::GetIO();
        ImGui::GetForegroundDrawList()->AddText({12, io.DisplaySize.y - 28}, rgbaBytes(255, 200, 80, 255),
                                                "Jeu en pause : débogueur de scripts");
        if (!m_engine.renderPausedFrame()) {
            // The program window closed: the game stops and the program ends.
            resumeWith(scripts, kStopGame);
            m_engine.quitRequested = true;
        }
    }
    // Play goes on: the game gets back the cursor lock the pause took from it.
    if (cursorFreed && m_engine.playing && scripts.resumeCommand != kStopGame) m_engine.setCursorLocked(true);
}

}  // namespace zv
