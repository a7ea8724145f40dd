#pragma once
// glTF 2.0 (".gltf" with side or embedded buffers, ".glb") into a Model.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "assets/Model.h"

namespace tinygltf {
class Model;
class TinyGLTF;
}

namespace zv {

// The model, or an empty pointer after an error line (its cause, in short,
// to *why). assetPath becomes Model::path.
std::shared_ptr<Model> loadGltfModel(const std::filesystem::path& file, Renderer& renderer,
                                     const std::string& assetPath);
std::shared_ptr<Model> loadGltfModel(const std::filesystem::path& file, ModelResources& resources,
                                     const std::string& assetPath, std::string* why = nullptr);

namespace detail {
// The two halves of loadGltfModel, apart for tools that time them.
// Reads and parses; false after the error line.
// Side files (buffers, images) are read only from inside `root`; an empty
// root means the file's own folder.
bool parseGltfFile(const std::filesystem::path& file, tinygltf::Model& data, const std::filesystem::path& root = {},
                   std::string* why = nullptr);
// Makes `reader` read a model's side files (buffers, images) only from inside
// `root`, warning about the others unless quiet; must outlive the loading.
class GltfSideFileGuard {
public:
    GltfSideFileGuard(tinygltf::TinyGLTF& reader, const std::filesystem::path& root, std::string model,
                      bool quiet = false);
    GltfSideFileGuard(const GltfSideFileGuard&) = delete;
    GltfSideFileGuard& operator=(const GltfSideFileGuard&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    const std::string& model() const { return m_model; }
    bool quiet() const { return m_quiet; }

private:
    std::filesystem::path m_root;
    std::string m_model;
    bool m_quiet;
};
// The asset root a model was found under: the folder `assetPath` is relative
// to, or the file's folder when the asset path does not say.
std::filesystem::path assetRootOf(const std::filesystem::path& file, const std::string& assetPath);
// Checks the types of the document's members (a ".gltf" or ".glb" in memory):
// false after the error line when one the model cannot be read without is
// wrong, or when the file requires an extension the importer cannot honour;
// a wrong member that can be done without is dropped with a warning.
bool checkGltfMembers(const uint8_t* bytes, size_t size, const std::string& file, std::string* why = nullptr);
// The error line for a required extension the importer cannot honour; its cause to *why.
void refuseExtension(const std::string& extension, const std::string& file, std::string* why);
bool gltfExtensionSupported(const std::string& extension);
// Checks the parsed file and builds the Model from it.
std::shared_ptr<Model> buildGltfModel(const tinygltf::Model& data, const std::filesystem::path& file,
                                      ModelResources& resources, const std::string& assetPath,
                                      std::string* why = nullptr);
}  // namespace detail

}  // namespace zv
