#pragma once
// FBX and OBJ (with its ".mtl") into a Model.

#include <filesystem>
#include <memory>
#include <string>

#include "assets/Model.h"

struct aiScene;
namespace Assimp {
class Importer;
}

namespace zv {

// The model, or an empty pointer after an error line (its cause, in short,
// to *why). assetPath becomes Model::path.
std::shared_ptr<Model> loadFbxModel(const std::filesystem::path& file, Renderer& renderer,
                                    const std::string& assetPath);
std::shared_ptr<Model> loadFbxModel(const std::filesystem::path& file, ModelResources& resources,
                                    const std::string& assetPath, std::string* why = nullptr);

namespace detail {
// The two halves of loadFbxModel, apart for tools that time them.
// Reads the file into the importer; null after the error line.
// Side files are opened only from inside root (empty: the file's folder).
const aiScene* readFbxScene(Assimp::Importer& importer, const std::filesystem::path& file,
                            const std::filesystem::path& root = {}, std::string* why = nullptr);
std::shared_ptr<Model> buildFbxModel(const aiScene& scene, const std::filesystem::path& file, ModelResources& resources,
                                     const std::string& assetPath);
}  // namespace detail

}  // namespace zv
