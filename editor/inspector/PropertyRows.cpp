#include "editor/inspector/PropertyRows.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <chrono>
#include <system_error>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>

#include "assets/AssetManager.h"
#include "assets/Model.h"
#include "core/Files.h"
#include "core/Utf8.h"
#include "editor/Editor.h"
#include "runtime/Engine.h"

namespace zv {
namespace {

// Where a label table keeps the width of the widest label its rows drew,
// in the window's storage: the label column takes it in the next frame.
ImGuiID widestLabelKey(ImGuiID table) { return ImHashStr("##widest label", 0, table); }

// A label column never narrower than its longest label, so no label is cut.
bool labelTable(const char* id, float fontSizes) {
    const ImGuiID key = widestLabelKey(ImGui::GetID(id));
    if (!ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingStretchProp)) return false;
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const float widest = storage->GetFloat(key, 0.0f);
    storage->SetFloat(key, 0.0f);  // measured again by this frame's rows
    ImGui::TableSetupColumn("n", ImGuiTableColumnFlags_WidthFixed, std::max(fontSizes * ImGui::GetFontSize(), widest));
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    return true;
}

void noteLabelWidth(const char* label) {
    const ImGuiTable* table = ImGui::GetCurrentTable();
    if (!table) return;
    ImGuiStorage* storage = ImGui::GetStateStorage();
    float* widest = storage->GetFloatRef(widestLabelKey(table->ID), 0.0f);
    *widest = std::max(*widest, ImGui::CalcTextSize(label, nullptr, false).x);
}

// Label in column 0, then column 1 ready for a full-width widget under the label's id.
void beginRow(const char* label) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    noteLabelWidth(label);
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
    AssetFileLister lister = nullptr;
    std::vector<std::string> extensions;
    FolderStamps stamps;
    std::vector<std::string> files;
};

OpenFileListing& openFileListing() {
    static OpenFileListing listing;
    return listing;
}

const std::vector<std::string>& listedAssetFiles(const AssetManager& assets, ImGuiID combo,
                                                 const std::vector<std::string_view>& extensions,
                                                 AssetFileLister lister) {
    OpenFileListing& listing = openFileListing();
    const bool same = listing.assets == &assets && listing.combo == combo && listing.lister == lister &&
                      std::equal(listing.extensions.begin(), listing.extensions.end(), extensions.begin(),
                                 extensions.end());
    if (!same || !stampsHold(listing.stamps)) {
        listing.assets = &assets;
        listing.combo = combo;
        listing.lister = lister;
        listing.extensions.assign(extensions.begin(), extensions.end());
        listing.stamps = stampFolders(assets.root());  // before the walk: a file added during it lists next frame
        listing.files = lister(assets, extensions);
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

// The text edited by the multi-line fields; one is active at a time.
char g_multilineBuffer[8192];

}  // namespace

// Only the rows in view are laid out, so a folder of thousands of files stays cheap to show.
bool assetFileCombo(const AssetManager& assets, const char* id, std::string& path,
                    const std::vector<std::string_view>& extensions, AssetFileLister lister, bool noneRow) {
    bool changed = false;
    const ImGuiID combo = ImGui::GetID(id);
    if (ImGui::BeginCombo(id, path.empty() ? "—" : path.c_str())) {
        if (noneRow && ImGui::Selectable("—", path.empty())) {
            path.clear();
            changed = true;
        }
        const std::vector<std::string>& files = listedAssetFiles(assets, combo, extensions, lister);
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

bool propertyTable(const char* id) { return labelTable(id, 7.5f); }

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
    return endRow(colorEditor("##v", rgb, 3, ImGuiColorEditFlags_NoAlpha));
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

bool featureTable(const char* id) { return labelTable(id, 8.5f); }

bool propertyColor4(const char* label, float rgba[4]) {
    beginRow(label);
    return endRow(colorEditor("##v", rgba, 4, ImGuiColorEditFlags_AlphaBar | ImGuiColorEditFlags_AlphaPreviewHalf));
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
    return endRow(assetFileCombo(assets, "##f", path, extensions, listAssetFiles, true));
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
    return assetFileCombo(assets, label, path, extensions, listAssetFiles, true);
}

bool assetCombo(Engine& engine, const char* label, std::string& path, const std::vector<std::string_view>& extensions,
                float width) {
    return assetCombo(*engine.assets, label, path, extensions, width);
}

namespace {

// A break at this space would start a line with French double punctuation
// or leave an opening guillemet at a line's end.
bool keepsTogether(std::string_view text, size_t space) {
    size_t next = space;
    while (next < text.size() && text[next] == ' ') ++next;
    if (next < text.size() && std::string_view(";:!?").find(text[next]) != std::string_view::npos) return true;
    if (text.substr(next).starts_with("»")) return true;
    return text.substr(0, space).ends_with("«");
}

float textWidth(std::string_view text) {
    return ImGui::CalcTextSize(text.data(), text.data() + text.size(), false).x;
}

// How freely a line may break, tried in turn until some start of the text fits.
enum class Breaks { Sentence, InsideCalls, Anywhere };

// The longest start of `rest` that fits, cut at a space the level allows
// (the spaces are left out); empty when none fits. A call is an opening
// parenthesis right after a name: "zv.dialogue(…)", not "(ex. …)".
std::string_view fittingStart(std::string_view rest, float width, Breaks breaks) {
    std::string_view best;
    std::vector<bool> calls;  // per open parenthesis
    for (size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '(') {
            const char before = i > 0 ? rest[i - 1] : ' ';
            calls.push_back(std::isalnum(static_cast<unsigned char>(before)) || before == '_');
        } else if (c == ')' && !calls.empty()) {
            calls.pop_back();
        }
        if (c != ' ' || i == 0 || rest[i - 1] == ' ') continue;
        const bool inCall = std::find(calls.begin(), calls.end(), true) != calls.end();
        if (breaks == Breaks::Sentence && inCall) continue;
        if (breaks != Breaks::Anywhere && keepsTogether(rest, i)) continue;
        if (textWidth(rest.substr(0, i)) > width) break;
        best = rest.substr(0, i);
    }
    return best;
}

}  // namespace

std::vector<std::string_view> wrapAtSpaces(std::string_view text, float width) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        std::string_view rest = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        do {
            std::string_view line = rest;
            if (textWidth(line) > width) {
                for (const Breaks breaks : {Breaks::Sentence, Breaks::InsideCalls, Breaks::Anywhere})
                    if (line = fittingStart(rest, width, breaks); !line.empty()) break;
                if (line.empty()) {  // one word wider than the line: cut between characters
                    size_t cut = 0;
                    while (cut < rest.size()) {
                        size_t next = cut + 1;
                        while (next < rest.size() && (static_cast<unsigned char>(rest[next]) & 0xC0) == 0x80) ++next;
                        if (cut > 0 && textWidth(rest.substr(0, next)) > width) break;
                        cut = next;
                    }
                    line = rest.substr(0, cut);
                }
            }
            lines.push_back(line);
            rest.remove_prefix(line.size());
            while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        } while (!rest.empty());
    }
    return lines;
}

