// The GUI's faces: Debian's fonts hold a glyph of their own for every label
// character, the atlas draws them in every GUI font, and a project's menu
// font is checked before the font reader, which trusts every offset, sees it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <imgui.h>

#include "assets/AssetManager.h"
#include "core/Files.h"
#include "core/JobSystem.h"
#include "editor/Editor.h"
#include "editor/GuiFonts.h"
#include "support/LogCapture.h"
#include "support/NoResources.h"
#include "support/TempDir.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <imstb_truetype.h>

namespace zv {
namespace {

namespace fs = std::filesystem;

// Characters of the editor's and the game screens' labels.
const std::vector<ImWchar> kLabelCharacters = {
    0x25B6, 0x25A0, 0x25C6, 0x2600, 0x25C9, 0x2726, 0x266A, 0x2605, 0x2260, 0x2081, 0x00B7, 0x2026,
    0x2014, 0x00B0, 0x2756, 0x25A3, 0x00BB, 0x00E0, 0x00E2, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EE, 0x00EF, 0x00F4, 0x00F9, 0x00FB, 0x00FC, 0x0153, 0x00C0, 0x00C7, 0x00C9, 0x00C8, 0x00CA,
    0x0152, 0x00AB,
};
// The media controls: in no DejaVu face, merged in from Symbola.
const std::vector<ImWchar> kMediaCharacters = {0x23F8, 0x23F9, 0x23FA};

std::string hex(ImWchar c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", unsigned(c));
    return text;
}

// The characters of `wanted` that `file` has no glyph of its own for.
std::string lacking(const char* file, const std::vector<ImWchar>& wanted) {
    const std::optional<std::vector<uint8_t>> bytes = readFileBytes(file);
    if (!bytes) return "unreadable";
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, bytes->data(), stbtt_GetFontOffsetForIndex(bytes->data(), 0))) return "not a font";
    std::string missing;
    for (ImWchar c : wanted)
        if (stbtt_FindGlyphIndex(&info, c) == 0) missing += hex(c) + " ";
    return missing;
}

TEST(GuiFonts, DebianFacesHoldEveryLabelCharacter) {
    for (const char* file : {kGuiFontFile, kGuiBoldFontFile}) {
        if (!fs::exists(file)) GTEST_SKIP() << file << " not installed (fonts-dejavu-core)";
        EXPECT_EQ(lacking(file, kLabelCharacters), "") << file;
    }
    if (!fs::exists(kGuiSymbolFontFile)) GTEST_SKIP() << kGuiSymbolFontFile << " not installed (fonts-symbola)";
    EXPECT_EQ(lacking(kGuiSymbolFontFile, kMediaCharacters), "");
}

// Every GUI font of the atlas draws every label character with a glyph, not
// the fallback box; the default font comes first (texts asking for "texte"
// take the atlas's first font).
TEST(GuiFonts, AtlasDrawsEveryLabelInEveryFont) {
    if (!fs::exists(kGuiFontFile) || !fs::exists(kGuiBoldFontFile)) GTEST_SKIP() << "fonts-dejavu-core not installed";
    const bool symbols = fs::exists(kGuiSymbolFontFile);
    ImFontAtlas atlas;
    const GuiFontSet f = addGuiFonts(atlas, {}, 1.0f);
    ASSERT_TRUE(atlas.Build());
    ASSERT_FALSE(atlas.Fonts.empty());
    EXPECT_EQ(atlas.Fonts[0], f.regular);
    const struct {
        const char* name;
        ImFont* font;
        float size;
        bool media;
    } fonts[] = {{"regular", f.regular, 16, symbols}, {"title", f.title, 30, symbols},
                 {"heading", f.heading, 20, symbols}, {"menuLarge", f.menuLarge, 64, false},
                 {"menu", f.menu, 30, false}};
    for (const auto& font : fonts) {
        SCOPED_TRACE(font.name);
        ASSERT_NE(font.font, nullptr);
        EXPECT_FLOAT_EQ(font.font->FontSize, font.size);
        std::string missing;
        for (ImWchar c : kLabelCharacters)
            if (!font.font->FindGlyphNoFallback(c)) missing += hex(c) + " ";
        if (font.media)
            for (ImWchar c : kMediaCharacters)
                if (!font.font->FindGlyphNoFallback(c)) missing += hex(c) + " ";
        EXPECT_EQ(missing, "");
    }
    // Without a project font the menu face is the bold one.
    EXPECT_FLOAT_EQ(f.menu->FindGlyph('M')->AdvanceX, f.title->FindGlyph('M')->AdvanceX);
    EXPECT_GT(f.title->FindGlyph('M')->AdvanceX, f.regular->FindGlyph('M')->AdvanceX * 30 / 16);
}

