#pragma once
// The GUI's faces and the atlas built from them; shared by the GUI host and
// the worker that rasterises the atlas during start-up.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ImFont;
struct ImFontAtlas;
typedef unsigned short ImWchar;

namespace zv {

class AssetManager;

// Debian's fonts-dejavu-core.
inline constexpr const char* kGuiFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kGuiBoldFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Debian's fonts-symbola: the media-control symbols (⏸ ⏹ ⏺) no DejaVu face holds.
inline constexpr const char* kGuiSymbolFontFile = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";
// A project font larger than this is not a font anyone ships.
inline constexpr uintmax_t kMaxFontFileBytes = 32u << 20;

struct GuiFontSet {
    ImFont* regular = nullptr;    // 16 px, the atlas's first font
    ImFont* title = nullptr;      // 30 px bold
    ImFont* heading = nullptr;    // 20 px bold
    ImFont* menuLarge = nullptr;  // 64 px menu face
    ImFont* menu = nullptr;       // 30 px menu face
};

// Every label of the editor and of the game's screens.
const ImWchar* guiGlyphRanges();

// Why the font reader cannot take the file, in French; nothing for a regular
// file under the size cap whose table directory lies within it and that names
// a first font.
std::optional<std::string> fontFileProblem(const std::filesystem::path& file);
bool usableFontFile(const std::filesystem::path& file);

// The project's menu face for a start-up "font" entry: its file when usable,
// else empty after one warning (the bold face stands in), "introuvable" when
// no file is there, "illisible" with the reason when it cannot be read. Empty
// entry: empty.
std::string projectMenuFontFile(const std::string& entry, const AssetManager* assets);

// Adds every GUI font, sizes times `scale`; an empty `menuFile` means the bold
// face. Without the interface face the built-in font stands in for all.
GuiFontSet addGuiFonts(ImFontAtlas& atlas, const std::string& menuFile, float scale);

}  // namespace zv

#include "editor/Editor.h"

namespace zv {

struct GuiFontBuild::Result {
    std::unique_ptr<ImFontAtlas> atlas;
    GuiFontSet fonts;
    // The fonts rasterised side by side, one atlas each; the last one done
    // joins them into `atlas`.
    std::vector<std::unique_ptr<ImFontAtlas>> pieces;
    std::shared_ptr<std::atomic<unsigned>> piecesLeft;
};

}  // namespace zv
