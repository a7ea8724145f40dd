// The GUI's fonts: the interface face, its bold face and the project's menu
// face, checked before the font reader sees them, and the atlas that the
// start-up rasterises on a worker while the device comes up.
#include "editor/GuiFonts.h"

#include <cstring>
#include <optional>
#include <vector>
#include <system_error>

#include <imgui.h>

#include "assets/AssetManager.h"
#include "core/Files.h"
#include "core/JobSystem.h"
#include "core/Log.h"
#include "editor/Editor.h"

// The GUI library's copy of the font reader; its own instance is private to it.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <imstb_truetype.h>

namespace zv {

namespace {

uint32_t bigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The reader trusts every offset it finds: a table past the end of a
// truncated file would be read out of bounds.
bool tablesWithin(const std::vector<uint8_t>& bytes, size_t directory) {
    if (directory > bytes.size() || bytes.size() - directory < 12) return false;
    const size_t tables = (size_t(bytes[directory + 4]) << 8) | bytes[directory + 5];
    if (tables == 0 || (bytes.size() - directory - 12) / 16 < tables) return false;
    for (size_t i = 0; i < tables; ++i) {
        const uint8_t* record = bytes.data() + directory + 12 + 16 * i;
        const uint64_t offset = bigEndian32(record + 8), length = bigEndian32(record + 12);
        if (offset + length > bytes.size()) return false;
    }
    return true;
}

}  // namespace

const ImWchar* guiGlyphRanges() {
    static const ImWchar ranges[] = {
        0x0020, 0x024F,  // Latin, Latin-1, Latin Extended-A and B
        0x0370, 0x03FF,  // Greek
        0x0400, 0x04FF,  // Cyrillic
        0x2000, 0x20CF,  // punctuation (— … ·), super- and subscripts (₁), currency
        0x2100, 0x214F,  // letterlike symbols
        0x2190, 0x21FF,  // arrows
        0x2200, 0x22FF,  // mathematical operators (≠)
        0x2300, 0x23FF,  // technical symbols
        0x2500, 0x25FF,  // box drawing, blocks, geometric shapes (■ ▶ ◆ ◉ ▣)
        0x2600, 0x26FF,  // miscellaneous symbols (☀ ★ ♪)
        0x2700, 0x27BF,  // dingbats (✦ ❖)
        0,
    };
    return ranges;
}

std::optional<std::string> fontFileProblem(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return "pas un fichier";
    const uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) return "lecture impossible";
    if (size > kMaxFontFileBytes) return fmt::format("plus de {} octets", kMaxFontFileBytes);
    const std::optional<std::vector<uint8_t>> bytes = readFileBytes(file);
    if (!bytes) return "lecture impossible";
    if (bytes->size() < 12) return "fichier trop court";
    const unsigned char* data = bytes->data();
    if (stbtt_GetNumberOfFonts(data) < 1) return "pas une police TrueType ou OpenType";
    if (std::memcmp(data, "ttcf", 4) == 0 && bytes->size() < 16) return "fichier trop court";
    const int offset = stbtt_GetFontOffsetForIndex(data, 0);
    if (offset < 0) return "collection sans police";
    if (!tablesWithin(*bytes, size_t(offset))) return "table au-delà de la fin du fichier";
    stbtt_fontinfo info;
    if (stbtt_InitFont(&info, data, offset) == 0) return "tables de la police incomplètes";
    return std::nullopt;
}

bool usableFontFile(const std::filesystem::path& file) { return !fontFileProblem(file); }

std::string projectMenuFontFile(const std::string& entry, const AssetManager* assets) {
    if (entry.empty()) return {};
    const std::filesystem::path file = assets ? assets->resolvePath(entry) : std::filesystem::path();
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
        log(LogLevel::Warn, "Police du menu introuvable : {}", entry);
        return {};
    }
    if (const std::optional<std::string> problem = fontFileProblem(file)) {
        log(LogLevel::Warn, "Police du menu illisible : {} ({})", entry, *problem);
        return {};
    }
    return pathToUtf8(file);
}

GuiFontSet addGuiFonts(ImFontAtlas& atlas, const std::string& menuFile, float scale) {
    GuiFontSet f;
    // The glyphs fill about two thirds of the power-of-two height the atlas
    // would be rounded up to: the rest would be uploaded and kept for nothing.
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    std::error_code ec;
    if (std::filesystem::is_regular_file(kGuiFontFile, ec)) {
        ImFontConfig cfg;
        cfg.OversampleH = 2;
        const ImWchar* ranges = guiGlyphRanges();
        const char* bold = std::filesystem::is_regular_file(kGuiBoldFontFile, ec) ? kGuiBoldFontFile : kGuiFontFile;
        const char* menu = menuFile.empty() ? bold : menuFile.c_str();
        const bool symbols = std::filesystem::is_regular_file(kGuiSymbolFontFile, ec);
        static const ImWchar mediaControls[] = {0x23E9, 0x23FA, 0};
        ImFontConfig merged = cfg;
        merged.MergeMode = true;
        auto withSymbols = [&](ImFont* font, float size) {
            if (font && symbols) atlas.AddFontFromFileTTF(kGuiSymbolFontFile, size, &merged, mediaControls);
            return font;
        };
        f.regular = withSymbols(atlas.AddFontFromFileTTF(kGuiFontFile, 16.0f * scale, &cfg, ranges), 16.0f * scale);
        if (f.regular) {
            f.title = withSymbols(atlas.AddFontFromFileTTF(bold, 30.0f * scale, &cfg, ranges), 30.0f * scale);
            f.heading = withSymbols(atlas.AddFontFromFileTTF(bold, 20.0f * scale, &cfg, ranges), 20.0f * scale);
            f.menuLarge = atlas.AddFontFromFileTTF(menu, 64.0f * scale, &cfg, ranges);
            f.menu = atlas.AddFontFromFileTTF(menu, 30.0f * scale, &cfg, ranges);
        }
    }
    if (!f.regular) {
        atlas.Clear();
        ImFontConfig cfg;
        cfg.SizePixels = 13.0f * scale;
        f = {};
        f.regular = atlas.AddFontDefault(&cfg);
    }
    ImFont* first = atlas.Fonts.empty() ? nullptr : atlas.Fonts[0];
    if (!f.title) f.title = first;
    if (!f.heading) f.heading = first;
    if (!f.menuLarge) f.menuLarge = f.title;
    if (!f.menu) f.menu = f.heading;
    return f;
}

GuiFontBuild::GuiFontBuild(JobSystem& jobs)
    : m_jobs(jobs), m_counter(std::make_unique<JobCounter>()), m_result(std::make_unique<Result>()) {
    m_jobs.parallelFor(*m_counter, 1, 1, [r = m_result.get()](unsigned, unsigned) {
        r->atlas = std::make_unique<ImFontAtlas>();
        r->fonts = addGuiFonts(*r->atlas, {}, 1.0f);
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        r->atlas->GetTexDataAsAlpha8(&pixels, &width, &height);  // rasterises
    });
}

GuiFontBuild::~GuiFontBuild() { m_jobs.wait(*m_counter); }

GuiFontBuild::Result GuiFontBuild::take() {
    m_jobs.wait(*m_counter);
    return std::move(*m_result);
}

}  // namespace zv
