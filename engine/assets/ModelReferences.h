#pragma once
// The side files a model names in its own format: a glTF's buffer and image
// URIs, an OBJ's material libraries and the texture maps in them, an FBX's
// texture file names. Importing a model copies these and nothing else.

#include <filesystem>
#include <vector>

namespace zv {

struct ModelReferences {
    // False when the model's names could not be read (a file that does not
    // parse): the caller may fall back to what usually lies beside a model.
    bool read = false;
    // Regular files inside the model's folder, relative to it, lexically
    // normal, in the order the model names them, each once.
    std::vector<std::filesystem::path> files;
};

// Names that climb out of the model's folder (absolute, "..", a drive or a
// URI scheme) are never listed: each is warned about unless a file of the
// same name beside the model stands in for it, as the loader does.
ModelReferences readModelReferences(const std::filesystem::path& model);

}  // namespace zv
