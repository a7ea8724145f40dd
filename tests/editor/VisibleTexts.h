#pragma once
// What a user can read: the texts in the GUI's draw lists made only of
// glyphs drawn whole inside their draw command's clip rectangle. A glyph cut
// by its widget's frame (the font then shortens its quad), by a table column
// or by its window's edge ends its text there, so a cut label reads as cut.

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

namespace zv::test {

struct VisibleText {
    std::string text;
    ImRect rect;  // from the pen at its first glyph to the advance of its last, one line high
};

namespace detail {

inline void scanVisible(const ImDrawList& list, const std::map<std::pair<float, float>, const ImFontGlyph*>& glyphs,
                        float lineHeight, float space, bool evenClipped, std::vector<VisibleText>& out) {
    const ImVector<ImDrawVert>& v = list.VtxBuffer;
    std::vector<ImVec4> clipOf(static_cast<size_t>(v.Size), ImVec4(0, 0, -1, -1));
    for (const ImDrawCmd& cmd : list.CmdBuffer)
        for (unsigned k = 0; k < cmd.ElemCount; ++k) {
            const unsigned vertex = cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + k)];
            if (vertex < clipOf.size()) clipOf[vertex] = cmd.ClipRect;
        }
    VisibleText current;
    float penEnd = 0, baseline = 0;
    auto flush = [&] {
        if (!current.text.empty()) out.push_back(current);
        current = {};
    };
    for (int i = 0; i + 3 < v.Size; ++i) {
        const auto it = glyphs.find({v[i].uv.x, v[i].uv.y});
        if (it == glyphs.end()) continue;
        const ImFontGlyph& g = *it->second;
        if (v[i + 2].uv.x != g.U1 || v[i + 2].uv.y != g.V1 || v[i + 1].uv.x != g.U1) {
            flush();  // a glyph the font cut at its widget's frame
            continue;
        }
        const ImVec4& clip = clipOf[static_cast<size_t>(i)];
        const ImVec2 lo = v[i].pos, hi = v[i + 2].pos;
        constexpr float kSlack = 0.5f;
        const bool whole = evenClipped || lo.x >= clip.x - kSlack && lo.y >= clip.y - kSlack && hi.x <= clip.z + kSlack &&
                           hi.y <= clip.w + kSlack;
        const float pen = lo.x - g.X0, base = lo.y - g.Y0;
        i += 3;
        if (!whole) {
            flush();
            continue;
        }
        const bool follows = !current.text.empty() && std::fabs(base - baseline) < 0.5f && pen - penEnd > -0.5f &&
                             pen - penEnd < 2.5f * space;  // farther apart: two widgets
        if (!follows) {
            flush();
            current.rect = ImRect(pen, base, pen, base + lineHeight);
        } else if (pen - penEnd > 0.5f) {
            current.text += ' ';  // spaces draw no quad
        }
        char utf8[5] = {};
        ImTextCharToUtf8(utf8, g.Codepoint);
        current.text += utf8;
        penEnd = pen + g.AdvanceX;
        current.rect.Max.x = penEnd;
        baseline = base;
    }
    flush();
}

}  // namespace detail

// The readable texts of every window drawn this frame so far, in draw order;
// with a name, of that window and those inside it only. With evenClipped,
// glyphs outside their clip rectangle count too: the texts as laid out.
inline std::vector<VisibleText> visibleTexts(const char* window = nullptr, bool evenClipped = false) {
    std::map<std::pair<float, float>, const ImFontGlyph*> glyphs;
    for (const ImFont* font : ImGui::GetIO().Fonts->Fonts)
        for (const ImFontGlyph& g : font->Glyphs)
            if (g.Visible) glyphs.emplace(std::pair{g.U0, g.V0}, &g);
    std::vector<VisibleText> out;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const float space = ImGui::GetFont()->FindGlyph(' ')->AdvanceX;
    for (const ImGuiWindow* w : g.Windows)
        if (w->Active && w->DrawList && (!window || std::string_view(w->RootWindow->Name) == window))
            detail::scanVisible(*w->DrawList, glyphs, g.FontSize, space, evenClipped, out);
    return out;
}

// Spaces are read from the glyphs' gaps, so texts are compared without them.
inline std::string withoutSpaces(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

// The readable text equal to `text` (spaces aside), or null when none is.
inline const VisibleText* findVisible(const std::vector<VisibleText>& texts, const std::string& text) {
    for (const VisibleText& t : texts)
        if (withoutSpaces(t.text) == withoutSpaces(text)) return &t;
    return nullptr;
}

// All readable texts of one frame on one line each, for failure messages.
inline std::string listed(const std::vector<VisibleText>& texts) {
    std::string out;
    for (const VisibleText& t : texts) out += "  «" + t.text + "» at " + std::to_string(int(t.rect.Min.x)) + "," +
                                              std::to_string(int(t.rect.Min.y)) + "\n";
    return out;
}

}  // namespace zv::test
