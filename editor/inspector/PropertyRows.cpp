#include "editor/inspector/PropertyRows.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <system_error>
#include <utility>

#include <imgui.h>

#include "assets/AssetManager.h"
#include "assets/Model.h"
#include "core/Files.h"
#include "core/Utf8.h"
#include "editor/Editor.h"
#include "runtime/Engine.h"

namespace zv {
namespace {

// Label in column 0, then column 1 ready for a full-width widget under the label's id.
void beginRow(const char* label) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::PushID(label);
}

bool endRow(bool changed) {
    ImGui::PopID();
    return changed;
}

bool isImageFile(const std::filesystem::path& file) {
    const std::string ext = lowerExtension(file);
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".tga" || ext == ".bmp";
}

// Walking a large asset folder costs more than a frame can spare, so the
// open picker keeps its listing and refreshes it every second: a file that
// appears meanwhile still shows. Only one combo is open at a time.
struct OpenPickerListing {
    const AssetManager* assets = nullptr;
    ImGuiID combo = 0;
    double listedAt = 0;
    std::vector<std::string> files;
};
constexpr double kRelistSeconds = 1.0;

OpenPickerListing& openPickerListing() {
    static OpenPickerListing listing;
    return listing;
}

// The folders under the asset root with the time each last had an entry
// added, removed or renamed: an open file list compares them every frame
// instead of walking every file again.
struct FolderStamps {
    std::vector<std::pair<std::filesystem::path, std::filesystem::file_time_type>> folders;
    std::filesystem::file_time_type takenAt;
};

// File times come from the kernel's coarse clock: a change made within this
// span of the stamps may leave a folder's time as it was.
constexpr std::chrono::milliseconds kStampGrain{100};

std::filesystem::file_time_type folderTime(const std::filesystem::path& folder) {
    std::error_code ec;
    const std::filesystem::file_time_type t = std::filesystem::last_write_time(folder, ec);
    return ec ? std::filesystem::file_time_type::min() : t;
}

// Folders whose name starts with '.' are skipped with what they hold, as the listing skips them.
FolderStamps stampFolders(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    FolderStamps stamps;
    stamps.takenAt = fs::file_time_type::clock::now();
    stamps.folders.push_back({root, folderTime(root)});
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_directory(typeError)) continue;
        if (pathToUtf8(it->path().filename()).starts_with('.')) {
            it.disable_recursion_pending();
            continue;
        }
        stamps.folders.push_back({it->path(), folderTime(it->path())});
    }
    return stamps;
}

// False when a folder changed or may have changed unseen (its time too close
// to the stamps' own); a time in the future is only compared.
bool stampsHold(const FolderStamps& stamps) {
    for (const auto& [folder, time] : stamps.folders) {
        if (folderTime(folder) != time) return false;
        if (time <= stamps.takenAt && time > stamps.takenAt - kStampGrain) return false;
    }
    return true;
}

// The open asset file list: kept while no folder under the root changes.
struct OpenFileListing {
    const AssetManager* assets = nullptr;
    ImGuiID combo = 0;
    std::vector<std::string> extensions;
    FolderStamps stamps;
    std::vector<std::string> files;
};

OpenFileListing& openFileListing() {
    static OpenFileListing listing;
    return listing;
}

const std::vector<std::string>& listedAssetFiles(const AssetManager& assets, ImGuiID combo,
                                                 const std::vector<std::string_view>& extensions) {
    OpenFileListing& listing = openFileListing();
    const bool same = listing.assets == &assets && listing.combo == combo &&
                      std::equal(listing.extensions.begin(), listing.extensions.end(), extensions.begin(),
                                 extensions.end());
    if (!same || !stampsHold(listing.stamps)) {
        listing.assets = &assets;
        listing.combo = combo;
        listing.extensions.assign(extensions.begin(), extensions.end());
        listing.stamps = stampFolders(assets.root());  // before the walk: a file added during it lists next frame
        listing.files = listAssetFiles(assets, extensions);
    }
    return listing.files;
}

// The buffer holds the text cut on a character boundary; the string is only
// replaced when the user edits the field, so a longer text survives a look.
template <size_t N>
bool textField(const char* id, std::string& value, int flags) {
    char buffer[N];
    copyUtf8ToBuffer(value, buffer, N);
    if (!ImGui::InputText(id, buffer, N, flags)) return false;
    value = buffer;
    return true;
}

