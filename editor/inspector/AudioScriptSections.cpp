// The sound source and script sections: the clip and its playback settings
// with a preview, and the entity's Lua file with the creation of a new one and
// the desktop's editor for it.
#include <algorithm>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>
#include <imgui.h>

#include "assets/AssetManager.h"
#include "audio/AudioSystem.h"
#include "core/Files.h"
#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/inspector/InspectorSections.h"
#include "editor/inspector/PropertyRows.h"
#include "platform/Process.h"
#include "runtime/Engine.h"
#include "script/ScriptSystem.h"
#include "ui/GuiColor.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string_view> kSoundExtensions = {".wav", ".ogg", ".mp3", ".flac"};
const std::vector<std::string_view> kScriptExtensions = {".lua"};
constexpr float kStatusSeconds = 3.0f;
// Far more names than a folder holds: the search ends even when every try fails alike.
constexpr int kMaxScriptNames = 100000;

bool endsWith(std::string_view name, std::string_view extension) {
    return name.size() > extension.size() && name.substr(name.size() - extension.size()) == extension;
}

// A file-picking combo under the row's label: "—" as preview for none, each
// file labelled by its asset path, the stored one highlighted.
bool fileCombo(const char* label, const char* id, const AssetManager& assets, std::string& path,
               const std::vector<std::string_view>& extensions) {
    propertyLabel(label);
    // Listed again as soon as a folder under the root changes: a file saved meanwhile shows at once.
    const bool changed = assetFileCombo(assets, id, path, extensions, assetFilesEndingIn, false);
    ImGui::PopID();
    return changed;
}

// The template through a handle of our own, created exclusively: a file that
// appeared under that name meanwhile is never written over.
enum class Created { Yes, Taken, Failed };
Created writeNewFile(const fs::path& file, const std::string& text) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(file, ec))) return Created::Taken;
    std::FILE* f = std::fopen(file.c_str(), "wx");
    if (!f) return fs::exists(fs::symlink_status(file, ec)) ? Created::Taken : Created::Failed;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const bool closed = std::fclose(f) == 0;
    if (written && closed) return Created::Yes;
    fs::remove(file, ec);  // ours: it did not exist a moment ago
    return Created::Failed;
}

}  // namespace

fs::path sceneAssetFile(const AssetManager& assets, const std::string& path, std::string_view extension) {
    if (!endsWith(path, extension)) return {};
    // The asset manager refuses absolute paths and any way out of the root, links included.
    return assets.resolvePath(path);
}

std::vector<std::string> assetFilesEndingIn(const AssetManager& assets, const std::vector<std::string_view>& extensions) {
    std::vector<std::string> paths;
    const fs::path& root = assets.root();
    for (const fs::path& file : assets.listFiles()) {
        const std::string name = pathToUtf8(file.filename());
        if (std::none_of(extensions.begin(), extensions.end(), [&](std::string_view x) { return endsWith(name, x); }))
            continue;
        // The listing walks down from the root, so the asset path is the
        // rest of the text: no look at the disk per file while a list is open.
        std::string rel = pathToUtf8(file.lexically_relative(root));
        std::replace(rel.begin(), rel.end(), '\\', '/');
        paths.push_back(rel.empty() || rel.starts_with("..") ? assets.relativePath(file) : std::move(rel));
    }
    return paths;
}

NewScript createScriptFile(const AssetManager& assets, const std::string& entityName) {
    NewScript result;
    const fs::path folder = assets.root() / "scripts";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
        result.assetPath = "scripts";
        result.file = folder;
        return result;
    }
    std::string base = entityName;
    for (char& c : base)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = '_';
    if (base.empty()) base = "script";  // ".lua" would be a hidden file no list shows
    const std::string text = newScriptTemplate();
    for (int n = 1; n <= kMaxScriptNames; ++n) {
        const std::string name = n == 1 ? base + ".lua" : fmt::format("{}_{}.lua", base, n);
        result.file = folder / pathFromUtf8(name);
        result.assetPath = "scripts/" + name;
        const Created created = writeNewFile(result.file, text);
        if (created == Created::Taken) continue;
        if (created == Created::Failed) return result;
        result.ok = true;
        result.assetPath = assets.relativePath(result.file);
        return result;
    }
    return result;
}

