// Files dropped on the editor's window: copied into the assets, then used by
// kind (a scene opens, a model is placed under the pointer, an image textures
// the selection, a sound becomes a sound source); one undo step per file
// imported. A file its decoder refuses changes nothing and leaves no copy.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/AssetManager.h"
#include "assets/Image.h"
#include "assets/Model.h"
#include "audio/AudioSystem.h"
#include "core/Files.h"
#include "ecs/AudioComponents.h"
#include "ecs/RenderComponents.h"
#include "editor/Editor.h"
#include "editor/panels/MainMenu.h"
#include "platform/Window.h"
#include "render/Material.h"
#include "render/Renderer.h"
#include "runtime/Engine.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

enum class DropKind { Scene, Model, Image, Sound, Other };

// Wider than the browser's kinds: every image and sound format the loaders read.
DropKind dropKind(const fs::path& file) {
    const std::string ext = lowerExtension(file);
    if (ext == ".zvscene") return DropKind::Scene;
    if (isModelFile(file)) return DropKind::Model;
    for (const char* e : {".png", ".jpg", ".jpeg", ".tga", ".bmp", ".hdr"})
        if (ext == e) return DropKind::Image;
    for (const char* e : {".wav", ".ogg", ".mp3", ".flac"})
        if (ext == e) return DropKind::Sound;
    return DropKind::Other;
}

// Names are UTF-8 everywhere else; a file name's stray bytes become U+FFFD.
std::string stemName(const fs::path& file) { return toUtf8(toWide(pathToUtf8(file.stem()))); }
std::string shownName(const fs::path& file) {
    const fs::path name = file.filename().empty() ? file : file.filename();
    return toUtf8(toWide(pathToUtf8(name)));
}

// The decoder's word on a dropped file before it is copied. A model is
// judged by loading its copy, a scene by opening it.
ImportCheck contentCheck(DropKind kind) {
    if (kind == DropKind::Image)
        return [](const fs::path& file) -> std::optional<std::string> {
            if (loadImage(file)) return std::nullopt;
            return "image illisible";
        };
    if (kind == DropKind::Sound) return [](const fs::path& file) { return soundFileProblem(file); };
    return {};
}

}  // namespace

void Editor::handleDroppedFiles() {
    if (!m_engine.window) return;
    // Taken whole: what is dropped while these are handled waits for the next frame.
    const std::vector<fs::path> dropped = std::exchange(m_engine.window->droppedFiles, {});
    AssetManager* assets = m_engine.assets.get();
    if (!assets) return;
    for (const fs::path& path : dropped) {
        const DropKind kind = dropKind(path);
        if (kind == DropKind::Model) {
            MenuContext context{*this, m_engine, viewportPointToWorld(), {}};
            importModelFile(context, path);
            continue;
        }
        const auto refuse = [&](const std::string& why) {
            showFailure("Import impossible : " + shownName(path) + " (" + why + ")", 4.0f, true);
        };
        ImportRecord record;
        const std::string asset = assets->importFile(path, &record, contentCheck(kind));
        if (asset.empty()) {
            refuse(record.problem);
            continue;
        }
        if (kind == DropKind::Scene) {
            // The loader said why in the log.
            if (!m_engine.openScene(assets->resolvePath(asset))) {
                assets->discardImport(record, {});
                refuse("scène illisible");
            }
            continue;
        }
        pushUndo();
        switch (kind) {
            case DropKind::Image: {
                auto* mesh = selected != Entity::kNone ? m_engine.world.tryGet<MeshRendererComponent>(selected)
                                                       : nullptr;
                if (!mesh || !m_engine.renderer) {
                    showStatus("Texture importée (sélectionnez un objet puis choisissez-la dans son matériau) : " +
                               asset);
                    break;
                }
                // A new material: others sharing the old one keep their look.
                const Material* current = m_engine.renderer->getMaterial(mesh->material);
                Material material = current ? *current : Material{};
                material.name = stemName(path);
                material.baseColor = {1, 1, 1, material.baseColor.w};
                material.baseColorTexture = assets->getTexture(asset, true);
                mesh->material = m_engine.renderer->createMaterial(material);
                showStatus("Texture appliquée : " + asset);
                break;
            }
            case DropKind::Sound: {
                const Vec3 point = viewportPointToWorld() + Vec3{0, 1, 0};
                selected = m_engine.world.create(stemName(path), point, Quat{}, Vec3{1, 1, 1});
                m_engine.world.add<AudioSourceComponent>(selected).clip = asset;
                if (m_engine.audio) m_engine.audio->play(asset, 1.0f, 1.0f, AudioSystem::kEffects);
                showStatus("Son importé : " + asset);
                break;
            }
            case DropKind::Model:
            case DropKind::Scene:
            case DropKind::Other: showStatus("Fichier copié dans les ressources : " + asset); break;
        }
    }
}

}  // namespace zv