void wrappedText(const char* text) {
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const std::vector<std::string_view> lines = wrapAtSpaces(text, width);
    ImGui::BeginGroup();
    for (const std::string_view line : lines) ImGui::TextUnformatted(line.data(), line.data() + line.size());
    ImGui::EndGroup();
}

void helpText(const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    wrappedText(text);
    ImGui::PopStyleColor();
}

WrapRow::WrapRow(float spacing, float width)
    : m_right(ImGui::GetCursorScreenPos().x + (width < 0 ? ImGui::GetContentRegionAvail().x : width)),
      m_spacing(spacing < 0 ? ImGui::GetStyle().ItemSpacing.x : spacing) {}

void WrapRow::place(float width) {
    constexpr float kRounding = 0.5f;  // widths that add up to the line exactly still fit
    if (m_items++ > 0 && ImGui::GetItemRectMax().x + m_spacing + width <= m_right + kRounding)
        ImGui::SameLine(0, m_spacing);
}

float WrapRow::buttonWidth(const char* label) {
    return ImGui::CalcTextSize(label, nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x;
}

float WrapRow::checkboxWidth(const char* label) {
    return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + ImGui::CalcTextSize(label, nullptr, true).x;
}

bool WrapRow::button(const char* label, ImVec2 size) {
    place(size.x > 0 ? size.x : buttonWidth(label));
    return ImGui::Button(label, size);
}

bool WrapRow::smallButton(const char* label) {
    place(buttonWidth(label));
    return ImGui::SmallButton(label);
}

bool colorEditor(const char* id, float* colour, int channels, int flags) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float spacing = style.ItemInnerSpacing.x;
    const float square = ImGui::GetFrameHeight();
    const float avail = std::max(ImGui::CalcItemWidth(), square);
    // A channel is never narrower than its three decimals; it shows its
    // letter when there is room for it too.
    const float digits = ImGui::CalcTextSize("0.000").x + 2 * style.FramePadding.x;
    const float lettered = ImGui::CalcTextSize("M:0.000").x + 2 * style.FramePadding.x;
    float channel = (avail - square - channels * spacing) / static_cast<float>(channels);
    if (channel < digits) {  // not all on one line: as many a line as fit, the square first
        const int perLine = std::clamp(static_cast<int>((avail + spacing) / (digits + spacing)), 1, channels);
        channel = std::max(digits, (avail - static_cast<float>(perLine - 1) * spacing) / static_cast<float>(perLine));
    }
    static const char* const kLettered[] = {"R:%0.3f", "G:%0.3f", "B:%0.3f", "A:%0.3f"};
    bool changed = false;
    ImGui::BeginGroup();
    WrapRow row(spacing, avail);
    row.place(square);
    const int squareFlags = flags | ImGuiColorEditFlags_Float | ImGuiColorEditFlags_NoInputs;
    changed |= channels < 4 ? ImGui::ColorEdit3(id, colour, squareFlags | ImGuiColorEditFlags_NoAlpha)
                            : ImGui::ColorEdit4(id, colour, squareFlags);
    ImGui::PushID(id);
    for (int i = 0; i < channels; ++i) {
        row.place(channel);
        ImGui::PushID(i);
        ImGui::SetNextItemWidth(channel);
        changed |= ImGui::DragFloat("##c", &colour[i], 1.0f / 255.0f, 0.0f, 1.0f,
                                    channel >= lettered ? kLettered[i] : "%0.3f");
        ImGui::PopID();
    }
    ImGui::PopID();
    ImGui::EndGroup();
    return changed;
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
