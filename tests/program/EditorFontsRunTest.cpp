// A project's menu font as the real executable reads it: a file that is not
// a usable font costs one warning (introuvable without a file, illisible
// with one) and the bold face, never the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <imgui.h>

#include "core/Files.h"
#include "program/RunSupport.h"

namespace {

using namespace zv::testing;

// Each case writes a small project, runs the executable on it for two frames with a screenshot,
// then checks the exit code, the warnings in the log and where the menu text's ink ends in the
// picture. inkEnd measures the same word directly from a face file, so that right edge tells which
// face was drawn. The cases share one project folder, emptied between them, and are skipped unless
// three DejaVu faces are installed.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/";
// The beginning of both messages below, so counting it finds a warning of either kind.
constexpr const char* kWarning = "Police du menu ";
constexpr const char* kMissing = "Police du menu introuvable : ";
constexpr const char* kUnreadable = "Police du menu illisible : ";

// Where the ink of `text` drawn at 40 px from x = 100 ends, in a face rasterised at 30 px.
float inkEnd(const fs::path& face, const std::string& text) {
    ImGui::CreateContext();
    ImFont* font = ImGui::GetIO().Fonts->AddFontFromFileTTF(face.c_str(), 30.0f);
    float pen = 100, end = 0;
    if (font && ImGui::GetIO().Fonts->Build()) {
        // Glyph metrics come at the 30 px raster size, so they are scaled by 4/3: an advance of 21
        // moves the pen by 28.
        const float k = 40.0f / 30.0f;
        for (char c : text) {
            const ImFontGlyph* g = font->FindGlyphNoFallback(ImWchar(c));
            if (!g) break;
            // The glyph's right edge rather than its advance, as the blank space after the last
            // letter lights no pixel.
            end = pen + g->X1 * k;
            pen += g->AdvanceX * k;
        }
    }
    ImGui::DestroyContext();
    return end;
}

class EditorFontsRun : public EngineRun {
protected:
    // A project whose start-up style names `entry` as its font, with one 40 px text.
    fs::path project(const std::string& entry) {
        // The same folder on every call, so a caller removes it before laying down another case.
        // The entry goes into the JSON unescaped and must hold no quote or backslash.
        const fs::path root = m_dir / "jeu";
        fs::create_directories(root / "assets" / "ui");
        EXPECT_TRUE(zv::writeTextFile(root / "assets" / "project.zvproject",
                                      R"({"name": "Polices", "startScene": "menu.zvscene",
                                          "startup": {"style": {"font": ")" + entry + R"("}}})"));
        EXPECT_TRUE(zv::writeTextFile(root / "assets" / "menu.zvscene", R"({"format": "zorvan-scene", "version": 1,
            "entities": [{"uid": 1, "name": "UI", "parent": 0, "components": {"UiScreen": {"path": "ui/menu.zvui"}}}]})"));
        // The box's left edge, 100, is where inkEnd starts its pen; the two change together. The
        // black background and the absent shadow leave the glyphs as the bright pixels to scan.
        EXPECT_TRUE(zv::writeTextFile(root / "assets" / "ui" / "menu.zvui", R"({"reference": [1600, 900], "root": {
            "anchorMax": [1, 1], "offsetMax": [0, 0], "color": [0, 0, 0, 1], "children": [{"type": 1,
            "offsetMin": [100, 100], "offsetMax": [1500, 200], "text": "Menu", "fontSize": 40,
            "alignH": 0, "alignV": 0, "textShadow": false}]}})"));
        return root;
    }
};

void writeBytes(const fs::path& file, const std::vector<char>& bytes) {
    // The stream creates no folders: the parent must already exist.
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

TEST_F(EditorFontsRun, AnUnusableMenuFontWarnsOnceAndMenusUseTheBoldFace) {
    const fs::path regular = fs::path(kDejaVu) / "DejaVuSans.ttf", bold = fs::path(kDejaVu) / "DejaVuSans-Bold.ttf";
    const fs::path mono = fs::path(kDejaVu) / "DejaVuSansMono.ttf";
    if (!fs::exists(regular) || !fs::exists(bold) || !fs::exists(mono)) GTEST_SKIP() << "DejaVu fonts not installed";
    const std::string whole = zv::readFileToString(regular);
    // A fixed seed gives the same noise on every run.
    std::mt19937 random(7);
    std::vector<char> noise(60000);
    for (char& c : noise) c = char(random());
    struct Case {
        const char* name;
        const char* entry;
        std::function<void(const fs::path& assets)> make;  // lays the entry's file down
        fs::path face;                                     // what the menu text is drawn with
        // Stays null for the usable face, so it is read only when a warning is expected.
        const char* warning = nullptr;                     // what the warning calls the file
    };
    const std::vector<Case> cases = {
        {"missing", "polices/absente.ttf", [](const fs::path&) {}, bold, kMissing},
        {"truncated", "polices/coupee.ttf",
         [&](const fs::path& a) { writeBytes(a / "polices" / "coupee.ttf", {whole.begin(), whole.begin() + 4000}); },
         bold, kUnreadable},
        {"random bytes", "polices/bruit.ttf", [&](const fs::path& a) { writeBytes(a / "polices" / "bruit.ttf", noise); },
         bold, kUnreadable},
        {"folder", "polices/dossier.ttf", [](const fs::path& a) { fs::create_directories(a / "polices" / "dossier.ttf"); },
         bold, kMissing},
        {"huge", "polices/enorme.ttf",
         [&](const fs::path& a) {
             // The file still begins with the complete font; only its size, 41,943,040 bytes after
             // the resize, sets it apart.
             writeBytes(a / "polices" / "enorme.ttf", {whole.begin(), whole.end()});
             fs::resize_file(a / "polices" / "enorme.ttf", 40u << 20);  // sparse
         },
         bold, kUnreadable},
        {"usable", "polices/mono.ttf",
         [&](const fs::path& a) { fs::copy_file(mono, a / "polices" / "mono.ttf"); }, mono},
    };
    // The final check allows 2 px either way, so edges more than 4 px apart cannot both satisfy
    // it.
    ASSERT_GT(std::abs(inkEnd(bold, "Menu") - inkEnd(regular, "Menu")), 4.0f) << "the faces are told apart";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = project(c.entry);
        fs::create_directories(root / "assets" / "polices");
        c.make(root / "assets");
        Shot shot;
        const fs::path file = m_dir / "menu.png";
        shot.run = run({"--project", root.string(), "--headless", "--mute", "--frames", "2", "--size", "1600x900",
                        "--screenshot", file.string()});
        EXPECT_EQ(shot.run.exitCode, 0) << shot.run.log;
        const bool usable = c.face != bold;
        // Exactly one: a warning repeated on the second frame would fail here.
        EXPECT_EQ(countOf(shot.run.log, kWarning), usable ? 0u : 1u) << shot.run.log;
        if (!usable) EXPECT_TRUE(contains(shot.run.log, c.warning + std::string(c.entry))) << shot.run.log;
        shot.load(file);
        ASSERT_TRUE(shot.ok) << shot.run.log;
        int last = -1;
        for (int y = 95; y < 160; ++y)
            for (int x = 90; x < 600; ++x)
                if (luma(shot, x, y) > 80) last = std::max(last, x);
        // `last` is a pixel index, so its right edge is one further: 219 ends at 220. With nothing
        // lit it stays -1 and gives 0, far from any expected edge.
        EXPECT_NEAR(float(last + 1), inkEnd(c.face, "Menu"), 2.0f);
        fs::remove_all(root);
    }
}

}  // namespace
