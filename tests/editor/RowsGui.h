#pragma once
// A headless GUI context for row tests: a font with every glyph the rows
// draw, synthetic mouse and keyboard input, and the texts a frame drew.

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "editor/inspector/PropertyRows.h"

namespace zv::test {

inline constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline bool validUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Spaces are not drawn, so texts are compared without them.
inline std::string squeezed(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

// A headless GUI context with a font that has every glyph the rows draw,
// fed with synthetic mouse and keyboard events. It reads back the texts a
// frame drew from the glyph quads of its draw lists.
class Gui {
public:
    Gui() {
        m_context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = {800, 600};
        io.DeltaTime = 1.0f / 60;
        static const ImWchar ranges[] = {0x20, 0xFF, 0x2014, 0x2014, 0};
        m_font = io.Fonts->AddFontFromFileTTF(kFontFile, 15.0f, nullptr, ranges);
        io.Fonts->Build();
        ImGuiStyle& style = ImGui::GetStyle();
        style.Colors[ImGuiCol_Header] = {1, 0, 0, 1};  // only a selected list entry has it
        style.Colors[ImGuiCol_HeaderHovered] = {0, 1, 0, 1};
        style.Colors[ImGuiCol_HeaderActive] = {0, 0, 1, 1};
    }
    ~Gui() { ImGui::DestroyContext(m_context); }
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;
    bool hasFont() const { return m_font != nullptr; }

    // One frame with the rows in a table filling a fixed window.
    void frame(const std::function<void()>& rows) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({600, 400});
        ImGui::Begin("Propriétés", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        if (propertyTable("table")) {
            rows();
            ImGui::EndTable();
        }
        ImGui::End();
        ImGui::Render();
        readTexts();
    }
    // The first frames of a window and a table lay out column widths.
    void show(const std::function<void()>& rows) {
        for (int i = 0; i < 3; ++i) frame(rows);
    }
    // Inputs are spread over frames, one event per frame.
    void moveTo(ImVec2 p, const std::function<void()>& rows) {
        ImGui::GetIO().AddMousePosEvent(p.x, p.y);
        frame(rows);
    }
    void button(bool down, const std::function<void()>& rows) {
        ImGui::GetIO().AddMouseButtonEvent(0, down);
        frame(rows);
    }
    void click(ImVec2 p, const std::function<void()>& rows) {
        moveTo(p, rows);
        button(true, rows);
        button(false, rows);
        moveTo({790, 590}, rows);  // away, so nothing stays hovered
    }
    void type(char c, const std::function<void()>& rows) {
        ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
        frame(rows);
    }

    struct Line {
        std::string text;
        float x = 0, y = 0;
        bool selected = false;  // drawn over a selected entry's background
    };
    const std::vector<Line>& lines() const { return m_lines; }
    bool drew(const std::string& text) const { return find(text) != nullptr; }
    const Line* find(const std::string& text) const {
        for (const Line& l : m_lines)
            if (squeezed(l.text) == squeezed(text)) return &l;
        return nullptr;
    }
    std::vector<std::string> selectedLines() const {
        std::vector<std::string> out;
        for (const Line& l : m_lines)
            if (l.selected) out.push_back(squeezed(l.text));
        return out;
    }

private:
    void readTexts() {
        m_lines.clear();
        std::map<std::pair<float, float>, const ImFontGlyph*> glyphs;
        for (const ImFontGlyph& g : m_font->Glyphs) glyphs[{g.U0, g.V0}] = &g;
        const ImDrawData* data = ImGui::GetDrawData();
        const ImU32 selectedColour = ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_Header]);
        for (int l = 0; l < data->CmdListsCount; ++l) {
            const ImVector<ImDrawVert>& v = data->CmdLists[l]->VtxBuffer;
            std::vector<std::pair<float, float>> selectedBands;
            for (int i = 0; i + 3 < v.Size; ++i)
                if (v[i].col == selectedColour && v[i + 2].col == selectedColour)
                    selectedBands.push_back({std::min(v[i].pos.y, v[i + 2].pos.y), std::max(v[i].pos.y, v[i + 2].pos.y)});
            std::map<int, std::vector<std::pair<float, unsigned>>> rows;  // origin y → (x, codepoint)
            for (int i = 0; i + 3 < v.Size; ++i) {
                const auto it = glyphs.find({v[i].uv.x, v[i].uv.y});
                if (it == glyphs.end()) continue;
                const ImFontGlyph& g = *it->second;
                if (v[i + 2].uv.x != g.U1 || v[i + 2].uv.y != g.V1 || v[i + 1].uv.x != g.U1) continue;
                rows[static_cast<int>(std::lround(v[i].pos.y - g.Y0))].push_back({v[i].pos.x - g.X0, g.Codepoint});
                i += 3;
            }
            for (auto& [y, chars] : rows) {
                std::sort(chars.begin(), chars.end());
                Line line;
                line.x = chars.front().first;
                line.y = static_cast<float>(y);
                // Glyphs of one row further apart than a few spaces belong to different texts.
                float lastX = chars.front().first;
                for (const auto& [x, c] : chars) {
                    if (x - lastX > 40 && !line.text.empty()) {
                        m_lines.push_back(line);
                        line = {};
                        line.x = x;
                        line.y = static_cast<float>(y);
                    }
                    char utf8[5];
                    line.text += ImTextCharToUtf8(utf8, c);
                    lastX = x;
                }
                m_lines.push_back(line);
            }
            for (Line& line : m_lines)
                for (const auto& [y0, y1] : selectedBands)
                    if (line.y + 4 > y0 && line.y + 4 < y1) line.selected = true;
        }
    }

    ImGuiContext* m_context = nullptr;
    ImFont* m_font = nullptr;
    std::vector<Line> m_lines;
};

inline ImVec2 centre(const ImRect& r) { return r.GetCenter(); }

inline ImRect lastItem() { return {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()}; }

}  // namespace zv::test
