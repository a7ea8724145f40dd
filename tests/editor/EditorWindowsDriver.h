#pragma once
// One headless editor for a test process, whose windows are driven through
// its input state: clicks at the places the frame drew its texts, typed text,
// and the texts read back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include <imgui.h>
#include <unistd.h>

#include "editor/Editor.h"
#include "game/DrawnTexts.h"
#include "platform/Window.h"
#include "runtime/Engine.h"

namespace zv::test {

class EditorWindowsDriver : public ::testing::Test {
public:
    // The editor over a fresh folder named from `name`, or its subfolder `assets`.
    static void startEditor(const char* name, const std::string& assets, float width, float height) {
        if (s_engine) return;
        s_dir = ::testing::TempDir() + name + std::to_string(::getpid());
        const std::filesystem::path root = assets.empty() ? s_dir : s_dir / assets;
        std::filesystem::create_directories(root);
        EngineConfig config;
        config.headless = true;
        config.audio = false;
        config.editor = true;
        config.width = static_cast<uint32_t>(width);
        config.height = static_cast<uint32_t>(height);
        config.assetRoot = root.string();
        config.logFile = (s_dir / "windows.log").string();
        s_engine = new Engine(config);
        ImGui::GetIO().IniFilename = nullptr;
        std::atexit([] { std::filesystem::remove_all(s_dir); });
    }
    static Engine& engine() { return *s_engine; }
    static Editor& editor() { return *s_engine->editor; }
    static InputState& input() { return s_engine->window->input; }

    // The window under test, placed and sized the same in every frame.
    void use(const char* window, std::function<void()> draw, ImVec2 size) {
        m_window = window;
        m_draw = std::move(draw);
        frame();
        ImGui::SetWindowPos(window, {0, 0});
        ImGui::SetWindowSize(window, size);
        frames(3);
    }
    // What each frame draws, for fixtures that place their windows themselves.
    void drawEachFrame(std::function<void()> draw) { m_draw = std::move(draw); }
    void frame() {
        editor().beginFrame();
        if (m_draw) m_draw();
        texts = drawnTexts();
        editor().endFrame();
        input().roll();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    bool drew(const std::string& text) const { return texts.contains(text); }
    bool drewPrefix(const std::string& prefix) const {
        for (const auto& [text, place] : texts)
            if (text.starts_with(prefix)) return true;
        return false;
    }
    // A point inside the text's line, a little past its start.
    ImVec2 on(const std::string& text, float dx = 4, float dy = 0) const {
        const auto it = texts.find(text);
        EXPECT_NE(it, texts.end()) << "not drawn: " << text;
        if (it == texts.end()) return {-100, -100};
        return {it->second.first + dx, it->second.second + dy + ImGui::GetFontSize() / 2};
    }
    void moveTo(ImVec2 p) {
        input().mousePosition = {p.x, p.y};
        frame();
    }
    void button(bool down) {
        input().mouseButtons[0] = down;
        frame();
    }
    void click(ImVec2 p) {
        moveTo(p);
        button(true);
        button(false);
        moveTo(away);  // so nothing stays hovered
    }
    // Pressed at from, moved by `by` over four frames, released.
    void drag(ImVec2 from, ImVec2 by) {
        moveTo(from);
        button(true);
        for (int step = 1; step <= 4; ++step) moveTo({from.x + by.x * step / 4, from.y + by.y * step / 4});
        button(false);
        moveTo(away);
    }
    void type(const std::string& text) {
        input().typedText = text;
        frame();
    }
    const std::string& window() const { return m_window; }
    ImVec2 away{990, 990};

    static inline Engine* s_engine = nullptr;  // lives until the process ends
    static inline std::filesystem::path s_dir;
    std::map<std::string, std::pair<float, float>> texts;

private:
    std::string m_window;
    std::function<void()> m_draw;
};

}  // namespace zv::test
