#pragma once
// Two-column property rows shared by every inspector section and editor
// window: the label in a fixed-width column, the widget filling the other.
// Each row pushes its label as the widget's id, so labels must be unique
// within a table. Rows return true in the frame the user changed the value;
// undo is recorded elsewhere from the widget's activity.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "rhi/vulkan/RhiTypes.h"

namespace zv {

class AssetManager;
class Engine;
struct Model;

// Begins a table of a label column "n" (7.5 font sizes, or as wide as the
// longest label its rows drew in the previous frame) and a value column "v".
// False when nothing is visible; otherwise the caller draws its rows and
// ends the table.
bool propertyTable(const char* id);

// Starts a row and pushes the label as id; the caller draws its own
// full-width widget, then pops the id. Always true.
bool propertyLabel(const char* label);
bool propertyCheckbox(const char* label, bool* value);
bool propertyDrag(const char* label, float* value, float speed, float min, float max, const char* format = "%.3f");
bool propertySlider(const char* label, float* value, float min, float max, const char* format = "%.3f",
                    int sliderFlags = 0);
// Shown in degrees, stored in radians.
bool propertyAngle(const char* label, float* radians, float minDegrees, float maxDegrees);
// Unbounded.
bool propertyVec3(const char* label, float value[3], float speed = 0.01f, const char* format = "%.3f");
// RGB without alpha, edited as floats (colorEditor).
bool propertyColor(const char* label, float rgb[3]);
bool propertyCombo(const char* label, int* index, const char* const* items, int count);
// A 256-byte field: at most 255 bytes are shown and edited, cut on a
// character boundary; the string is replaced when the field changes it.
void propertyText(const char* label, std::string& value);

// What the texture picker shows for a handle: its cache key without "|lin",
// "(intégrée au modèle)" for a texture no file names, "—" for none.
std::string texturePreview(const AssetManager& assets, rhi::TextureHandle texture);
// Asset paths of the image files under the asset root, sorted.
std::vector<std::string> listImageFiles(const AssetManager& assets);
// The texture picker row; srgb says whether a chosen file holds colour or
// linear data.
bool propertyTexture(AssetManager& assets, const char* label, rhi::TextureHandle* texture, bool srgb);

// The feature sections' table: as propertyTable with a label column of at
// least 8.5 font sizes.
bool featureTable(const char* id);
// RGBA with an alpha bar and a half-transparent preview.
bool propertyColor4(const char* label, float rgba[4]);
// Text rows over stringField and shortStringField.
bool propertyLongText(const char* label, std::string& value);
bool propertyShortText(const char* label, std::string& value);
// The model's clips in model order; "—" for none. A null model lists nothing.
bool propertyClip(const Model* model, const char* label, std::string& clip);
// The model's node names in model order after "(tout / auto)", which clears it.
bool propertyBone(const Model* model, const char* label, std::string& bone);
// The asset files of those extensions after "—", which clears the path. The
// open list is listed anew as soon as a folder under the root gains, loses
// or renames an entry.
bool propertyAssetFile(AssetManager& assets, const char* label, std::string& path,
                       const std::vector<std::string_view>& extensions);
bool propertyAssetFile(Engine& engine, const char* label, std::string& path,
                       const std::vector<std::string_view>& extensions);
// The combo of propertyAssetFile without its row: lister gives the files
// and their order, after "—" when noneRow. Its open list is kept the same way.
using AssetFileLister = std::vector<std::string> (*)(const AssetManager&, const std::vector<std::string_view>&);
bool assetFileCombo(const AssetManager& assets, const char* id, std::string& path,
                    const std::vector<std::string_view>& extensions, AssetFileLister lister, bool noneRow);

// One-line fields over a 1024- and a 512-byte buffer. A longer text is shown
// cut on a character boundary and is only replaced once the user edits it.
bool stringField(const char* id, std::string& value, int inputFlags = 0);
bool shortStringField(const char* id, std::string& value, int inputFlags = 0);
// In the disabled colour, wrapped at the window's right edge (wrappedText).
void helpText(const char* text);
// Wrapped to the width left on the line, breaking only at spaces: not inside
// a call's parentheses, nor before ";", ":", "!", "?" or "»" nor after "«"
// (unless nothing else fits), a word wider than a line between characters.
void wrappedText(const char* text);
// The lines wrappedText draws for that width with the current font; a
// newline always starts a line.
std::vector<std::string_view> wrapAtSpaces(std::string_view text, float width);

// Lays items out left to right as SameLine does, but starts a new line when
// the next item would pass the right edge of the width it was given (by
// default, what is left on the line in the window or table cell).
class WrapRow {
public:
    explicit WrapRow(float spacing = -1, float width = -1);  // spacing < 0: the style's item spacing
    // Called before an item that wide is drawn.
    void place(float width);
    bool button(const char* label, ImVec2 size = {});
    bool smallButton(const char* label);
    static float buttonWidth(const char* label);
    static float checkboxWidth(const char* label);

private:
    float m_right;
    float m_spacing;
    int m_items = 0;
};

// A colour editor "##v" of 3 or 4 float channels that keeps every digit: the
// colour square with its picker, then one drag per channel, each at least as
// wide as "0.000"; when the item width cannot hold them all on one line they
// wrap onto the next. Flags are ImGuiColorEditFlags for the square.
bool colorEditor(const char* id, float* colour, int channels, int flags = 0);

// The extension of the file name from its last dot (none for "." and ".."),
// ASCII lower-cased, equals one of the given ones (dot included, lower case).
bool hasExtension(const std::filesystem::path& path, const std::vector<std::string_view>& extensions);
// Asset paths of the files under the asset root with one of the extensions,
// in byte order.
std::vector<std::string> listAssetFiles(const AssetManager& assets, const std::vector<std::string_view>& extensions);
std::vector<std::string> listAssetFiles(Engine& engine, const std::vector<std::string_view>& extensions);


// Start-up window fields, also used by other windows: each sets its width
// (negative: up to the right edge less that much) and returns true in the
// frame the user changed the value.
// A one-line field over a 512-byte buffer.
bool textField(const char* label, std::string& value, float width);
// A multi-line field filling the width, over one 8192-byte buffer shared by
// every multi-line field (only one is edited at a time).
bool multilineField(const char* label, std::string& value, float height);
// A combo previewing the path ("—" when empty) that lists "—", which clears
// it, then the asset files of those extensions while its popup is open.
bool assetCombo(Engine& engine, const char* label, std::string& path, const std::vector<std::string_view>& extensions,
                float width);
bool assetCombo(AssetManager& assets, const char* label, std::string& path,
                const std::vector<std::string_view>& extensions, float width);

}  // namespace zv
