#pragma once
// Asset paths under the asset root, and the caches of what was loaded from
// them: shared models by path (failures remembered), textures by key
// ("path", or "path|lin" for linear data), meshes by name or built-in source.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Math.h"
#include "ecs/Entity.h"
#include "ecs/Handles.h"
#include "rhi/vulkan/RhiTypes.h"

namespace zv {

class Renderer;
class ModelResources;
class World;
struct Model;

// What one import of an outside file did.
struct ImportRecord {
    // Why nothing was imported, in French ("dossier", "introuvable", a
    // check's reason); empty when the file was imported.
    std::string problem;
    // The folders and files the import created, in order of creation.
    std::vector<std::filesystem::path> made;
};
// Why a file's content is refused (its decoder's reason), or nothing.
using ImportCheck = std::function<std::optional<std::string>(const std::filesystem::path& file)>;

class AssetManager {
public:
    AssetManager(Renderer* renderer, std::filesystem::path root);
    // Tools and tests: GPU objects go to the given resources instead of a renderer.
    AssetManager(std::unique_ptr<ModelResources> resources, std::filesystem::path root);
    ~AssetManager();
    AssetManager(const AssetManager&) = delete;
    AssetManager& operator=(const AssetManager&) = delete;

    const std::filesystem::path& root() const;
    // The file an asset path names under the root. Asset paths come from
    // scene files and scripts: one that is absolute or leads outside the root
    // (through "..", or a link pointing elsewhere) is refused with a warning
    // and gives an empty path, which no file operation accepts.
    std::filesystem::path resolvePath(const std::string& assetPath) const;
    // The asset path of a file: relative to the root with '/' separators, or
    // the path itself (absolute) when it lies outside.
    std::string relativePath(const std::filesystem::path& path) const;

    // Cached by asset path, a failed load included (never retried). A path
    // naming no regular file is not handed to an importer.
    std::shared_ptr<Model> getModel(const std::string& assetPath);
    // Why the model of a path that failed could not be read, when its file
    // is there; null when it loaded, was never asked for or has no regular
    // file (the path is then "introuvable").
    const std::string* modelProblem(const std::string& assetPath) const;
    // Cached when loaded; a missing file warns and is tried again next time.
    rhi::TextureHandle getTexture(const std::string& assetPath, bool srgb);
    // Never loads, never logs.
    rhi::TextureHandle findTexture(const std::string& key) const;
    // The key this very handle was loaded under, or null.
    const std::string* texturePath(rhi::TextureHandle handle) const;
    // A mesh of that name; missing, it is built from its source ("cube",
    // "sphere", "plane:size:uv:subdivisions", "cylinder", "torus", or
    // "model path#mesh.primitive"). Null when it cannot be made.
    MeshHandle resolveMesh(const std::string& name, const std::string& source);
    // resolveMesh, falling back to the cube with a warning.
    MeshHandle resolveMeshOrCube(const std::string& name, const std::string& source);
    // Every visible regular file under the root, sorted; names starting with '.' are skipped.
    std::vector<std::filesystem::path> listFiles() const;

    // One entity per model node under root (a new root named after the
    // model's file when root is none), with mesh renderers, skinned meshes,
    // the ModelComponent and an animator. Entity::kNone for an empty model.
    Entity instantiateModel(const std::shared_ptr<Model>& model, World& world, Entity root);
    // Loads the model and builds it under a new root at that pose; kNone when it cannot be loaded.
    Entity spawnModel(World& world, const std::string& assetPath, const Vec3& position, const Quat& rotation,
                      const Vec3& scale);

    // Makes an outside file reachable by an asset path, copying a model
    // with the side files it names into "import/<stem>/", a sound into
    // "sons/", an image into "textures/"; a stem that is no plain name (".",
    // "..", empty, hidden) gives one. An existing different file is never
    // replaced: the copy takes a free name. `check`, when given, judges the
    // file's content before anything is copied. Empty when nothing was
    // imported; `record` then says why, else what was made.
    std::string importFile(const std::filesystem::path& source, ImportRecord* record = nullptr,
                           const ImportCheck& check = {});
    // Takes an import back once its file proved unusable (a model that does
    // not load): the files it copied and the folders it made, when empty.
    // A failed load of assetPath is forgotten, so a mended file is read again.
    void discardImport(const ImportRecord& record, const std::string& assetPath);

    struct Impl;

private:
    void forgetFailedModel(const std::string& assetPath);

    std::unique_ptr<Impl> m_impl;
};

}  // namespace zv
