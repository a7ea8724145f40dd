// The GUI's fonts: the interface face, its bold face and the project's menu
// face, checked before the font reader sees them, and the atlas that the
// start-up rasterises on a worker while the device comes up.
#include "editor/GuiFonts.h"

#include <algorithm>
#include <cmath>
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

namespace {

struct GuiFace {
    std::string file;
    float size;
    bool symbols;  // the media controls merged in from Symbola
};

// The GUI fonts in the atlas's order: regular, title, heading, large menu, menu.
std::vector<GuiFace> guiFaces(const std::string& menuFile, float scale) {
    std::error_code ec;
    const std::string bold = std::filesystem::is_regular_file(kGuiBoldFontFile, ec) ? kGuiBoldFontFile : kGuiFontFile;
    const std::string menu = menuFile.empty() ? bold : menuFile;
    const bool symbols = std::filesystem::is_regular_file(kGuiSymbolFontFile, ec);
    return {{kGuiFontFile, 16.0f * scale, symbols},
            {bold, 30.0f * scale, symbols},
            {bold, 20.0f * scale, symbols},
            {menu, 64.0f * scale, false},
            {menu, 30.0f * scale, false}};
}

ImFont* addGuiFace(ImFontAtlas& atlas, const GuiFace& face) {
    ImFontConfig cfg;
    cfg.OversampleH = 2;
    ImFont* font = atlas.AddFontFromFileTTF(face.file.c_str(), face.size, &cfg, guiGlyphRanges());
    if (font && face.symbols) {
        static const ImWchar mediaControls[] = {0x23E9, 0x23FA, 0};
        ImFontConfig merged = cfg;
        merged.MergeMode = true;
        atlas.AddFontFromFileTTF(kGuiSymbolFontFile, face.size, &merged, mediaControls);
    }
    return font;
}

// The glyphs fill about two thirds of the power-of-two height an atlas would
// be rounded up to: the rest would be uploaded and kept for nothing.
constexpr ImFontAtlasFlags kAtlasFlags = ImFontAtlasFlags_NoPowerOfTwoHeight;

struct Place {
    int x = 0;
    int y = 0;
};

// Places the rectangles in a texture `width` wide (at least the widest),
// tallest first, each as low as it goes, then leftmost; returns the height.
int placeLowest(const std::vector<Place>& sizes, int width, std::vector<Place>& places) {
    std::vector<size_t> order(sizes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return sizes[a].y > sizes[b].y; });
    places.assign(sizes.size(), {});
    std::vector<size_t> placed;
    int height = 0;
    for (const size_t i : order) {
        Place best{0, -1};
        std::vector<int> xs{0};
        for (const size_t j : placed) xs.push_back(places[j].x + sizes[j].x);
        for (const int x : xs) {
            if (x + sizes[i].x > width) continue;
            int y = 0;
            for (const size_t j : placed)
                if (places[j].x < x + sizes[i].x && x < places[j].x + sizes[j].x)
                    y = std::max(y, places[j].y + sizes[j].y);
            if (best.y < 0 || y < best.y || (y == best.y && x < best.x)) best = {x, y};
        }
        places[i] = best;
        placed.push_back(i);
        height = std::max(height, best.y + sizes[i].y);
    }
    return height;
}

// A texture coordinate of a piece in texels: glyph corners lie on whole
// texels, the white pixel and the lines' rows on half ones.
float texel(float uv, int size) { return std::round(uv * float(size) * 2.0f) / 2.0f; }

// One atlas from atlases of one font each: their pixels side by side in one
// texture, each font's texture coordinates moved with its pixels. The first
// piece holds the white pixel and the lines' texture.
std::unique_ptr<ImFontAtlas> joinAtlases(std::vector<std::unique_ptr<ImFontAtlas>>& pieces) {
    std::vector<Place> sizes;
    int widest = 0;
    for (const auto& p : pieces) {
        sizes.push_back({p->TexWidth, p->TexHeight});
        widest = std::max(widest, p->TexWidth);
    }
    std::vector<Place> places;
    int width = widest, height = placeLowest(sizes, widest, places);
    for (int w = widest * 2; w <= 4096; w *= 2) {
        std::vector<Place> wider;
        const int h = placeLowest(sizes, w, wider);
        if (int64_t(w) * h < int64_t(width) * height) width = w, height = h, places = wider;
    }
    auto joined = std::make_unique<ImFontAtlas>();
    ImFontAtlas& a = *joined;
    a.Flags = pieces[0]->Flags;
    a.TexGlyphPadding = pieces[0]->TexGlyphPadding;
    a.TexWidth = width;
    a.TexHeight = height;
    a.TexUvScale = ImVec2(1.0f / float(width), 1.0f / float(height));
    a.TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(size_t(width) * size_t(height)));
    std::memset(a.TexPixelsAlpha8, 0, size_t(width) * size_t(height));
    for (size_t i = 0; i < pieces.size(); ++i) {
        ImFontAtlas& p = *pieces[i];
        const Place at = places[i];
        for (int row = 0; row < p.TexHeight; ++row)
            std::memcpy(a.TexPixelsAlpha8 + size_t(at.y + row) * size_t(width) + size_t(at.x),
                        p.TexPixelsAlpha8 + size_t(row) * size_t(p.TexWidth), size_t(p.TexWidth));
        const auto u = [&](float v) { return (texel(v, p.TexWidth) + float(at.x)) * a.TexUvScale.x; };
        const auto v = [&](float t) { return (texel(t, p.TexHeight) + float(at.y)) * a.TexUvScale.y; };
        if (i == 0) {
            a.TexUvWhitePixel = ImVec2(u(p.TexUvWhitePixel.x), v(p.TexUvWhitePixel.y));
            for (ImVec4& line : p.TexUvLines) line = ImVec4(u(line.x), v(line.y), u(line.z), v(line.w));
            std::memcpy(a.TexUvLines, p.TexUvLines, sizeof a.TexUvLines);
        }
        for (ImFont* font : p.Fonts)
            for (ImFontGlyph& g : font->Glyphs) {
                g.U0 = u(g.U0);
                g.V0 = v(g.V0);
                g.U1 = u(g.U1);
                g.V1 = v(g.V1);
            }
        p.ClearInputData();  // the fonts' configurations stay with the piece
        for (ImFont* font : p.Fonts) {
            font->ContainerAtlas = &a;
            a.Fonts.push_back(font);
        }
        p.Fonts.clear();
    }
    pieces.clear();
    a.TexReady = true;
    return joined;
}

