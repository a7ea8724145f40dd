#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "assets/AssetManager.h"
#include "core/Files.h"
#include "editor/inspector/PropertyRows.h"
#include "models/ModelTestSupport.h"
#include "support/TempDir.h"

namespace zv {
namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool validUtf8(const std::string& s) {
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
std::string squeezed(std::string s) {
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

ImVec2 centre(const ImRect& r) { return r.GetCenter(); }

ImRect lastItem() { return {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()}; }

// An asset folder with images of every listed extension and files that are
// not images; textures are recorded, not uploaded.
struct Assets {
    Assets() {
        for (const char* f : {"textures/n.png", "textures/a.jpg", "textures/B.TGA", "textures/c.jpeg",
                              "textures/d.bmp", "readme.txt", "sons/pas.wav", ".cache/e.png"})
            EXPECT_TRUE(writeTextFile(dir / f, "x"));
        auto owned = std::make_unique<test::RecordingResources>();
        resources = owned.get();
        assets = std::make_unique<AssetManager>(std::move(owned), dir.path());
    }
    test::TempDir dir{"zv_rows"};
    test::RecordingResources* resources = nullptr;
    std::unique_ptr<AssetManager> assets;
};

// One texture row over an asset folder of its own.
struct TextureRow {
    Assets a;
    rhi::TextureHandle texture;
    bool srgb = true;
    ImRect combo;
    std::vector<bool> changes;  // the row's result, frame by frame
    std::function<void()> rows = [this] {
        changes.push_back(propertyTexture(*a.assets, "Texture", &texture, srgb));
        combo = lastItem();
    };
    void open(Gui& gui) {
        gui.show(rows);
        gui.click(centre(combo), rows);
    }
    // Clicks an entry of the open list.
    void choose(Gui& gui, const std::string& entry) {
        const Gui::Line* line = gui.find(entry);
        ASSERT_NE(line, nullptr) << entry;
        changes.clear();
        gui.click({line->x + 20, line->y + 6}, rows);
    }
};

struct RowCase {
    const char* name;
    std::function<void(Gui&)> run;
};

TEST(PropertyRows, RowsShowStoreAndReportTheirValues) {
    ASSERT_TRUE(std::filesystem::is_regular_file(kFontFile)) << "fonts-dejavu-core (tools/setup.sh)";
    const RowCase cases[] = {
        {"an angle shows degrees and stores radians",
         [](Gui& gui) {
             float angle = std::numbers::pi_v<float> / 2;
             ImRect slider;
             const auto rows = [&] {
                 propertyAngle("Angle", &angle, 0, 180);
                 slider = lastItem();
             };
             gui.show(rows);
             EXPECT_TRUE(gui.drew("90.0°"));
             EXPECT_TRUE(gui.drew("Angle"));
             gui.click({slider.Max.x - 2, centre(slider).y}, rows);  // the far end: 180°
             EXPECT_NEAR(angle, std::numbers::pi_v<float>, 1e-3f);
             EXPECT_TRUE(gui.drew("180.0°"));
         }},
        {"a vector is never clamped",
         [](Gui& gui) {
             float v[3] = {1e6f, -1e6f, 5};
             ImRect field;
             const auto rows = [&] {
                 propertyVec3("Position", v);
                 field = lastItem();
             };
             gui.show(rows);
             const ImVec2 start{field.Min.x + 10, centre(field).y};
             gui.moveTo(start, rows);
             gui.button(true, rows);
             for (int step = 1; step <= 5; ++step) gui.moveTo({start.x + 8.0f * step, start.y}, rows);
             gui.button(false, rows);
             EXPECT_GT(v[0], 1e6f) << "dragged further out, not pulled back";
             EXPECT_EQ(v[1], -1e6f);
             EXPECT_EQ(v[2], 5.0f);
         }},
        {"a long text comes back as valid UTF-8 within the field",
         [](Gui& gui) {
             // "é" takes bytes 254 and 255: a cut at byte 255 would split it.
             const std::string original = std::string(254, 'a') + "é" + std::string(44, 'b');
             ASSERT_EQ(original.size(), 300u);
             std::string text = original;
             ImRect field;
             const auto rows = [&] {
                 propertyText("Nom", text);
                 field = lastItem();
             };
             gui.show(rows);
             gui.click({field.Min.x + 4, centre(field).y}, rows);
             gui.type('x', rows);
             EXPECT_NE(text, original) << "the typed character changed it";
             EXPECT_LE(text.size(), 255u);
             EXPECT_TRUE(validUtf8(text));
             EXPECT_NE(text.find('x'), std::string::npos);
             EXPECT_EQ(std::count(text.begin(), text.end(), 'a'), 254);
         }},
        {"the picker names no texture, an embedded one and a file without its linear suffix",
         [](Gui& gui) {
             Assets a;
             rhi::TextureHandle none;
             static const uint8_t kBytes[] = {1, 2, 3};
             TextureSource embedded;
             embedded.data = kBytes;
             embedded.size = sizeof kBytes;
             rhi::TextureHandle fromModel = a.resources->createTexture(embedded);
             rhi::TextureHandle normal = a.assets->getTexture("textures/n.png", false);
             ASSERT_TRUE(normal);
             ASSERT_NE(a.assets->texturePath(normal), nullptr);
             EXPECT_EQ(*a.assets->texturePath(normal), "textures/n.png|lin");
             ImRect normalCombo;
             const auto rows = [&] {
                 propertyTexture(*a.assets, "Aucune", &none, true);
                 propertyTexture(*a.assets, "Modèle", &fromModel, true);
                 propertyTexture(*a.assets, "Normales", &normal, false);
                 normalCombo = lastItem();
             };
             gui.show(rows);
             EXPECT_TRUE(gui.drew("—"));
             EXPECT_TRUE(gui.drew("(intégrée au modèle)"));
             EXPECT_TRUE(gui.drew("textures/n.png"));
             EXPECT_FALSE(gui.drew("textures/n.png|lin"));
             EXPECT_TRUE(gui.selectedLines().empty()) << "no list open yet";

             gui.click(centre(normalCombo), rows);
             for (const char* listed : {"— aucune", "textures/B.TGA", "textures/a.jpg", "textures/c.jpeg",
                                        "textures/d.bmp"})
                 EXPECT_TRUE(gui.drew(listed)) << listed;
             for (const char* hidden : {"readme.txt", "sons/pas.wav", ".cache/e.png"})
                 EXPECT_FALSE(gui.drew(hidden)) << hidden;
             EXPECT_EQ(gui.selectedLines(), std::vector<std::string>{"textures/n.png"});
             const Gui::Line* first = gui.find("— aucune");
             const Gui::Line* last = gui.find("textures/d.bmp");
             ASSERT_TRUE(first && last);
             EXPECT_LT(first->y, last->y) << "no texture first, then the files in order";
         }},
        {"choosing \"— aucune\" clears the texture and reports it in that frame only",
         [](Gui& gui) {
             TextureRow row;
             row.texture = row.a.assets->getTexture("textures/a.jpg", true);
             row.open(gui);
             EXPECT_EQ(gui.selectedLines(), std::vector<std::string>{"textures/a.jpg"});
             row.choose(gui, "— aucune");
             gui.frame(row.rows);
             EXPECT_FALSE(row.texture);
             EXPECT_EQ(std::count(row.changes.begin(), row.changes.end(), true), 1);
             EXPECT_TRUE(gui.drew("—"));
         }},
        {"choosing a file loads it in the row's colour space",
         [](Gui& gui) {
             TextureRow row;
             row.srgb = false;
             row.open(gui);
             EXPECT_EQ(gui.selectedLines(), std::vector<std::string>{squeezed("— aucune")});
             row.choose(gui, "textures/c.jpeg");
             EXPECT_EQ(std::count(row.changes.begin(), row.changes.end(), true), 1);
             ASSERT_NE(row.a.assets->texturePath(row.texture), nullptr);
             EXPECT_EQ(*row.a.assets->texturePath(row.texture), "textures/c.jpeg|lin");
             EXPECT_TRUE(gui.drew("textures/c.jpeg"));
         }},
        {"a file added while the list is open shows within a second",
         [](Gui& gui) {
             TextureRow row;
             row.open(gui);
             ASSERT_TRUE(gui.drew("textures/a.jpg"));
             ASSERT_TRUE(writeTextFile(row.a.dir / "textures/0.png", "x"));
             for (int i = 0; i < 66; ++i) gui.frame(row.rows);  // 1.1 s of GUI time
             EXPECT_TRUE(gui.drew("textures/0.png"));
         }},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        Gui gui;
        ASSERT_TRUE(gui.hasFont());
        c.run(gui);
    }
}

}  // namespace
}  // namespace zv