// The asset file combo of propertyAssetFile and assetCombo. Only the rows in
// view are laid out, so a folder of thousands of files stays cheap to show.
bool assetFileCombo(AssetManager& assets, const char* id, std::string& path,
                    const std::vector<std::string_view>& extensions) {
    bool changed = false;
    const ImGuiID combo = ImGui::GetID(id);
    if (ImGui::BeginCombo(id, path.empty() ? "—" : path.c_str())) {
        if (ImGui::Selectable("—", path.empty())) {
            path.clear();
            changed = true;
        }
        const std::vector<std::string>& files = listedAssetFiles(assets, combo, extensions);
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(files.size()));
        while (clipper.Step())
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const std::string& file = files[static_cast<size_t>(i)];
                if (ImGui::Selectable(file.c_str(), file == path)) {
                    path = file;
                    changed = true;
                }
            }
        ImGui::EndCombo();
    } else if (openFileListing().combo == combo && openFileListing().assets == &assets) {
        openFileListing() = {};  // opened again, it lists afresh
    }
    return changed;
}

// The text edited by the multi-line fields; one is active at a time.
char g_multilineBuffer[8192];

}  // namespace

bool propertyTable(const char* id) {
    if (!ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingStretchProp)) return false;
    ImGui::TableSetupColumn("n", ImGuiTableColumnFlags_WidthFixed, 7.5f * ImGui::GetFontSize());
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    return true;
}

bool propertyLabel(const char* label) {
    beginRow(label);
    return true;
}

bool propertyCheckbox(const char* label, bool* value) {
    beginRow(label);
    return endRow(ImGui::Checkbox("##v", value));
}

bool propertyDrag(const char* label, float* value, float speed, float min, float max, const char* format) {
    beginRow(label);
    return endRow(ImGui::DragFloat("##v", value, speed, min, max, format));
}

bool propertySlider(const char* label, float* value, float min, float max, const char* format, int sliderFlags) {
    beginRow(label);
    return endRow(ImGui::SliderFloat("##v", value, min, max, format, sliderFlags));
}

bool propertyAngle(const char* label, float* radians, float minDegrees, float maxDegrees) {
    beginRow(label);
    return endRow(ImGui::SliderAngle("##v", radians, minDegrees, maxDegrees, "%.1f°"));
}

bool propertyVec3(const char* label, float value[3], float speed, const char* format) {
    beginRow(label);
    return endRow(ImGui::DragFloat3("##v", value, speed, 0.0f, 0.0f, format));
}

bool propertyColor(const char* label, float rgb[3]) {
    beginRow(label);
    return endRow(ImGui::ColorEdit3("##v", rgb, ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_Float));
}

bool propertyCombo(const char* label, int* index, const char* const* items, int count) {
    beginRow(label);
    return endRow(ImGui::Combo("##c", index, items, count));
}

void propertyText(const char* label, std::string& value) {
    beginRow(label);
    textField<256>("##t", value, 0);
    endRow(false);
}

bool featureTable(const char* id) {
    if (!ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingStretchProp)) return false;
    ImGui::TableSetupColumn("n", ImGuiTableColumnFlags_WidthFixed, 8.5f * ImGui::GetFontSize());
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    return true;
}

bool propertyColor4(const char* label, float rgba[4]) {
    beginRow(label);
    return endRow(ImGui::ColorEdit4("##v", rgba, ImGuiColorEditFlags_AlphaBar | ImGuiColorEditFlags_AlphaPreviewHalf));
}

bool propertyLongText(const char* label, std::string& value) {
    beginRow(label);
    return endRow(stringField("##t", value));
}

bool propertyShortText(const char* label, std::string& value) {
    beginRow(label);
    return endRow(shortStringField("##t", value));
}

bool propertyClip(const Model* model, const char* label, std::string& clip) {
    beginRow(label);
    bool changed = false;
    if (ImGui::BeginCombo("##clip", clip.empty() ? "—" : clip.c_str())) {
        if (model)
            for (size_t i = 0; i < model->animations.size(); ++i) {
                const std::string& name = model->animations[i].name;
                ImGui::PushID(static_cast<int>(i));  // clips may share a name
                if (ImGui::Selectable(name.c_str(), name == clip)) {
                    clip = name;
                    changed = true;
                }
                ImGui::PopID();
            }
        ImGui::EndCombo();
    }
    return endRow(changed);
}

bool propertyBone(const Model* model, const char* label, std::string& bone) {
    beginRow(label);
    bool changed = false;
    if (ImGui::BeginCombo("##bone", bone.empty() ? "(tout / auto)" : bone.c_str(), ImGuiComboFlags_HeightLarge)) {
        if (ImGui::Selectable("(tout / auto)", bone.empty())) {
            bone.clear();
            changed = true;
        }
        if (model)
            for (size_t i = 0; i < model->nodes.size(); ++i) {
                const std::string& name = model->nodes[i].name;
                ImGui::PushID(static_cast<int>(i));
                if (ImGui::Selectable(name.c_str(), !bone.empty() && name == bone)) {
                    bone = name;
                    changed = true;
                }
                ImGui::PopID();
            }
        ImGui::EndCombo();
    }
    return endRow(changed);
}