SectionResult drawAudioSourceSection(Editor& editor, Engine& engine, Entity e) {
    AudioSourceComponent* s = engine.world.tryGet<AudioSourceComponent>(e);
    if (!s) return SectionResult::Keep;
    bool keep = true;
    if (!ImGui::CollapsingHeader("Source sonore", &keep, ImGuiTreeNodeFlags_DefaultOpen))
        return keep ? SectionResult::Keep : SectionResult::Remove;
    if (propertyTable("au")) {
        fileCombo("Son", "##clip", *engine.assets, s->clip, kSoundExtensions);
        propertySlider("Volume", &s->volume, 0.0f, 2.0f, "%.2f");
        static const char* const kGroups[] = {"Effets", "Musique", "Interface"};
        propertyLabel("Catégorie");
        int group = s->category;
        if (ImGui::Combo("##cat", &group, kGroups, 3)) {
            editor.pushUndo();
            s->category = static_cast<uint8_t>(group);
        }
        ImGui::PopID();
        propertySlider("Hauteur", &s->pitch, 0.25f, 3.0f, "%.2f");
        propertyCheckbox("En boucle", &s->loop);
        propertyCheckbox("3D", &s->spatial);
        propertyCheckbox("Au démarrage", &s->playOnStart);
        propertyDrag("Distance min", &s->minDistance, 0.05f, 0.1f, 100.0f, "%.1f m");
        propertyDrag("Distance max", &s->maxDistance, 0.1f, 1.0f, 1000.0f, "%.0f m");
        ImGui::EndTable();
    }
    // A plain preview: once, in the effects group, whatever loop, 3D and group say.
    if (ImGui::SmallButton("Écouter") && !s->clip.empty()) {
        if (editor.soundPreview) editor.soundPreview(s->clip, s->volume, s->pitch);
        else if (engine.audio) engine.audio->play(s->clip, s->volume, s->pitch, 0);
    }
    return keep ? SectionResult::Keep : SectionResult::Remove;
}

SectionResult drawScriptSection(Editor& editor, Engine& engine, Entity e) {
    ScriptComponent* s = engine.world.tryGet<ScriptComponent>(e);
    if (!s) return SectionResult::Keep;
    bool keep = true;
    if (!ImGui::CollapsingHeader("Script (Lua)", &keep, ImGuiTreeNodeFlags_DefaultOpen))
        return keep ? SectionResult::Keep : SectionResult::Remove;
    if (propertyTable("lua")) {
        fileCombo("Fichier", "##lua", *engine.assets, s->path, kScriptExtensions);
        ImGui::EndTable();
    }
    WrapRow row;
    if (row.smallButton("Nouveau script…")) {
        const NewScript created = createScriptFile(*engine.assets, engine.world.name(e));
        if (created.ok) {
            editor.pushUndo();
            s->path = created.assetPath;
            openWithShell(created.file);
        } else {
            editor.showFailure("Impossible de créer " + created.assetPath, kStatusSeconds);
        }
    }
    if (!s->path.empty()) {
        if (row.smallButton("Modifier")) {
            const fs::path file = sceneAssetFile(*engine.assets, s->path, ".lua");
            if (file.empty()) editor.showFailure("Impossible d'ouvrir " + s->path, kStatusSeconds);
            else openWithShell(file);
        }
    }
    // The last error of any script: the one being edited may be the cause elsewhere.
    if (engine.scripts && !engine.scripts->lastError().empty()) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextColored(guiColor(kFailureColor), "%s", engine.scripts->lastError().c_str());
        ImGui::PopTextWrapPos();
    }
    ImGui::TextDisabled("Enregistrer le fichier suffit : il est rechargé pendant la partie.");
    return keep ? SectionResult::Keep : SectionResult::Remove;
}

}  // namespace zv
