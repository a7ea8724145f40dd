#include "game/DrawnTexts.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>

#include "core/Log.h"

namespace zv {
namespace {

struct GlyphOf {
    const ImFont* font;
    const ImFontGlyph* glyph;
};

void appendUtf8(std::string& out, unsigned c) {
    char buffer[5] = {};
    ImTextCharToUtf8(buffer, c);
    out += buffer;
}

class TextScan {
public:
    TextScan() {
        const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        for (const ImFont* font : atlas->Fonts)
            for (const ImFontGlyph& g : font->Glyphs)
                if (g.Visible) m_glyphs.emplace(std::pair{g.U0, g.V0}, GlyphOf{font, &g});
    }

    // A glyph quad is four vertices of one glyph's texture corners, as the
    // font writes them; a text is a run of quads whose pens follow on.
    // Each text's first place goes to texts; every place of every text to all, when given.
    void scan(const ImDrawList& list, std::map<std::string, std::pair<float, float>>& texts,
              std::set<std::tuple<std::string, float, float>>* all = nullptr) {
        const ImVector<ImDrawVert>& v = list.VtxBuffer;
        std::string text;
        float penEnd = 0, baseline = 0, left = 0;
        const ImFont* font = nullptr;
        auto flush = [&] {
            if (!text.empty()) {
                texts.try_emplace(text, left, baseline);
                if (all) all->emplace(text, left, baseline);
            }
            text.clear();
            font = nullptr;
        };
        for (int i = 0; i + 3 < v.Size; ++i) {
            const auto it = m_glyphs.find({v[i].uv.x, v[i].uv.y});
            if (it == m_glyphs.end() || v[i + 2].uv.x != it->second.glyph->U1 || v[i + 2].uv.y != it->second.glyph->V1)
                continue;
            const ImFontGlyph& g = *it->second.glyph;
            const float width = g.X1 - g.X0;
            if (width <= 0) continue;
            const float scale = (v[i + 1].pos.x - v[i].pos.x) / width;
            const float pen = v[i].pos.x - g.X0 * scale, base = v[i].pos.y - g.Y0 * scale;
            bool follows = font == it->second.font && std::fabs(base - baseline) < 0.5f;
            if (follows) {
                const ImFontGlyph* space = font->FindGlyphNoFallback(' ');
                const float gap = pen - penEnd, spaceWidth = space ? space->AdvanceX * scale : 0;
                if (std::fabs(gap) < 0.5f) {
                } else if (spaceWidth > 0 && gap > 0 && gap < 3.5f * spaceWidth &&
                           std::fabs(gap - spaceWidth * std::round(gap / spaceWidth)) < 0.5f) {
                    text.append(static_cast<size_t>(std::lround(gap / spaceWidth)), ' ');
                } else {
                    follows = false;
                }
            }
            if (!follows) {
                flush();
                left = pen;
            }
            font = it->second.font;
            appendUtf8(text, g.Codepoint);
            penEnd = pen + g.AdvanceX * scale;
            baseline = base;
            i += 3;
        }
        flush();
    }

private:
    std::map<std::pair<float, float>, GlyphOf> m_glyphs;
};

}  // namespace

namespace {

void scanAll(std::map<std::string, std::pair<float, float>>& texts, std::set<std::tuple<std::string, float, float>>* all) {
    if (!ImGui::GetCurrentContext()) return;
    TextScan scan;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    for (const ImGuiWindow* window : g.Windows)
        if ((window->Active || window->WasActive) && window->DrawList) scan.scan(*window->DrawList, texts, all);
    scan.scan(*ImGui::GetBackgroundDrawList(), texts, all);
    scan.scan(*ImGui::GetForegroundDrawList(), texts, all);
}

}  // namespace

std::map<std::string, std::pair<float, float>> drawnTexts() {
    std::map<std::string, std::pair<float, float>> texts;
    scanAll(texts, nullptr);
    return texts;
}

void logDrawnTexts() {
    static const bool on = std::getenv("ZV_TEST_TEXTS") != nullptr;
    if (!on) return;
    // A layout can still settle in a window's first frames (a column takes
    // its width from the rows it drew): a text that moves is said again.
    // A text drawn in several places at once has moved only when none of them is where it was said.
    static std::map<std::string, std::pair<float, float>> logged;
    std::map<std::string, std::pair<float, float>> texts;
    std::set<std::tuple<std::string, float, float>> places;
    scanAll(texts, &places);
    for (const auto& [text, at] : texts) {
        const auto [it, first] = logged.try_emplace(text, at);
        if (first) {
            log(LogLevel::Info, "Texte affiché à {:.0f},{:.0f} : {}", at.first, at.second, text);
        } else if (!places.contains({text, it->second.first, it->second.second})) {
            it->second = at;
            log(LogLevel::Info, "Texte déplacé à {:.0f},{:.0f} : {}", at.first, at.second, text);
        }
    }
}

}  // namespace zv
