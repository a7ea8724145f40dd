#include "editor/inspector/PropertyRows.h"

#include <cfloat>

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
    char buffer[256];
    copyUtf8ToBuffer(value, buffer, sizeof buffer);
    if (ImGui::InputText("##t", buffer, sizeof buffer)) value = buffer;
    endRow(false);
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