// The texels of a glyph's rectangle in its atlas, row after row.
std::vector<uint8_t> glyphTexels(const ImFontAtlas& atlas, const ImFontGlyph& g) {
    const int x0 = int(std::lround(g.U0 * float(atlas.TexWidth))), x1 = int(std::lround(g.U1 * float(atlas.TexWidth)));
    const int y0 = int(std::lround(g.V0 * float(atlas.TexHeight))), y1 = int(std::lround(g.V1 * float(atlas.TexHeight)));
    std::vector<uint8_t> texels;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) texels.push_back(atlas.TexPixelsAlpha8[size_t(y) * size_t(atlas.TexWidth) + size_t(x)]);
    return texels;
}

// The start-up rasterises the fonts in atlases of their own on several
// workers and joins them: every glyph's texture coordinates must still frame
// the texels one atlas built at once holds for it, and the white pixel stay white.
TEST(GuiFonts, FontsBuiltApartAndJoinedDrawAsOneAtlas) {
    if (!fs::exists(kGuiFontFile) || !fs::exists(kGuiBoldFontFile)) GTEST_SKIP() << "fonts-dejavu-core not installed";
    ImFontAtlas whole;
    const GuiFontSet w = addGuiFonts(whole, {}, 1.0f);
    ASSERT_TRUE(whole.Build());
    JobSystem jobs(4);
    GuiFontBuild build(jobs);
    GuiFontBuild::Result joined = build.take();
    ASSERT_TRUE(joined.atlas && joined.atlas->IsBuilt());
    const ImFontAtlas& j = *joined.atlas;
    ASSERT_EQ(j.Fonts.Size, whole.Fonts.Size);
    EXPECT_EQ(j.Fonts[0], joined.fonts.regular);
    const ImFont* pairs[][2] = {{w.regular, joined.fonts.regular}, {w.title, joined.fonts.title},
                                {w.heading, joined.fonts.heading}, {w.menuLarge, joined.fonts.menuLarge},
                                {w.menu, joined.fonts.menu}};
    for (const auto& [a, b] : pairs) {
        ASSERT_NE(b, nullptr);
        SCOPED_TRACE(a->FontSize);
        EXPECT_EQ(b->ContainerAtlas, &j);
        EXPECT_FLOAT_EQ(b->FontSize, a->FontSize);
        ASSERT_EQ(b->Glyphs.Size, a->Glyphs.Size);
        size_t different = 0;
        for (int i = 0; i < a->Glyphs.Size; ++i) {
            EXPECT_EQ(b->Glyphs[i].Codepoint, a->Glyphs[i].Codepoint);
            if (glyphTexels(j, b->Glyphs[i]) != glyphTexels(whole, a->Glyphs[i])) ++different;
        }
        EXPECT_EQ(different, 0u);
    }
    const int wx = int(j.TexUvWhitePixel.x * float(j.TexWidth)), wy = int(j.TexUvWhitePixel.y * float(j.TexHeight));
    EXPECT_EQ(j.TexPixelsAlpha8[size_t(wy) * size_t(j.TexWidth) + size_t(wx)], 255);
    // The lines' texture: the same texels along each width's row.
    for (int width : {1, 8, IM_DRAWLIST_TEX_LINES_WIDTH_MAX}) {
        const auto row = [](const ImFontAtlas& atlas, const ImVec4& uv) {
            std::vector<uint8_t> texels;
            const int y = int(uv.y * float(atlas.TexHeight));
            for (int x = int(std::lround(uv.x * float(atlas.TexWidth))); x < int(std::lround(uv.z * float(atlas.TexWidth))); ++x)
                texels.push_back(atlas.TexPixelsAlpha8[size_t(y) * size_t(atlas.TexWidth) + size_t(x)]);
            return texels;
        };
        EXPECT_EQ(row(j, j.TexUvLines[width]), row(whole, whole.TexUvLines[width])) << width;
    }
    // No more texels than the one atlas, give or take what joining wastes.
    EXPECT_LE(int64_t(j.TexWidth) * j.TexHeight, int64_t(whole.TexWidth) * whole.TexHeight * 6 / 5);
}