GuiFontSet completeFontSet(GuiFontSet f, const ImFontAtlas& atlas) {
    ImFont* first = atlas.Fonts.empty() ? nullptr : atlas.Fonts[0];
    if (!f.title) f.title = first;
    if (!f.heading) f.heading = first;
    if (!f.menuLarge) f.menuLarge = f.title;
    if (!f.menu) f.menu = f.heading;
    return f;
}

void rasterise(ImFontAtlas& atlas) {
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
}

void buildWhole(GuiFontBuild::Result& r) {
    r.atlas = std::make_unique<ImFontAtlas>();
    r.fonts = addGuiFonts(*r.atlas, {}, 1.0f);
    rasterise(*r.atlas);
}

}  // namespace

GuiFontSet addGuiFonts(ImFontAtlas& atlas, const std::string& menuFile, float scale) {
    GuiFontSet f;
    atlas.Flags |= kAtlasFlags;
    std::error_code ec;
    if (std::filesystem::is_regular_file(kGuiFontFile, ec)) {
        const std::vector<GuiFace> faces = guiFaces(menuFile, scale);
        f.regular = addGuiFace(atlas, faces[0]);
        if (f.regular) {
            f.title = addGuiFace(atlas, faces[1]);
            f.heading = addGuiFace(atlas, faces[2]);
            f.menuLarge = addGuiFace(atlas, faces[3]);
            f.menu = addGuiFace(atlas, faces[4]);
        }
    }
    if (!f.regular) {
        atlas.Clear();
        ImFontConfig cfg;
        cfg.SizePixels = 13.0f * scale;
        f = {};
        f.regular = atlas.AddFontDefault(&cfg);
    }
    return completeFontSet(f, atlas);
}

// The stand-in face's rasteriser runs on one thread per atlas: the fonts are
// rasterised in atlases of their own on several workers, then joined. A font
// that cannot be read leaves the whole build to addGuiFonts, with its
// fallbacks, as one atlas.
GuiFontBuild::GuiFontBuild(JobSystem& jobs)
    : m_jobs(jobs), m_counter(std::make_unique<JobCounter>()), m_result(std::make_unique<Result>()) {
    Result& r = *m_result;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(kGuiFontFile, ec)) {
        m_jobs.parallelFor(*m_counter, 1, 1, [&r](unsigned, unsigned) { buildWhole(r); });
        return;
    }
    std::vector<GuiFace> faces = guiFaces({}, 1.0f);
    r.pieces.resize(faces.size());
    r.piecesLeft = std::make_shared<std::atomic<unsigned>>(static_cast<unsigned>(faces.size()));
    const auto count = static_cast<unsigned>(faces.size());
    m_jobs.parallelFor(*m_counter, count, 1, [&r, faces = std::move(faces)](unsigned begin, unsigned end) {
        for (unsigned i = begin; i < end; ++i) {
            auto atlas = std::make_unique<ImFontAtlas>();
            atlas->Flags |= kAtlasFlags;
            if (i > 0) atlas->Flags |= ImFontAtlasFlags_NoMouseCursors | ImFontAtlasFlags_NoBakedLines;
            if (addGuiFace(*atlas, faces[i])) {
                rasterise(*atlas);
                r.pieces[i] = std::move(atlas);
            }
            if (--*r.piecesLeft != 0) continue;
            if (std::all_of(r.pieces.begin(), r.pieces.end(), [](const auto& p) { return p != nullptr; })) {
                r.atlas = joinAtlases(r.pieces);
                const ImVector<ImFont*>& f = r.atlas->Fonts;
                r.fonts = {f[0], f[1], f[2], f[3], f[4]};
            } else {
                r.pieces.clear();
                buildWhole(r);
            }
        }
    });
}

GuiFontBuild::~GuiFontBuild() { m_jobs.wait(*m_counter); }

GuiFontBuild::Result GuiFontBuild::take() {
    m_jobs.wait(*m_counter);
    return std::move(*m_result);
}

}  // namespace zv