bool propertyAssetFile(AssetManager& assets, const char* label, std::string& path,
                       const std::vector<std::string_view>& extensions) {
    beginRow(label);
    return endRow(assetFileCombo(assets, "##f", path, extensions));
}

bool propertyAssetFile(Engine& engine, const char* label, std::string& path,
                       const std::vector<std::string_view>& extensions) {
    return propertyAssetFile(*engine.assets, label, path, extensions);
}

bool stringField(const char* id, std::string& value, int inputFlags) {
    return textField<1024>(id, value, inputFlags);
}

bool shortStringField(const char* id, std::string& value, int inputFlags) {
    return textField<512>(id, value, inputFlags);
}

bool textField(const char* label, std::string& value, float width) {
    ImGui::SetNextItemWidth(width);
    return shortStringField(label, value);
}

bool multilineField(const char* label, std::string& value, float height) {
    copyUtf8ToBuffer(value, g_multilineBuffer, sizeof g_multilineBuffer);
    if (!ImGui::InputTextMultiline(label, g_multilineBuffer, sizeof g_multilineBuffer, {-FLT_MIN, height}))
        return false;
    value = g_multilineBuffer;
    return true;
}

bool assetCombo(AssetManager& assets, const char* label, std::string& path,
                const std::vector<std::string_view>& extensions, float width) {
    ImGui::SetNextItemWidth(width);
    return assetFileCombo(assets, label, path, extensions);
}

bool assetCombo(Engine& engine, const char* label, std::string& path, const std::vector<std::string_view>& extensions,
                float width) {
    return assetCombo(*engine.assets, label, path, extensions, width);
}

void helpText(const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

bool hasExtension(const std::filesystem::path& path, const std::vector<std::string_view>& extensions) {
    const std::string name = pathToUtf8(path.filename());
    if (name == "." || name == "..") return false;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

std::vector<std::string> listAssetFiles(const AssetManager& assets, const std::vector<std::string_view>& extensions) {
    std::vector<std::string> paths;
    for (const std::filesystem::path& file : assets.listFiles())
        if (hasExtension(file, extensions)) paths.push_back(assets.relativePath(file));
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> listAssetFiles(Engine& engine, const std::vector<std::string_view>& extensions) {
    return listAssetFiles(*engine.assets, extensions);
}

std::string texturePreview(const AssetManager& assets, rhi::TextureHandle texture) {
    if (!texture) return "—";
    const std::string* key = assets.texturePath(texture);
    if (!key) return "(intégrée au modèle)";
    if (key->size() > 4 && key->ends_with("|lin")) return key->substr(0, key->size() - 4);
    return *key;
}

std::vector<std::string> listImageFiles(const AssetManager& assets) {
    std::vector<std::string> paths;
    for (const std::filesystem::path& file : assets.listFiles())
        if (isImageFile(file)) paths.push_back(assets.relativePath(file));
    return paths;
}

bool propertyTexture(AssetManager& assets, const char* label, rhi::TextureHandle* texture, bool srgb) {
    beginRow(label);
    const std::string preview = texturePreview(assets, *texture);
    OpenPickerListing& listing = openPickerListing();
    const ImGuiID combo = ImGui::GetID("##tex");
    bool changed = false;
    if (ImGui::BeginCombo("##tex", preview.c_str())) {
        const double now = ImGui::GetTime();
        if (listing.assets != &assets || listing.combo != combo || now - listing.listedAt >= kRelistSeconds ||
            now < listing.listedAt) {
            listing.assets = &assets;
            listing.combo = combo;
            listing.listedAt = now;
            listing.files = listImageFiles(assets);
        }
        if (ImGui::Selectable("— aucune", !*texture)) {
            *texture = {};
            changed = true;
        }
        if (!*texture) ImGui::SetItemDefaultFocus();
        for (const std::string& path : listing.files) {
            const bool selected = path == preview;
            if (ImGui::Selectable(path.c_str(), selected)) {
                *texture = assets.getTexture(path, srgb);
                changed = true;
            }
            if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    } else if (listing.combo == combo && listing.assets == &assets) {
        listing = {};
    }
    return endRow(changed);
}

bool Editor::propertyTexture(const char* label, rhi::TextureHandle* texture, bool srgb) {
    return zv::propertyTexture(*m_engine.assets, label, texture, srgb);
}

}  // namespace zv