void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

TEST(GuiFonts, OnlyWholeFontFilesAreUsable) {
    if (!fs::exists(kGuiFontFile)) GTEST_SKIP() << "fonts-dejavu-core not installed";
    test::TempDir dir("zv_gui_fonts");
    const std::string whole = readFileToString(kGuiFontFile);
    std::mt19937 random(3);
    std::string noise(40000, '\0');
    for (char& c : noise) c = char(random());
    // A header whose one table lies past the file's end.
    std::string pastEnd = whole.substr(0, 12 + 16);
    pastEnd[4] = 0, pastEnd[5] = 1;
    const struct {
        const char* name;
        std::string bytes;
        const char* problem;  // null: usable
    } cases[] = {
        {"whole", whole, nullptr},
        {"empty", "", "fichier trop court"},
        {"header only", whole.substr(0, 12), "table au-delà de la fin du fichier"},
        {"table directory only", whole.substr(0, 12 + 16 * 20), "table au-delà de la fin du fichier"},
        {"first 4 KB", whole.substr(0, 4096), "table au-delà de la fin du fichier"},
        {"one byte short", whole.substr(0, whole.size() - 1), "table au-delà de la fin du fichier"},
        {"a table past the end", pastEnd, "table au-delà de la fin du fichier"},
        {"random bytes", noise, "pas une police TrueType ou OpenType"},
        {"a collection naming nothing", std::string("ttcf\0\1\0\0\0\0\0\0", 12), "pas une police TrueType ou OpenType"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "police.ttf";
        writeBytes(file, c.bytes);
        EXPECT_EQ(usableFontFile(file), c.problem == nullptr);
        EXPECT_EQ(fontFileProblem(file).value_or("utilisable"), c.problem ? c.problem : "utilisable");
    }
    EXPECT_FALSE(usableFontFile(dir / "absente.ttf"));
    fs::create_directories(dir / "dossier.ttf");
    EXPECT_FALSE(usableFontFile(dir / "dossier.ttf"));
    const fs::path huge = dir / "enorme.ttf";
    writeBytes(huge, whole);
    fs::resize_file(huge, kMaxFontFileBytes + 1);  // sparse
    EXPECT_FALSE(usableFontFile(huge));
    EXPECT_EQ(fontFileProblem(huge).value_or(""), "plus de 33554432 octets");
}

// A font file that is there but cannot be read was called "introuvable".
TEST(GuiFonts, TheMenuFontIsIntrouvableOnlyWithoutItsFile) {
    if (!fs::exists(kGuiFontFile)) GTEST_SKIP() << "fonts-dejavu-core not installed";
    test::TempDir dir("zv_menu_font");
    AssetManager assets(std::make_unique<test::NoResources>(), dir.path());
    fs::create_directories(dir / "polices" / "dossier.ttf");
    writeBytes(dir / "polices" / "coupee.ttf", readFileToString(kGuiFontFile).substr(0, 4000));
    writeBytes(dir / "polices" / "vide.ttf", "");
    fs::copy_file(kGuiFontFile, dir / "polices" / "bonne.ttf");
    const struct {
        const char* entry;
        const char* line;  // null: the file is taken
    } cases[] = {
        {"polices/absente.ttf", "warn  Police du menu introuvable : polices/absente.ttf\n"},
        {"polices/dossier.ttf", "warn  Police du menu introuvable : polices/dossier.ttf\n"},
        {"polices/coupee.ttf", "warn  Police du menu illisible : polices/coupee.ttf (table au-delà de la fin du fichier)\n"},
        {"polices/vide.ttf", "warn  Police du menu illisible : polices/vide.ttf (fichier trop court)\n"},
        {"polices/bonne.ttf", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        test::LogCapture log;
        const std::string file = projectMenuFontFile(c.entry, &assets);
        EXPECT_EQ(file.empty(), c.line != nullptr);
        EXPECT_EQ(log.count("Police du menu"), c.line ? 1u : 0u) << log.text();
        if (c.line) EXPECT_EQ(log.count(c.line), 1u) << log.text();
    }
}

}  // namespace
}  // namespace zv
